#include "corvane_store/hub/bookmarks/tree.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "corvane_base/text.hpp"
#include "corvane_store/hub/clock.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

// The depth query walks up from the folder; the limit stops it on a path that is too long (or a cycle a
// damaged file might hold).
constexpr std::string_view kTreeDepthSql =
    "WITH RECURSIVE up(id, depth) AS (SELECT ?1, 1 UNION ALL SELECT b.parent_id, up.depth + 1 FROM bookmarks "
    "b "
    "JOIN up ON b.id = up.id WHERE b.parent_id IS NOT NULL AND up.depth <= ?2) SELECT max(depth) FROM up";
constexpr std::string_view kTreeHeightSql =
    "WITH RECURSIVE down(id, height) AS (SELECT ?1, 1 UNION ALL SELECT b.id, down.height + 1 FROM bookmarks "
    "b "
    "JOIN down ON b.parent_id = down.id WHERE down.height <= ?2) SELECT max(height) FROM down";
// UNION, not UNION ALL: the walk ends even on a cycle, and a row is its own ancestor here, so a folder
// moved into itself is caught too.
constexpr std::string_view kTreeCycleSql =
    "WITH RECURSIVE up(id) AS (SELECT ?1 UNION SELECT b.parent_id FROM bookmarks b JOIN up ON b.id = up.id "
    "WHERE b.parent_id IS NOT NULL) SELECT 1 FROM up WHERE id = ?2";

corvane_base::Result<std::int64_t, StoreError> tree_walk_max(corvane_sqlite::Database& database,
                                                             std::string_view sql, BookmarkId id) {
  auto statement = TRY(database.cached(sql));
  TRY(statement->bind_int(1, id));
  TRY(statement->bind_int(2, kMaxLevels));
  TRY(statement->step());
  return statement->column_int(0);
}

std::optional<std::int64_t> tree_optional_int(const corvane_sqlite::Statement& statement, int column) {
  if (statement.column_is_null(column)) return std::nullopt;
  return statement.column_int(column);
}

std::optional<std::string> tree_optional_text(const corvane_sqlite::Statement& statement, int column) {
  if (statement.column_is_null(column)) return std::nullopt;
  return std::string(statement.column_text(column));
}

std::uint32_t tree_count32(std::int64_t value) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, kEndIndex));
}

// The slot of the moved row in the list of its new siblings (the row itself left out).
std::size_t tree_slot(const std::vector<std::pair<BookmarkId, bool>>& siblings, bool moved_is_folder,
                      const MoveIndex& index) {
  if (const auto* plain = std::get_if<PlainIndex>(&index)) {
    return std::min<std::size_t>(plain->index, siblings.size());
  }
  // The panel shows folders before links, so a link's index counts past the folders.
  std::size_t k = std::get<DisplayedIndex>(index).index;
  if (!moved_is_folder) {
    const auto folders = static_cast<std::size_t>(
        std::count_if(siblings.begin(), siblings.end(), [](const auto& sibling) { return sibling.second; }));
    k = k < folders ? 0 : k - folders;
  }
  std::vector<std::size_t> same_kind;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].second == moved_is_folder) same_kind.push_back(i);
  }
  if (k < same_kind.size()) return same_kind[k];
  if (!same_kind.empty()) return same_kind.back() + 1;
  return siblings.size();
}

}  // namespace

BookmarkRow row_of(const corvane_sqlite::Statement& statement) {
  return BookmarkRow{statement.column_int(0), tree_optional_int(statement, 1),
                     tree_optional_text(statement, 2), std::string(statement.column_text(3)),
                     tree_count32(statement.column_int(4))};
}

BookmarkNode node_of(const corvane_sqlite::Statement& statement) {
  return BookmarkNode{statement.column_int(0),
                      tree_optional_int(statement, 1),
                      tree_count32(statement.column_int(2)),
                      tree_optional_text(statement, 3),
                      std::string(statement.column_text(4)),
                      statement.column_int(5)};
}

corvane_base::Result<void, corvane_sqlite::Error> bind_parent(corvane_sqlite::Statement& statement, int index,
                                                              const std::optional<BookmarkId>& parent) {
  return parent ? statement.bind_int(index, *parent) : statement.bind_null(index);
}

corvane_base::Result<std::optional<bool>, StoreError> is_folder(corvane_sqlite::Database& database,
                                                                BookmarkId id) {
  auto statement = TRY(database.cached("SELECT url IS NULL FROM bookmarks WHERE id = ?1"));
  TRY(statement->bind_int(1, id));
  if (!TRY(statement->step())) return std::optional<bool>();
  return std::optional<bool>(statement->column_int(0) != 0);
}

Outcome<void> require_folder(corvane_sqlite::Database& database, const std::optional<BookmarkId>& parent) {
  if (!parent) return {};
  const auto folder = TRY(is_folder(database, *parent));
  if (!folder) return std::unexpected(BookmarkFault::Missing);
  if (!*folder) return std::unexpected(BookmarkFault::Invalid);
  return {};
}

corvane_base::Result<std::optional<BookmarkNode>, StoreError> read_node(corvane_sqlite::Database& database,
                                                                        BookmarkId id) {
  static const std::string sql = "SELECT " + std::string(kNodeColumns) + " FROM bookmarks b WHERE b.id = ?1";
  auto statement = TRY(database.cached(sql));
  TRY(statement->bind_int(1, id));
  if (!TRY(statement->step())) return std::optional<BookmarkNode>();
  return std::optional<BookmarkNode>(node_of(*statement));
}

