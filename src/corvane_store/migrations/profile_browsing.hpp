#pragma once
// The profile database's browsing tables: spaces and their item tree, focus, history with its full-text
// index and byte counter, settings, favicons, user scripts, page permissions, blocker statistics,
// bookmarks, time tracking, chats, per-site lists and the image-visibility state. Each function is one step
// of the profile family (profile_family.cpp), run by the runner inside the step's transaction; the number
// is the user_version the database has once the step is committed.

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

// spaces, items, focus, history with history_fts and the triggers that keep it in step, settings.
corvane_base::Result<void, StoreError> profile_step_1(corvane_sqlite::Database& database);
// favicons: one icon per origin.
corvane_base::Result<void, StoreError> profile_step_2(corvane_sqlite::Database& database);
// items.zoom.
corvane_base::Result<void, StoreError> profile_step_3(corvane_sqlite::Database& database);
// Keeps the newest 50,000 history rows and the newest 512 favicons.
corvane_base::Result<void, StoreError> profile_step_4(corvane_sqlite::Database& database);
// Deletes history rows, favicons and settings beyond the byte limits the browser writes within.
corvane_base::Result<void, StoreError> profile_step_5(corvane_sqlite::Database& database);
// history_usage: the byte count of every history URL and title, seeded and kept by triggers.
corvane_base::Result<void, StoreError> profile_step_6(corvane_sqlite::Database& database);
// userscript_catalog with its row, userscripts.
corvane_base::Result<void, StoreError> profile_step_7(corvane_sqlite::Database& database);
// page_permission_catalog with its row, page_permission_grants.
corvane_base::Result<void, StoreError> profile_step_8(corvane_sqlite::Database& database);
// blocker_statistics.
corvane_base::Result<void, StoreError> profile_step_24(corvane_sqlite::Database& database);
// bookmarks and their two indexes.
corvane_base::Result<void, StoreError> profile_step_33(corvane_sqlite::Database& database);
// time_spent.
corvane_base::Result<void, StoreError> profile_step_34(corvane_sqlite::Database& database);
// time_batch_receipts, keeping the newest 128.
corvane_base::Result<void, StoreError> profile_step_35(corvane_sqlite::Database& database);
// chats and idx_chats_updated.
corvane_base::Result<void, StoreError> profile_step_36(corvane_sqlite::Database& database);
// page_favicons.
corvane_base::Result<void, StoreError> profile_step_37(corvane_sqlite::Database& database);
// site_zoom.
corvane_base::Result<void, StoreError> profile_step_38(corvane_sqlite::Database& database);
// popup_sites.
corvane_base::Result<void, StoreError> profile_step_39(corvane_sqlite::Database& database);
// download_sites.
corvane_base::Result<void, StoreError> profile_step_40(corvane_sqlite::Database& database);
// app_link_sites.
corvane_base::Result<void, StoreError> profile_step_41(corvane_sqlite::Database& database);
// image_visibility_v1 and image_visibility_receipts, keeping the newest 128 by revision.
corvane_base::Result<void, StoreError> profile_step_45(corvane_sqlite::Database& database);

}  // namespace corvane_store::migrations
