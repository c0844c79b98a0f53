#pragma once
// What the store-reader thread posts back to the shell: one StoreReadOutcome per read, and a second one
// (ExtensionChanged) when the read made a change that the profile's web extensions listen for. Each outcome
// carries the sequence number or generation and the profile of its read, which is all that ties it to the
// request the shell keeps pending; the reader never touches the shell's state. Plain records.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_core/history.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_app::store_reads {

// The number under which the shell filed the completion or pending request a read answers.
using Sequence = std::uint64_t;
// The number of a request that a newer one of the same kind overtakes (suggestions, tab and batch icons).
using Generation = std::uint64_t;

// A stored page icon: a raster of exactly 4,096 bytes (32 x 32 RGBA) and how many seconds ago it was
// fetched.
struct StoredIcon {
  std::vector<std::uint8_t> raster;
  std::int64_t age = 0;
  friend bool operator==(const StoredIcon&, const StoredIcon&) = default;
};

// One icon key looked up: its stored icon, none when the store has none of the right size, and whether it
// should be fetched again (older than seven days, or missing).
struct IconLookup {
  std::string key;
  std::optional<StoredIcon> icon;
  bool stale = true;
  friend bool operator==(const IconLookup&, const IconLookup&) = default;
};

// A change that web extensions may be told of.
struct ExtensionChange {
  // A change in the bookmark tree, as the store observed it (never BookmarkChange::None).
  struct Bookmark {
    corvane_core::bookmarks::BookmarkChange change;
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
  };
  // An address was visited; the item as the store now knows it.
  struct Visited {
    corvane_core::history::ExtensionHistoryItem item;
    friend bool operator==(const Visited&, const Visited&) = default;
  };
  // Visits were removed: the addresses left without any visit, or all history.
  struct VisitsRemoved {
    std::vector<std::string> urls;
    bool all_history = false;
    friend bool operator==(const VisitsRemoved&, const VisitsRemoved&) = default;
  };
  std::variant<Bookmark, Visited, VisitsRemoved> value;
  friend bool operator==(const ExtensionChange&, const ExtensionChange&) = default;
};

// The change record's kind as the shell sorts changes by listener: 0 to 4 bookmark changes (created,
// changed, moved, removed, imported, in the order of BookmarkChange), 5 a visit, 6 removed visits.
std::uint8_t change_kind(const ExtensionChange& change);

// Kind 0: the hits of an address-field suggestion read, each list at most 10 long.
struct SuggestionsResult {
  Generation generation = 0;
  corvane_core::ids::ProfileId profile;
  std::string text;
  std::string context;
  std::vector<corvane_core::history::HistorySuggestion> history;
  std::vector<corvane_core::bookmarks::BookmarkRow> bookmarks;
  friend bool operator==(const SuggestionsResult&, const SuggestionsResult&) = default;
};

// Kind 1: a tab's page icon and, when the tab's page named one, its icon address's icon.
struct TabIconResult {
  corvane_core::ids::ItemId tab;
  Generation generation = 0;
  corvane_core::ids::ProfileId profile;
  IconLookup page;
  std::optional<IconLookup> icon;
  friend bool operator==(const TabIconResult&, const TabIconResult&) = default;
};

// Kind 2: the stored rasters of a batch of icon keys, for one privileged surface.
struct IconBatchResult {
  Generation generation = 0;
  corvane_core::ids::ProfileId profile;
  std::uint8_t surface = 0;
  std::vector<std::string> keys;  // the keys asked for, each once
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> rasters;
  friend bool operator==(const IconBatchResult&, const IconBatchResult&) = default;
};

// One answered address of a site-icon read.
struct SiteIcon {
  std::string url;
  StoredIcon icon;
  friend bool operator==(const SiteIcon&, const SiteIcon&) = default;
};

