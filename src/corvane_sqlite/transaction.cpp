#include "corvane_sqlite/transaction.hpp"

#include <utility>

namespace corvane_sqlite {

corvane_base::Result<Transaction, Error> Transaction::begin(Database& database, TransactionKind kind) {
  switch (kind) {
    case TransactionKind::Deferred:
      TRY(database.exec("BEGIN DEFERRED"));
      break;
    case TransactionKind::Immediate:
      TRY(database.exec("BEGIN IMMEDIATE"));
      break;
    case TransactionKind::Exclusive:
      TRY(database.exec("BEGIN EXCLUSIVE"));
      break;
  }
  return Transaction(database);
}

Transaction::Transaction(Transaction&& other) noexcept : database_(std::exchange(other.database_, nullptr)) {}

Transaction::~Transaction() {
  // A statement failure may already have ended the transaction (SQLite rolls back by itself after some
  // errors, such as SQLITE_FULL); a ROLLBACK then would only fail.
  if (database_ != nullptr && database_->in_transaction()) (void)database_->exec("ROLLBACK");
}

corvane_base::Result<void, Error> Transaction::commit() {
  TRY(database_->exec("COMMIT"));
  database_ = nullptr;
  return {};
}

corvane_base::Result<void, Error> Transaction::rollback() {
  Database* database = std::exchange(database_, nullptr);
  if (!database->in_transaction()) return {};
  return database->exec("ROLLBACK");
}

}  // namespace corvane_sqlite
