#include "corvane_sqlite/database.hpp"

#include <climits>
#include <utility>

#include <sqlite3.h>

namespace corvane_sqlite {

namespace {

// Whether what follows a prepared statement holds no further statement: only blanks and semicolons.
// (SQLite sets the tail behind the first statement and its semicolon; comments after it would count as
// more text, which fixed statement texts do not carry.)
bool sqlite_tail_is_empty(std::string_view tail) {
  for (char c : tail) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != ';') return false;
  }
  return true;
}

}  // namespace

struct Database::Connection {
  struct CacheEntry {
    Statement statement;
    bool in_use = false;
  };

  sqlite3* handle = nullptr;
  // Entries are held by pointer so that a lease's pointers stay put while the map grows.
  std::unordered_map<std::string, std::unique_ptr<CacheEntry>> cache;

  ~Connection() {
    cache.clear();  // statements before the connection, so that the close is not deferred
    sqlite3_close_v2(handle);
  }
};

CachedStatement::CachedStatement(Statement owned) : owned_(std::move(owned)) {
  statement_ = &*owned_;
}

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      in_use_(std::exchange(other.in_use_, nullptr)),
      owned_(std::move(other.owned_)) {
  if (owned_) statement_ = &*owned_;
  other.owned_.reset();
}

CachedStatement::~CachedStatement() {
  if (statement_ == nullptr) return;
  statement_->reset();
  if (in_use_ != nullptr) *in_use_ = false;
}

Database::Database(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

corvane_base::Result<Database, Error> Database::open(const std::filesystem::path& file,
                                                     const OpenOptions& options) {
  int flags = options.read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (options.create && !options.read_only) flags |= SQLITE_OPEN_CREATE;
  flags |= options.no_mutex ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
  if (options.no_follow) flags |= SQLITE_OPEN_NOFOLLOW;
  // Extended result codes from the start, so that every Error carries the precise variant.
  flags |= SQLITE_OPEN_EXRESCODE;

  auto connection = std::make_unique<Connection>();
  int code = sqlite3_open_v2(file.c_str(), &connection->handle, flags, nullptr);
  if (code != SQLITE_OK) {
    // The handle, when SQLite made one, holds the message; the Connection closes it.
    return std::unexpected(error_from(connection->handle, code));
  }
  Database database(std::move(connection));
  TRY(database.set_busy_timeout(options.busy_timeout));
  return database;
}

corvane_base::Result<void, Error> Database::exec(std::string_view sql) {
  // sqlite3_exec wants a terminated text; a copy costs nothing next to running the batch.
  std::string text(sql);
  int code = sqlite3_exec(connection_->handle, text.c_str(), nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return std::unexpected(error_from(connection_->handle, code));
  return {};
}

namespace {

corvane_base::Result<Statement, Error> sqlite_prepare(sqlite3* handle, std::string_view sql, unsigned flags) {
  if (sql.size() > static_cast<std::size_t>(INT_MAX))
    return std::unexpected(error_with(SQLITE_TOOBIG, "statement text too long"));
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int code = sqlite3_prepare_v3(handle, sql.data(), static_cast<int>(sql.size()), flags, &raw, &tail);
  if (code != SQLITE_OK) return std::unexpected(error_from(handle, code));
  Statement statement(raw);
  if (raw == nullptr) return std::unexpected(error_with(SQLITE_MISUSE, "no statement in the text"));
  std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
  if (!sqlite_tail_is_empty(rest)) {
    return std::unexpected(error_with(SQLITE_MISUSE, "more than one statement in the text"));
  }
  return statement;
}

}  // namespace

corvane_base::Result<Statement, Error> Database::prepare(std::string_view sql) {
  return sqlite_prepare(connection_->handle, sql, 0);
}

corvane_base::Result<CachedStatement, Error> Database::cached(std::string_view sql) {
  auto& cache = connection_->cache;
  auto found = cache.find(std::string(sql));
  if (found == cache.end()) {
    auto statement = TRY(sqlite_prepare(connection_->handle, sql, SQLITE_PREPARE_PERSISTENT));
    auto entry =
        std::make_unique<Connection::CacheEntry>(Connection::CacheEntry{std::move(statement), false});
    found = cache.emplace(std::string(sql), std::move(entry)).first;
  }
  Connection::CacheEntry& entry = *found->second;
  if (entry.in_use) return CachedStatement(TRY(sqlite_prepare(connection_->handle, sql, 0)));
  entry.in_use = true;
  return CachedStatement(&entry.statement, &entry.in_use);
}

corvane_base::Result<void, Error> Database::set_busy_timeout(std::chrono::milliseconds timeout) {
  auto milliseconds = std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX);
  int code = sqlite3_busy_timeout(connection_->handle,
                                  static_cast<int>(std::max<decltype(milliseconds)>(milliseconds, 0)));
  if (code != SQLITE_OK) return std::unexpected(error_from(connection_->handle, code));
  return {};
}

std::int64_t Database::changes() const {
  return sqlite3_changes64(connection_->handle);
}

std::int64_t Database::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(connection_->handle);
}

bool Database::in_transaction() const {
  return sqlite3_get_autocommit(connection_->handle) == 0;
}

sqlite3* Database::handle() const {
  return connection_->handle;
}

}  // namespace corvane_sqlite