// Kind 3: the icons of the addresses a list shows; `icons` holds only the addresses that have one.
struct SiteIconsResult {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::vector<std::string> urls;  // the addresses asked for, in order
  std::vector<SiteIcon> icons;
  friend bool operator==(const SiteIconsResult&, const SiteIconsResult&) = default;
};

// Kind 4: a history call's answer.
struct HistoryResult {
  // A page of visits, newest first, and the cursor of the next page (the last row's id) when the page was
  // full.
  struct Page {
    std::vector<corvane_core::history::HistoryEntry> rows;
    std::optional<std::int64_t> next;
    friend bool operator==(const Page&, const Page&) = default;
  };
  // How many visits a forget or clear removed.
  struct Removed {
    std::uint32_t count = 0;
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::variant<Page, Removed> answer;
  friend bool operator==(const HistoryResult&, const HistoryResult&) = default;
};

// Kind 5: the store call of a history call failed.
struct HistoryFailure {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  friend bool operator==(const HistoryFailure&, const HistoryFailure&) = default;
};

// What a bookmark call produced.
struct BookmarkAnswer {
  // The contents of a folder (none: the top level) and the folders from the top level down to it, the
  // folder last.
  struct Listing {
    std::optional<corvane_core::bookmarks::BookmarkId> folder;
    std::vector<corvane_core::bookmarks::BookmarkRow> path;
    std::vector<corvane_core::bookmarks::BookmarkRow> rows;
    friend bool operator==(const Listing&, const Listing&) = default;
  };
  struct Results {
    std::vector<corvane_core::bookmarks::BookmarkRow> rows;
    friend bool operator==(const Results&, const Results&) = default;
  };
  // A write applied; the id of the bookmark an add created or reused, none after the other writes.
  struct Saved {
    std::optional<corvane_core::bookmarks::BookmarkId> id;
    friend bool operator==(const Saved&, const Saved&) = default;
  };
  struct Failed {
    corvane_core::bookmarks::BookmarkFault fault = corvane_core::bookmarks::BookmarkFault::Unavailable;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Listing, Results, Saved, Failed> value;
  friend bool operator==(const BookmarkAnswer&, const BookmarkAnswer&) = default;
};

// Kind 6: a bookmark call's answer (also of the shell's own bookmark of a tab).
struct BookmarkResult {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  BookmarkAnswer answer;
  friend bool operator==(const BookmarkResult&, const BookmarkResult&) = default;
};

// Kind 7: how many bookmarks, visits or icons an import stored; none when it failed.
struct ImportResult {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::optional<std::uint64_t> count;
  bool truncated = false;  // a bookmark tree whose row budget ran out before all of it was in
  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

// Kind 8: the text of an export file; none when the export failed. Writing it is the caller's business.
struct ExportResult {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::optional<std::string> text;
  friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

// Kind 9: the store's answer to a web extension's bookmark or history call.
struct ExtensionDataResult {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::variant<corvane_core::bookmarks::BookmarkReply, corvane_core::history::ExtensionHistoryReply> answer;
  friend bool operator==(const ExtensionDataResult&, const ExtensionDataResult&) = default;
};

// Kind 10: a change of the profile's data that its web extensions listen for.
struct ExtensionChanged {
  corvane_core::ids::ProfileId profile;
  ExtensionChange change;
  friend bool operator==(const ExtensionChanged&, const ExtensionChanged&) = default;
};

// One result of the store-reader thread; the variant's place is the result kind (0 to 10).
struct StoreReadOutcome {
  std::variant<SuggestionsResult, TabIconResult, IconBatchResult, SiteIconsResult, HistoryResult,
               HistoryFailure, BookmarkResult, ImportResult, ExportResult, ExtensionDataResult,
               ExtensionChanged>
      value;
  friend bool operator==(const StoreReadOutcome&, const StoreReadOutcome&) = default;
};

// The result kind, 0 to 10.
std::uint8_t result_kind(const StoreReadOutcome& outcome);

}  // namespace corvane_app::store_reads
