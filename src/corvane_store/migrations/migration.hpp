#pragma once
// One step of a database's schema history, and a family: the ordered steps of one kind of database. The
// runner (runner.hpp) applies a family's pending steps one transaction each and checks the schema after
// every step against the one the same steps produce in a fresh database.

#include <cstdint>
#include <span>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

struct Migration {
  // The step's work, run inside the transaction the runner has opened on the connection. Most steps run one
  // fixed batch of SQL; a few check data and run several.
  corvane_base::Result<void, StoreError> (*apply)(corvane_sqlite::Database& database);
  // The database's user_version once the step is committed.
  std::int64_t version;
};

// A family's steps, versions 1, 2, 3 ... without gaps. The runner knows a family by the address of its list,
// so only the families' own constants (meta_family(), profile_family()) are accepted.
using MigrationFamily = std::span<const Migration>;

}  // namespace corvane_store::migrations