corvane_base::Result<std::int64_t, StoreError> depth_of(corvane_sqlite::Database& database, BookmarkId id) {
  return tree_walk_max(database, kTreeDepthSql, id);
}

corvane_base::Result<std::int64_t, StoreError> height_of(corvane_sqlite::Database& database, BookmarkId id) {
  return tree_walk_max(database, kTreeHeightSql, id);
}

corvane_base::Result<std::int64_t, StoreError> row_count(corvane_sqlite::Database& database) {
  auto statement = TRY(database.cached("SELECT count(*) FROM bookmarks"));
  TRY(statement->step());
  return statement->column_int(0);
}

Outcome<BookmarkId> add_row(corvane_sqlite::Database& database, const std::optional<BookmarkId>& parent,
                            std::string_view title, const std::optional<std::string>& url,
                            std::int64_t added_at) {
  if (parent) {
    TRY(require_folder(database, parent));
    // A row under a folder at the deepest level would sit one level too deep.
    if (TRY(depth_of(database, *parent)) > kMaxLevels - 1) return std::unexpected(BookmarkFault::Full);
  }
  if (TRY(row_count(database)) > kMaxRows - 1) return std::unexpected(BookmarkFault::Full);
  auto insert = TRY(
      database.cached("INSERT INTO bookmarks(parent_id, position, title, url, added_at) VALUES (?1, (SELECT "
                      "coalesce(max(position) + 1, 0) FROM bookmarks WHERE parent_id IS ?1), ?2, ?3, ?4)"));
  TRY(bind_parent(*insert, 1, parent));
  TRY(insert->bind_text(2, title));
  if (url) {
    TRY(insert->bind_text(3, *url));
  } else {
    TRY(insert->bind_null(3));
  }
  TRY(insert->bind_int(4, added_at));
  TRY(insert->run());
  return database.last_insert_rowid();
}

Outcome<void> move_row(corvane_sqlite::Database& database, BookmarkId id,
                       const std::optional<BookmarkId>& parent, MoveIndex index) {
  const auto moved_is_folder = TRY(is_folder(database, id));
  if (!moved_is_folder) return std::unexpected(BookmarkFault::Missing);
  if (parent) {
    TRY(require_folder(database, parent));
    {
      auto cycle = TRY(database.cached(kTreeCycleSql));
      TRY(cycle->bind_int(1, *parent));
      TRY(cycle->bind_int(2, id));
      if (TRY(cycle->step())) return std::unexpected(BookmarkFault::Cycle);
    }
    const std::int64_t depth = TRY(depth_of(database, *parent));
    const std::int64_t height = TRY(height_of(database, id));
    if (depth + height > kMaxLevels) return std::unexpected(BookmarkFault::Full);
  }
  std::vector<std::pair<BookmarkId, bool>> siblings;
  {
    auto select = TRY(database.cached(
        "SELECT id, url IS NULL FROM bookmarks WHERE parent_id IS ?1 AND id != ?2 ORDER BY position, id"));
    TRY(bind_parent(*select, 1, parent));
    TRY(select->bind_int(2, id));
    while (TRY(select->step())) siblings.emplace_back(select->column_int(0), select->column_int(1) != 0);
  }
  const std::size_t slot = tree_slot(siblings, *moved_is_folder, index);
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(slot), {id, *moved_is_folder});
  {
    auto reparent = TRY(database.cached("UPDATE bookmarks SET parent_id = ?2 WHERE id = ?1"));
    TRY(reparent->bind_int(1, id));
    TRY(bind_parent(*reparent, 2, parent));
    TRY(reparent->run());
  }
  auto renumber = TRY(database.cached("UPDATE bookmarks SET position = ?2 WHERE id = ?1"));
  for (std::size_t position = 0; position < siblings.size(); ++position) {
    TRY(renumber->bind_int(1, siblings[position].first));
    TRY(renumber->bind_int(2, static_cast<std::int64_t>(position)));
    TRY(renumber->run());
    renumber->reset();
  }
  return {};
}

std::vector<std::string> like_patterns(std::string_view text) {
  namespace base_text = corvane_base::text;
  std::vector<std::string> patterns;
  std::string word;
  const auto finish_word = [&] {
    if (word.empty()) return;
    patterns.push_back("%" + std::move(word) + "%");
    word.clear();
  };
  for (std::size_t pos = 0; pos < text.size() && patterns.size() < kMaxSearchWords;) {
    const auto c = base_text::decode_char(text, pos);
    if (base_text::is_white_space(c.value)) {
      finish_word();
    } else {
      // A backslash, "%" or "_" gets the escape character in front, so it matches only itself.
      if (c.value == U'\\' || c.value == U'%' || c.value == U'_') word += '\\';
      word.append(text.substr(pos, c.size));  // the bytes as given
    }
    pos += c.size;
  }
  if (patterns.size() < kMaxSearchWords) finish_word();
  return patterns;
}

std::string like_conditions(std::size_t words, int first) {
  std::string conditions;
  for (std::size_t i = 0; i < words; ++i) {
    const std::string parameter = "?" + std::to_string(first + static_cast<int>(i));
    conditions +=
        " AND (b.title LIKE " + parameter + " ESCAPE '\\' OR b.url LIKE " + parameter + " ESCAPE '\\')";
  }
  return conditions;
}

}  // namespace corvane_store::hub::bookmarks
