#pragma once
// The profile database's resource, task, download and tiro tables: the person's notes, tasks, work objects
// and media with their byte counter, receipts and title index, recent search queries, task lists, the
// download history with its clean-up list and preferences, and the single-row home and library states of
// the tiro features with their receipts. Each function is one step of the profile family
// (profile_family.cpp), run inside the step's transaction.

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

// user_resources (notes and tasks), user_resource_usage and its triggers, user_resource_receipts, the
// listing index and the two capacity triggers.
corvane_base::Result<void, StoreError> profile_step_14(corvane_sqlite::Database& database);
// resource_titles_fts, filled from the resources present, and search_queries.
corvane_base::Result<void, StoreError> profile_step_15(corvane_sqlite::Database& database);
// The task status, assignee and origin columns (and the rest of the task columns of that release), set for
// the tasks present both in the columns and inside their JSON bodies.
corvane_base::Result<void, StoreError> profile_step_16(corvane_sqlite::Database& database);
// user_resources.due_time.
corvane_base::Result<void, StoreError> profile_step_17(corvane_sqlite::Database& database);
// task_lists, task_list_receipts, the task list and detail columns and their two indexes.
corvane_base::Result<void, StoreError> profile_step_18(corvane_sqlite::Database& database);
// The task deadline and duration columns and their index.
corvane_base::Result<void, StoreError> profile_step_19(corvane_sqlite::Database& database);
// downloads, download_preferences and the download capacity trigger.
corvane_base::Result<void, StoreError> profile_step_20(corvane_sqlite::Database& database);
// download_cleanup, seeded with the downloads whose staged file may still be on disk.
corvane_base::Result<void, StoreError> profile_step_21(corvane_sqlite::Database& database);
// user_resources and user_resource_receipts rebuilt to admit the kinds 'object' and 'media'.
corvane_base::Result<void, StoreError> profile_step_31(corvane_sqlite::Database& database);
// tiro_home_v1, tiro_home_receipts and their retention trigger.
corvane_base::Result<void, StoreError> profile_step_42(corvane_sqlite::Database& database);
// tiro_library_v1, tiro_library_receipts and their retention trigger.
corvane_base::Result<void, StoreError> profile_step_43(corvane_sqlite::Database& database);
// The stored home state from its version 1 to 2.
corvane_base::Result<void, StoreError> profile_step_44(corvane_sqlite::Database& database);
// The stored home state from version 2 to 3 and the library state from version 1 to 2.
corvane_base::Result<void, StoreError> profile_step_46(corvane_sqlite::Database& database);

}  // namespace corvane_store::migrations
