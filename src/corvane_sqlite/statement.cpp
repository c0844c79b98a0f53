#include "corvane_sqlite/statement.hpp"

#include <utility>

#include <sqlite3.h>

namespace corvane_sqlite {

Statement::Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(statement_);
}

Error Statement::failure(int code) const {
  return error_from(sqlite3_db_handle(statement_), code);
}

corvane_base::Result<void, Error> Statement::bind_text(int index, std::string_view value) {
  // sqlite3_bind_text64 takes a length, so a text with a NUL in it is bound whole, not cut at the NUL.
  int code =
      sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (code != SQLITE_OK) return std::unexpected(failure(code));
  return {};
}

corvane_base::Result<void, Error> Statement::bind_blob(int index, std::span<const std::byte> value) {
  int code = value.empty()
                 ? sqlite3_bind_zeroblob(statement_, index, 0)
                 : sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT);
  if (code != SQLITE_OK) return std::unexpected(failure(code));
  return {};
}

corvane_base::Result<void, Error> Statement::bind_int(int index, std::int64_t value) {
  int code = sqlite3_bind_int64(statement_, index, value);
  if (code != SQLITE_OK) return std::unexpected(failure(code));
  return {};
}

corvane_base::Result<void, Error> Statement::bind_null(int index) {
  int code = sqlite3_bind_null(statement_, index);
  if (code != SQLITE_OK) return std::unexpected(failure(code));
  return {};
}

int Statement::parameter_count() const {
  return sqlite3_bind_parameter_count(statement_);
}

corvane_base::Result<bool, Error> Statement::step() {
  int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return std::unexpected(failure(code));
}

corvane_base::Result<void, Error> Statement::run() {
  while (TRY(step())) {
  }
  return {};
}

int Statement::column_count() const {
  return sqlite3_column_count(statement_);
}

ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Float;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

std::int64_t Statement::column_int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string_view Statement::column_text(int column) const {
  // The text first, then its length: the order SQLite's documentation asks for, so that the length is that
  // of the converted value.
  const unsigned char* text = sqlite3_column_text(statement_, column);
  int length = sqlite3_column_bytes(statement_, column);
  if (text == nullptr) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)};
}

std::span<const std::byte> Statement::column_blob(int column) const {
  const void* blob = sqlite3_column_blob(statement_, column);
  int length = sqlite3_column_bytes(statement_, column);
  if (blob == nullptr) return {};
  return {static_cast<const std::byte*>(blob), static_cast<std::size_t>(length)};
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::string_view Statement::sql() const {
  const char* text = sqlite3_sql(statement_);
  return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace corvane_sqlite
