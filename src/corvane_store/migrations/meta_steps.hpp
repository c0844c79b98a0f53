#pragma once
// The steps of the meta database ("meta.sqlite"), one function per version, each run by the runner inside
// the transaction it opened. meta_family() lists them in order.
//
// meta_profiles.cpp: the profile registry, settings, session, deletion journal, blocker, focus and avatar
// tables. meta_agent.cpp: the agent's audit and work journal tables. meta_native.cpp: the extension
// native-ownership journal that lived from version 11 to 20.

#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::migrations {

using StepResult = corvane_base::Result<void, StoreError>;

// A step that runs one fixed batch of SQL.
inline StepResult run_meta_batch(corvane_sqlite::Database& database, std::string_view sql) {
  TRY(database.exec(sql));
  return {};
}

StepResult meta_step_1(corvane_sqlite::Database& database);
StepResult meta_step_2(corvane_sqlite::Database& database);
StepResult meta_step_3(corvane_sqlite::Database& database);
StepResult meta_step_4(corvane_sqlite::Database& database);
StepResult meta_step_5(corvane_sqlite::Database& database);
StepResult meta_step_6(corvane_sqlite::Database& database);
StepResult meta_step_7(corvane_sqlite::Database& database);
StepResult meta_step_8(corvane_sqlite::Database& database);
StepResult meta_step_9(corvane_sqlite::Database& database);
StepResult meta_step_10(corvane_sqlite::Database& database);
StepResult meta_step_11(corvane_sqlite::Database& database);
StepResult meta_step_12(corvane_sqlite::Database& database);
StepResult meta_step_13(corvane_sqlite::Database& database);
StepResult meta_step_14(corvane_sqlite::Database& database);
StepResult meta_step_15(corvane_sqlite::Database& database);
StepResult meta_step_16(corvane_sqlite::Database& database);
StepResult meta_step_17(corvane_sqlite::Database& database);
StepResult meta_step_18(corvane_sqlite::Database& database);
StepResult meta_step_19(corvane_sqlite::Database& database);
StepResult meta_step_20(corvane_sqlite::Database& database);
StepResult meta_step_21(corvane_sqlite::Database& database);
StepResult meta_step_22(corvane_sqlite::Database& database);
StepResult meta_step_23(corvane_sqlite::Database& database);
StepResult meta_step_24(corvane_sqlite::Database& database);
StepResult meta_step_25(corvane_sqlite::Database& database);
StepResult meta_step_26(corvane_sqlite::Database& database);
StepResult meta_step_27(corvane_sqlite::Database& database);
StepResult meta_step_28(corvane_sqlite::Database& database);

}  // namespace corvane_store::migrations
