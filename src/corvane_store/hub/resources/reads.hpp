#pragma once
// The read side of the resource calls on a profile database: one record, pages of resources, pages of a
// task view with the counts and the task lists, the task overview, acknowledging receipts, and the notes of
// the older rich-text form that the notes folder takes over.
//
// Every failure is a `ResourceError`: a statement that fails answers "unavailable", a missing record
// "not_found", a cursor that is malformed or from another query "invalid" before any statement runs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/resources/calls.records.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::resources {

inline constexpr std::int64_t kReceiptsKeptAtOpen = 1000;

using ResourceAnswer =
    corvane_base::Result<corvane_core::resources::ResourceResponse, corvane_core::resources::ResourceError>;

// The record with the id; none without a row. The store's failure for a body that is too long, does not
// decode or does not validate, and for SQLite's failures.
corvane_base::Result<std::optional<corvane_core::resources::ResourceRecord>, StoreError> read_record(
    corvane_sqlite::Database& db, std::string_view id);

// A task list with its count of open tasks; none without a row.
corvane_base::Result<std::optional<corvane_core::resources::TaskList>, StoreError> read_task_list(
    corvane_sqlite::Database& db, std::string_view id);

ResourceAnswer get_resource(corvane_sqlite::Database& db, std::string_view id);
ResourceAnswer list_resources(corvane_sqlite::Database& db,
                              const corvane_core::resources::ResourceQuery& query);
ResourceAnswer list_tasks(corvane_sqlite::Database& db, const corvane_core::resources::TaskQuery& query);
ResourceAnswer task_overview(corvane_sqlite::Database& db, std::string_view today);
ResourceAnswer acknowledge(corvane_sqlite::Database& db, std::string_view request_id);

// The notes kept as resources by older versions, each read as a record; a note that cannot be read is left
// out. The store's failure when they cannot be listed.
corvane_base::Result<std::vector<corvane_core::resources::ResourceRecord>, StoreError> legacy_notes(
    corvane_sqlite::Database& db);
// Removes the listed notes and their receipts in one transaction; ids that name no note are passed over.
corvane_base::Result<void, StoreError> retire_legacy_notes(corvane_sqlite::Database& db,
                                                           const std::vector<std::string>& ids);

// Cuts both receipt tables to their newest kReceiptsKeptAtOpen rows, retained or not; run whenever a
// profile database is opened.
corvane_base::Result<void, StoreError> trim_receipts(corvane_sqlite::Database& db);

}  // namespace corvane_store::hub::resources
