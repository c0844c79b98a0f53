#pragma once
// The bookmark operations the store serves on a profile's bookmark tree, and their answers: the panel's
// (list a folder, the path to a bookmark, search, the whole tree for export, add, rename, move, remove,
// import a tree) and the web extensions' (nodes with their index in the folder and their time of addition,
// whole subtrees, and the change each operation made). Plain records; the rules of the tree are the store's.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane_core::bookmarks {

// A bookmark's id: the row id the store gave it.
using BookmarkId = std::int64_t;

// One row as the panel shows it.
struct BookmarkRow {
  BookmarkId id = 0;
  std::optional<BookmarkId> parent;  // none at the root level
  std::optional<std::string> url;    // none for a folder
  std::string title;
  std::uint32_t children = 0;  // direct children (0 in the export listing)
  friend bool operator==(const BookmarkRow&, const BookmarkRow&) = default;
};

// One row as web extensions see it.
struct BookmarkNode {
  BookmarkId id = 0;
  std::optional<BookmarkId> parent;
  std::uint32_t index = 0;  // place among the parent's children, counted from 0
  std::optional<std::string> url;
  std::string title;
  std::int64_t added_at = 0;  // seconds since the Unix epoch
  friend bool operator==(const BookmarkNode&, const BookmarkNode&) = default;
};

// Why an operation was refused.
enum class BookmarkFault {
  Missing,      // no such row
  Full,         // the row or nesting limit
  Cycle,        // a folder would move into its own subtree
  Invalid,      // bad input, or the wrong kind of row
  Unavailable,  // the profile is not admitted, or the store failed
};

std::string_view to_string(BookmarkFault fault);

