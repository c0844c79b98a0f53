#include "corvane_store/migrations/schema_snapshot.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "corvane_base/text.hpp"

namespace corvane_store::migrations {

namespace {

enum class SqlScan {
  Normal,
  String,
  QuotedIdentifier,
  BackQuotedIdentifier,
  Bracketed,
  LineComment,
  BlockComment
};

char32_t snapshot_char_at(std::string_view text, std::size_t pos) {
  return pos < text.size() ? corvane_base::text::decode_char(text, pos).value : char32_t{0};
}

void snapshot_append_lower(std::string& out, std::string_view piece, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c));
    return;
  }
  // Each character on its own: the lower case of a character never depends on its neighbours here.
  out += corvane_base::text::to_lower_full(piece);
}

StoreError snapshot_error(std::string text) {
  return StoreError::message(std::move(text));
}

std::string snapshot_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

struct ReferenceCache {
  std::mutex mutex;
  std::map<std::pair<int, std::int64_t>, SchemaSnapshot> entries;
};

ReferenceCache& reference_cache() {
  static ReferenceCache cache;
  return cache;
}

}  // namespace

std::string normalize_sql(std::string_view sql) {
  std::string out;
  out.reserve(sql.size());
  SqlScan state = SqlScan::Normal;
  bool pending_blank = false;
  std::size_t pos = 0;
  while (pos < sql.size()) {
    const auto [c, size] = corvane_base::text::decode_char(sql, pos);
    const std::string_view piece = sql.substr(pos, size);
    const std::size_t next = pos + size;
    switch (state) {
      case SqlScan::Normal: {
        if (corvane_base::text::is_white_space(c)) {
          pending_blank = true;
          pos = next;
          continue;
        }
        if (pending_blank && !out.empty()) out.push_back(' ');
        pending_blank = false;
        const char32_t following = snapshot_char_at(sql, next);
        if (c == U'\'') {
          state = SqlScan::String;
        } else if (c == U'"') {
          state = SqlScan::QuotedIdentifier;
        } else if (c == U'`') {
          state = SqlScan::BackQuotedIdentifier;
        } else if (c == U'[') {
          state = SqlScan::Bracketed;
        } else if (c == U'-' && following == U'-') {
          out += "--";
          state = SqlScan::LineComment;
          pos = next + 1;
          continue;
        } else if (c == U'/' && following == U'*') {
          out += "/*";
          state = SqlScan::BlockComment;
          pos = next + 1;
          continue;
        } else {
          snapshot_append_lower(out, piece, c);
          pos = next;
          continue;
        }
        out += piece;
        pos = next;
        continue;
      }
      case SqlScan::String:
      case SqlScan::QuotedIdentifier:
      case SqlScan::BackQuotedIdentifier: {
        const char32_t quote = state == SqlScan::String             ? U'\''
                               : state == SqlScan::QuotedIdentifier ? U'"'
                                                                    : U'`';
        out += piece;
        pos = next;
        if (c == quote) {
          if (snapshot_char_at(sql, next) == quote) {
            out.push_back(static_cast<char>(quote));
            pos = next + 1;
          } else {
            state = SqlScan::Normal;
          }
        }
        continue;
      }
      case SqlScan::Bracketed:
        out += piece;
        pos = next;
        if (c == U']') state = SqlScan::Normal;
        continue;
      case SqlScan::LineComment:
        out += piece;
        pos = next;
        if (c == U'\n' || c == U'\r') state = SqlScan::Normal;
        continue;
      case SqlScan::BlockComment:
        out += piece;
        pos = next;
        if (c == U'*' && snapshot_char_at(sql, next) == U'/') {
          out.push_back('/');
          pos = next + 1;
          state = SqlScan::Normal;
        }
        continue;
    }
  }
  return out;
}

corvane_base::Result<SchemaSnapshot, StoreError> schema_snapshot(corvane_sqlite::Database& database) {
  std::int64_t count = 0;
  {
    auto statement = TRY(database.prepare("SELECT count(*) FROM sqlite_schema"));
    if (TRY(statement.step())) count = statement.column_int(0);
  }
  if (count > kMaxSchemaObjects)
    return std::unexpected(snapshot_error("database schema object count exceeds limit"));

  auto statement =
      TRY(database.prepare("SELECT CASE WHEN length(CAST(type AS BLOB)) <= 16 THEN type END, "
                           "CASE WHEN length(CAST(name AS BLOB)) <= ?1 THEN name END, "
                           "CASE WHEN length(CAST(tbl_name AS BLOB)) <= ?1 THEN tbl_name END, "
                           "sql IS NULL, "
                           "CASE WHEN typeof(sql) = 'text' AND length(CAST(sql AS BLOB)) <= ?2 THEN sql END "
                           "FROM sqlite_schema ORDER BY type, name, tbl_name"));
  TRY(statement.bind_int(1, static_cast<std::int64_t>(kMaxSchemaNameBytes)));
  TRY(statement.bind_int(2, static_cast<std::int64_t>(kMaxSchemaSqlBytes)));
  SchemaSnapshot snapshot;
  while (TRY(statement.step())) {
    if (static_cast<std::int64_t>(snapshot.size()) >= count)
      return std::unexpected(snapshot_error("database schema changed while validating"));
    if (statement.column_is_null(0))
      return std::unexpected(snapshot_error("schema object type exceeds limit"));
    if (statement.column_is_null(1))
      return std::unexpected(snapshot_error("schema object name exceeds limit"));
    if (statement.column_is_null(2))
      return std::unexpected(snapshot_error("schema table name exceeds limit"));
    const bool sql_is_null = statement.column_int(3) != 0;
    if (sql_is_null != statement.column_is_null(4))
      return std::unexpected(snapshot_error("schema SQL exceeds limit or has invalid type"));
    SchemaObject object;
    object.type = snapshot_ascii_lower(statement.column_text(0));
    object.name = std::string(statement.column_text(1));
    object.tbl_name = std::string(statement.column_text(2));
    if (!sql_is_null) object.sql = normalize_sql(statement.column_text(4));
    snapshot.push_back(std::move(object));
  }
  if (static_cast<std::int64_t>(snapshot.size()) != count)
    return std::unexpected(snapshot_error("database schema changed while validating"));
  return snapshot;
}

std::optional<SchemaSnapshot> cached_reference(int family_code, std::int64_t version) {
  ReferenceCache& cache = reference_cache();
  std::lock_guard lock(cache.mutex);
  const auto found = cache.entries.find({family_code, version});
  if (found == cache.entries.end()) return std::nullopt;
  return found->second;
}

void cache_reference(int family_code, std::int64_t version, const SchemaSnapshot& snapshot) {
  ReferenceCache& cache = reference_cache();
  std::lock_guard lock(cache.mutex);
  cache.entries.insert_or_assign({family_code, version}, snapshot);
}

}  // namespace corvane_store::migrations
