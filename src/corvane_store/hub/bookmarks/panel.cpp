// The bookmark panel's operations: listing, path, search, export, add, rename, move and remove.

#include <string>
#include <utility>
#include <vector>

#include "corvane_base/text.hpp"
#include "corvane_core/bookmarks.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/bookmarks/operations.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::clean_title;

Outcome<BookmarkReply> panel_rows(corvane_sqlite::Statement& statement) {
  std::vector<BookmarkRow> rows;
  while (TRY(statement.step())) rows.push_back(row_of(statement));
  return BookmarkReply{BookmarkReply::Listing{std::move(rows)}};
}

// A statement that changes at most the one row of ?1: Done, or Missing when there was none.
Outcome<BookmarkReply> panel_change_one(corvane_sqlite::Database& database,
                                        corvane_sqlite::CachedStatement statement) {
  TRY(statement->run());
  if (database.changes() == 0) return std::unexpected(BookmarkFault::Missing);
  return BookmarkReply{BookmarkReply::Done{}};
}

}  // namespace

Outcome<BookmarkReply> list_folder(corvane_sqlite::Database& database, const BookmarkRequest::List& request) {
  TRY(require_folder(database, request.parent));
  // Every subfolder is listed, even past the limit; links fill the rest.
  static const std::string sql =
      "SELECT " + std::string(kRowColumns) +
      " FROM bookmarks b WHERE b.parent_id IS ?1 ORDER BY b.url IS NOT NULL, b.position, b.id LIMIT "
      "max(?2, (SELECT count(*) FROM bookmarks WHERE parent_id IS ?1 AND url IS NULL))";
  auto statement = TRY(database.cached(sql));
  TRY(bind_parent(*statement, 1, request.parent));
  TRY(statement->bind_int(2, kListLimit));
  return panel_rows(*statement);
}

Outcome<BookmarkReply> path_to(corvane_sqlite::Database& database, const BookmarkRequest::Path& request) {
  static const std::string sql =
      "WITH RECURSIVE up(id, depth) AS (SELECT ?1, 0 UNION ALL SELECT b.parent_id, up.depth + 1 FROM "
      "bookmarks b JOIN up ON b.id = up.id WHERE b.parent_id IS NOT NULL AND up.depth < ?2) SELECT " +
      std::string(kRowColumns) + " FROM up JOIN bookmarks b ON b.id = up.id ORDER BY up.depth DESC";
  auto statement = TRY(database.cached(sql));
  TRY(statement->bind_int(1, request.id));
  TRY(statement->bind_int(2, kMaxLevels));
  auto reply = TRY(panel_rows(*statement));
  const auto& rows = std::get<BookmarkReply::Listing>(reply.value).rows;
  if (rows.empty() || rows.back().id != request.id) return std::unexpected(BookmarkFault::Missing);
  return reply;
}

Outcome<BookmarkReply> search_links(corvane_sqlite::Database& database,
                                    const BookmarkRequest::Search& request) {
  const std::string_view text = corvane_base::text::trim_white_space(request.text);
  if (text.empty() || text.size() > kMaxSearchBytes) return std::unexpected(BookmarkFault::Invalid);
  const auto patterns = like_patterns(text);
  const std::string sql = "SELECT " + std::string(kRowColumns) + " FROM bookmarks b WHERE b.url IS NOT NULL" +
                          like_conditions(patterns.size(), 1) +
                          " ORDER BY b.added_at DESC, b.id DESC LIMIT " + std::to_string(kSearchLimit);
  // Prepared afresh: the statement's text depends on the number of words.
  auto statement = TRY(database.prepare(sql));
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    TRY(statement.bind_text(static_cast<int>(i) + 1, patterns[i]));
  }
  return panel_rows(statement);
}

Outcome<BookmarkReply> export_rows(corvane_sqlite::Database& database) {
  auto statement = TRY(database.cached(
      "SELECT id, parent_id, url, title, 0 FROM bookmarks ORDER BY parent_id, position, id LIMIT ?1"));
  TRY(statement->bind_int(1, kMaxRows));
  return panel_rows(*statement);
}

Outcome<BookmarkReply> add_link(corvane_sqlite::Database& database, const BookmarkRequest::AddLink& request) {
  if (!corvane_core::navigation::is_allowed_str(request.url)) return std::unexpected(BookmarkFault::Invalid);
  std::string title = clean_title(request.title);
  if (title.empty()) title = clean_title(request.url);
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  if (request.reuse) {
    auto existing = TRY(database.cached("SELECT id FROM bookmarks WHERE url = ?1 ORDER BY id LIMIT 1"));
    TRY(existing->bind_text(1, request.url));
    if (TRY(existing->step())) return BookmarkReply{BookmarkReply::Saved{existing->column_int(0)}};
  }
  const BookmarkId id = TRY(add_row(database, request.parent, title, request.url, unix_seconds_now()));
  TRY(transaction.commit());
  return BookmarkReply{BookmarkReply::Saved{id}};
}

Outcome<BookmarkReply> add_folder(corvane_sqlite::Database& database,
                                  const BookmarkRequest::AddFolder& request) {
  const std::string title = clean_title(request.title);
  if (title.empty()) return std::unexpected(BookmarkFault::Invalid);
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  const BookmarkId id = TRY(add_row(database, request.parent, title, std::nullopt, unix_seconds_now()));
  TRY(transaction.commit());
  return BookmarkReply{BookmarkReply::Saved{id}};
}

Outcome<BookmarkReply> rename_row(corvane_sqlite::Database& database,
                                  const BookmarkRequest::Rename& request) {
  const std::string title = clean_title(request.title);
  if (title.empty()) return std::unexpected(BookmarkFault::Invalid);
  auto statement = TRY(database.cached("UPDATE bookmarks SET title = ?2 WHERE id = ?1"));
  TRY(statement->bind_int(1, request.id));
  TRY(statement->bind_text(2, title));
  return panel_change_one(database, std::move(statement));
}

Outcome<BookmarkReply> move_displayed(corvane_sqlite::Database& database,
                                      const BookmarkRequest::Move& request) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(move_row(database, request.id, request.parent, DisplayedIndex{request.index}));
  TRY(transaction.commit());
  return BookmarkReply{BookmarkReply::Done{}};
}

Outcome<BookmarkReply> remove_row(corvane_sqlite::Database& database,
                                  const BookmarkRequest::Remove& request) {
  // The foreign key's cascade removes a folder's whole subtree.
  auto statement = TRY(database.cached("DELETE FROM bookmarks WHERE id = ?1"));
  TRY(statement->bind_int(1, request.id));
  return panel_change_one(database, std::move(statement));
}

}  // namespace corvane_store::hub::bookmarks