// One node of a tree handed to the import.
struct ImportNode {
  struct Link {
    std::string title;
    std::string url;
    friend bool operator==(const Link&, const Link&) = default;
  };
  struct Folder {
    std::string title;
    std::vector<ImportNode> children;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  std::variant<Link, Folder> value;
  friend bool operator==(const ImportNode&, const ImportNode&) = default;
};

struct BookmarkReply {
  struct Listing {
    std::vector<BookmarkRow> rows;
    friend bool operator==(const Listing&, const Listing&) = default;
  };
  struct Saved {
    BookmarkId id = 0;
    friend bool operator==(const Saved&, const Saved&) = default;
  };
  struct Imported {
    bool truncated = false;  // the row budget ran out before the whole tree was in
    std::uint32_t added = 0;
    friend bool operator==(const Imported&, const Imported&) = default;
  };
  struct Nodes {
    std::vector<BookmarkNode> nodes;
    friend bool operator==(const Nodes&, const Nodes&) = default;
  };
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Failed {
    BookmarkFault fault = BookmarkFault::Unavailable;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Listing, Saved, Imported, Nodes, Done, Failed> value;
  friend bool operator==(const BookmarkReply&, const BookmarkReply&) = default;
};

// Where Relocate puts a node: under its current parent, at the root level, or into a folder.
struct RelocateParent {
  struct Keep {
    friend bool operator==(const Keep&, const Keep&) = default;
  };
  struct Root {
    friend bool operator==(const Root&, const Root&) = default;
  };
  struct Folder {
    BookmarkId id = 0;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  std::variant<Keep, Root, Folder> value;
  friend bool operator==(const RelocateParent&, const RelocateParent&) = default;
};

// One operation; the variant's place is the operation's tag (0 to 18).
struct BookmarkRequest {
  // --- The panel and the import ---
  struct List {
    std::optional<BookmarkId> parent;  // none: the root level
    friend bool operator==(const List&, const List&) = default;
  };
  struct Path {
    BookmarkId id = 0;
    friend bool operator==(const Path&, const Path&) = default;
  };
  struct Search {
    std::string text;
    friend bool operator==(const Search&, const Search&) = default;
  };
  struct Export {
    friend bool operator==(const Export&, const Export&) = default;
  };
  struct AddLink {
    std::optional<BookmarkId> parent;
    std::string title;
    std::string url;
    bool reuse = false;  // answer the first row of that address, wherever it is, instead of adding one
    friend bool operator==(const AddLink&, const AddLink&) = default;
  };
  struct AddFolder {
    std::optional<BookmarkId> parent;
    std::string title;
    friend bool operator==(const AddFolder&, const AddFolder&) = default;
  };
  struct Rename {
    BookmarkId id = 0;
    std::string title;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  struct Move {
    BookmarkId id = 0;
    std::optional<BookmarkId> parent;
    std::uint32_t index = 0;  // counted in the displayed order: folders first, then links
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Remove {
    BookmarkId id = 0;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  struct Import {
    std::string title;  // the root-level folder the tree goes into
    std::vector<ImportNode> tree;
    friend bool operator==(const Import&, const Import&) = default;
  };
  // --- Web extensions ---
  struct Get {
    std::vector<BookmarkId> ids;
    friend bool operator==(const Get&, const Get&) = default;
  };
  struct Children {
    std::optional<BookmarkId> parent;
    friend bool operator==(const Children&, const Children&) = default;
  };
  struct Tree {
    std::optional<BookmarkId> root;  // none: the whole tree
    friend bool operator==(const Tree&, const Tree&) = default;
  };
  struct Recent {
    std::uint32_t count = 0;
    friend bool operator==(const Recent&, const Recent&) = default;
  };
  struct Query {
    std::optional<std::string> text;
    std::optional<std::string> url;
    std::optional<std::string> title;
    friend bool operator==(const Query&, const Query&) = default;
  };
  struct Create {
    std::optional<BookmarkId> parent;
    std::optional<std::uint32_t> index;
    std::string title;
    std::optional<std::string> url;  // none for a folder
    friend bool operator==(const Create&, const Create&) = default;
  };
  struct Update {
    BookmarkId id = 0;
    std::optional<std::string> title;
    std::optional<std::string> url;
    friend bool operator==(const Update&, const Update&) = default;
  };
  struct Relocate {
    BookmarkId id = 0;
    RelocateParent parent;
    std::optional<std::uint32_t> index;  // none: the end
    friend bool operator==(const Relocate&, const Relocate&) = default;
  };
  struct Delete {
    BookmarkId id = 0;
    bool recursive = false;
    friend bool operator==(const Delete&, const Delete&) = default;
  };

  std::variant<List, Path, Search, Export, AddLink, AddFolder, Rename, Move, Remove, Import, Get, Children,
               Tree, Recent, Query, Create, Update, Relocate, Delete>
      value;
  friend bool operator==(const BookmarkRequest&, const BookmarkRequest&) = default;
};

// What an operation changed in the tree, for the extensions that listen.
struct BookmarkChange {
  struct Created {
    BookmarkNode node;
    friend bool operator==(const Created&, const Created&) = default;
  };
  struct Changed {
    BookmarkId id = 0;
    std::string title;               // after the change
    std::optional<std::string> url;  // after the change
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  struct Moved {
    BookmarkId id = 0;
    std::optional<BookmarkId> old_parent;
    std::uint32_t old_index = 0;
    std::optional<BookmarkId> new_parent;
    std::uint32_t new_index = 0;
    friend bool operator==(const Moved&, const Moved&) = default;
  };
  struct Removed {
    BookmarkNode node;  // as it was
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Imported {
    friend bool operator==(const Imported&, const Imported&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  std::variant<Created, Changed, Moved, Removed, Imported, None> value;
  friend bool operator==(const BookmarkChange&, const BookmarkChange&) = default;
};

// An operation's answer together with the change it made.
struct ObservedReply {
  BookmarkReply reply;
  BookmarkChange change;
  friend bool operator==(const ObservedReply&, const ObservedReply&) = default;
};

// How long a caller waits for the store's answer: an import of a whole tree may take long, every other
// operation is one short transaction.
inline constexpr std::chrono::seconds kImportWait{60};
inline constexpr std::chrono::seconds kOperationWait{2};
std::chrono::seconds answer_wait(const BookmarkRequest& request);

// What a caller receives when the store cannot take the operation or does not answer in time.
inline BookmarkReply unavailable_reply() {
  return BookmarkReply{BookmarkReply::Failed{BookmarkFault::Unavailable}};
}
inline ObservedReply unavailable_observed() {
  return ObservedReply{unavailable_reply(), BookmarkChange{BookmarkChange::None{}}};
}

}  // namespace corvane_core::bookmarks
