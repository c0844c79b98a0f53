// The import of a whole bookmark tree (from another browser or a file) into one root-level folder.

#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "corvane_core/bookmarks.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/bookmarks/operations.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::clean_title;
using corvane_core::bookmarks::ImportNode;

// Folders met at this depth or deeper are not made; their children go into the folder at hand.
constexpr std::size_t kImportFlattenDepth = 31;

struct ImportRun {
  corvane_sqlite::Database& database;
  std::int64_t budget = 0;  // rows that may still be inserted
  std::uint32_t added = 0;  // links inserted
  bool truncated = false;
  std::int64_t added_at = 0;  // one stamp for every row of the import
};

corvane_base::Result<BookmarkId, StoreError> import_insert(ImportRun& run,
                                                           const std::optional<BookmarkId>& parent,
                                                           std::string_view title,
                                                           const std::optional<std::string>& url) {
  auto insert = TRY(run.database.cached(
      "INSERT INTO bookmarks(parent_id, position, title, url, added_at) VALUES (?1, (SELECT "
      "coalesce(max(position) + 1, 0) FROM bookmarks WHERE parent_id IS ?1), ?2, ?3, ?4)"));
  TRY(bind_parent(*insert, 1, parent));
  TRY(insert->bind_text(2, title));
  if (url) {
    TRY(insert->bind_text(3, *url));
  } else {
    TRY(insert->bind_null(3));
  }
  TRY(insert->bind_int(4, run.added_at));
  TRY(insert->run());
  --run.budget;
  return run.database.last_insert_rowid();
}

// The first folder of that title in the parent, or a new one while the budget lasts; none (and truncated
// set) when the budget is spent.
corvane_base::Result<std::optional<BookmarkId>, StoreError> import_folder(
    ImportRun& run, const std::optional<BookmarkId>& parent, const std::string& title) {
  {
    auto select = TRY(run.database.cached(
        "SELECT id FROM bookmarks WHERE parent_id IS ?1 AND url IS NULL AND title = ?2 ORDER BY position, id "
        "LIMIT 1"));
    TRY(bind_parent(*select, 1, parent));
    TRY(select->bind_text(2, title));
    if (TRY(select->step())) return std::optional<BookmarkId>(select->column_int(0));
  }
  if (run.budget <= 0) {
    run.truncated = true;
    return std::optional<BookmarkId>();
  }
  const BookmarkId id = TRY(import_insert(run, parent, title, std::nullopt));
  return std::optional<BookmarkId>(id);
}

corvane_base::Result<std::unordered_set<std::string>, StoreError> import_folder_urls(ImportRun& run,
                                                                                     BookmarkId folder) {
  std::unordered_set<std::string> urls;
  auto select =
      TRY(run.database.cached("SELECT url FROM bookmarks WHERE parent_id = ?1 AND url IS NOT NULL"));
  TRY(select->bind_int(1, folder));
  while (TRY(select->step())) urls.emplace(select->column_text(0));
  return urls;
}

// Whether the tree holds a link the navigation rules allow. Walked with a stack of its own, since a tree
// from outside may nest deeper than the call stack should.
bool import_has_allowed_link(const std::vector<ImportNode>& tree) {
  std::vector<const std::vector<ImportNode>*> pending{&tree};
  while (!pending.empty()) {
    const auto* nodes = pending.back();
    pending.pop_back();
    for (const auto& node : *nodes) {
      if (const auto* link = std::get_if<ImportNode::Link>(&node.value)) {
        if (corvane_core::navigation::is_allowed_str(link->url)) return true;
      } else {
        pending.push_back(&std::get<ImportNode::Folder>(node.value).children);
      }
    }
  }
  return false;
}

// One list of nodes being imported into a folder.
struct ImportFrame {
  BookmarkId folder = 0;
  std::size_t depth = 0;
  const std::vector<ImportNode>* nodes = nullptr;
  std::size_t next = 0;
  std::unordered_set<std::string>* urls = nullptr;  // the folder's addresses, shared by its frames
};

// Imports the nodes into the folder at `depth`, in order, depth first. A frame per list of nodes, so the
// walk does not recurse.
corvane_base::Result<void, StoreError> import_nodes(ImportRun& run, BookmarkId folder,
                                                    const std::vector<ImportNode>& nodes) {
  std::deque<std::unordered_set<std::string>> url_sets;
  url_sets.push_back(TRY(import_folder_urls(run, folder)));
  std::vector<ImportFrame> frames{ImportFrame{folder, 1, &nodes, 0, &url_sets.back()}};
  while (!frames.empty()) {
    ImportFrame& frame = frames.back();
    if (frame.next == frame.nodes->size()) {
      frames.pop_back();
      continue;
    }
    if (run.budget <= 0) {
      // The budget is spent: this list stops, and so does every list around it.
      run.truncated = true;
      frames.pop_back();
      continue;
    }
    const ImportNode& node = (*frame.nodes)[frame.next++];
    if (const auto* link = std::get_if<ImportNode::Link>(&node.value)) {
      if (!corvane_core::navigation::is_allowed_str(link->url) || frame.urls->contains(link->url)) continue;
      std::string title = clean_title(link->title);
      if (title.empty()) title = clean_title(link->url);
      TRY(import_insert(run, frame.folder, title, link->url));
      ++run.added;
      frame.urls->insert(link->url);
      continue;
    }
    const auto& sub = std::get<ImportNode::Folder>(node.value);
    if (frame.depth >= kImportFlattenDepth) {
      // Too deep to nest further: the children join the folder at hand.
      const ImportFrame flattened{frame.folder, frame.depth, &sub.children, 0, frame.urls};
      frames.push_back(flattened);
      continue;
    }
    std::string title = clean_title(sub.title);
    if (title.empty()) title = std::string(kUntitledImportFolder);
    const BookmarkId parent = frame.folder;
    const std::size_t depth = frame.depth;
    const auto made = TRY(import_folder(run, parent, title));
    if (!made) continue;
    url_sets.push_back(TRY(import_folder_urls(run, *made)));
    frames.push_back(ImportFrame{*made, depth + 1, &sub.children, 0, &url_sets.back()});
  }
  return {};
}

}  // namespace

Outcome<BookmarkReply> import_tree(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Import& request) {
  const std::string title = clean_title(request.title);
  if (title.empty()) return std::unexpected(BookmarkFault::Invalid);
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  const std::int64_t count = TRY(row_count(database));
  ImportRun run{database, count > kMaxRows ? 0 : kMaxRows - count, 0, false, unix_seconds_now()};
  const auto folder = TRY(import_folder(run, std::nullopt, title));
  if (!folder) {
    // Nothing can be written; the tree was cut short exactly when it held something to add.
    return BookmarkReply{BookmarkReply::Imported{import_has_allowed_link(request.tree), 0}};
  }
  TRY(import_nodes(run, *folder, request.tree));
  // An import that added no link leaves nothing behind, not even its folder.
  if (run.added > 0) TRY(transaction.commit());
  return BookmarkReply{BookmarkReply::Imported{run.truncated, run.added}};
}

}  // namespace corvane_store::hub::bookmarks
