#pragma once
// Transaction: a guard over BEGIN … COMMIT. `begin` opens the transaction; `commit` ends it; a guard that
// goes without a successful commit rolls back, so every early return of a multi-statement change (a TRY
// that passes a failure up) leaves the database as it was. A failed COMMIT (SQLITE_BUSY, say) leaves the
// transaction open for the guard to roll back.
//
// Transactions do not nest: SQLite refuses a BEGIN inside a transaction, and so does `begin`.

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/error.hpp"

namespace corvane_sqlite {

// When the transaction takes its locks: at the first read or write (Deferred), the write lock at once
// (Immediate), or the write lock with no readers beside it outside WAL mode (Exclusive).
enum class TransactionKind { Deferred, Immediate, Exclusive };

class Transaction {
 public:
  static corvane_base::Result<Transaction, Error> begin(Database& database,
                                                        TransactionKind kind = TransactionKind::Deferred);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  corvane_base::Result<void, Error> commit();
  // Rolls back now and reports the outcome (the destructor's rollback cannot).
  corvane_base::Result<void, Error> rollback();

 private:
  explicit Transaction(Database& database) : database_(&database) {}

  Database* database_ = nullptr;  // null once committed or rolled back
};

}  // namespace corvane_sqlite
