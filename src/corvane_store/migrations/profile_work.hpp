#pragma once
// The profile database's work tables: the works (the person's objectives for the agent) with their plans,
// questions, events, executions and command receipts, and beside them the per-space work environments,
// their checkpoints, the agent's memories and the per-work context consent.
//
// Each step is one fixed batch of SQL run inside the runner's transaction. The schema keeps a work's history
// append-only, caps every collection with triggers that abort with fixed messages, and counts every stored
// payload byte in the single `work_payload_usage` row, whose named check `work_payload_budget` is the
// profile's work budget. Step 26, which converts the stored works to the current form, is
// `work_migration_v2::migrate_profile_26`; it creates the current form through `create_work_tables_v2`.

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

// The first form of the work tables (work schema version 1): works, plans, plan nodes, questions, events,
// the payload counter with a budget of 32 MiB, and their capacity, immutability and accounting triggers.
corvane_base::Result<void, StoreError> profile_step_25(corvane_sqlite::Database& database);
// Events admit 'runtime_changed' (the table is rebuilt, its rows kept); executions and work command receipts.
corvane_base::Result<void, StoreError> profile_step_27(corvane_sqlite::Database& database);
// The receipts of the commands that create or delete works, kept by the profile beyond a work's deletion.
corvane_base::Result<void, StoreError> profile_step_28(corvane_sqlite::Database& database);
// Work environments per space, the environment chosen for each space, and environment command receipts.
corvane_base::Result<void, StoreError> profile_step_29(corvane_sqlite::Database& database);
// The replay window of environment checkpoints.
corvane_base::Result<void, StoreError> profile_step_30(corvane_sqlite::Database& database);
// The agent's memories with their full-text index, and the per-work consent to read history, notes or tabs.
corvane_base::Result<void, StoreError> profile_step_32(corvane_sqlite::Database& database);

// Creates the current form of the works, plans, plan nodes, questions and events tables (work schema
// version 2), the payload counter at 0 with its 40 MiB budget, and all their triggers. Only the conversion
// of step 26 calls it, after it has dropped the first form.
corvane_base::Result<void, StoreError> create_work_tables_v2(corvane_sqlite::Database& database);

}  // namespace corvane_store::migrations
