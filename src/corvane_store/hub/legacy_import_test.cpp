#include "corvane_store/hub/legacy_import.hpp"

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/hub/settings.hpp"

namespace corvane_store::hub::legacy_import {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTwoTabs =
    R"({"tabs":[{"url":"https://a.example/","title":"A"},{"url":"https://b.example/","title":"B"}],"active":1})";

// The single database of the older versions, built with its own schema.
void write_legacy_database(const fs::path& file, std::optional<std::string_view> session, int visits) {
  auto legacy = corvane_sqlite::Database::open(file, {});
  ASSERT_TRUE(legacy.has_value());
  ASSERT_TRUE(
      legacy
          ->exec("CREATE TABLE session (id INTEGER PRIMARY KEY, data TEXT NOT NULL);"
                 "CREATE TABLE history (id INTEGER PRIMARY KEY, url TEXT, title TEXT, visited_at INTEGER)")
          .has_value());
  if (session) {
    auto insert = legacy->prepare("INSERT INTO session(id, data) VALUES(1, ?1)");
    ASSERT_TRUE(insert.has_value() && insert->bind_text(1, *session).has_value() &&
                insert->run().has_value());
  }
  ASSERT_TRUE(legacy->exec("BEGIN").has_value());
  auto visit = legacy->prepare("INSERT INTO history(url, title, visited_at) VALUES(?1, ?2, ?3)");
  ASSERT_TRUE(visit.has_value());
  for (int i = 0; i < visits; ++i) {
    ASSERT_TRUE(visit->bind_text(1, "https://site" + std::to_string(i) + ".example/").has_value());
    ASSERT_TRUE(visit->bind_text(2, "Page " + std::to_string(i)).has_value());
    ASSERT_TRUE(visit->bind_int(3, 1'600'000'000 + i).has_value());
    ASSERT_TRUE(visit->run().has_value());
    visit->reset();
  }
  ASSERT_TRUE(legacy->exec("COMMIT").has_value());
}

struct LegacyImport : ::testing::Test {
  corvane_base::TempDir dir{"corvane-legacy-import"};
  fs::path legacy = dir / "default.sqlite";
  // The first profile's database, opened as the hub opens a profile's.
  std::map<corvane_core::ids::ProfileId, corvane_sqlite::Database> profiles;

  ImportServices services() {
    ImportServices result;
    result.profile_connection = [this](Hub& hub, const corvane_core::ids::ProfileId& profile)
        -> corvane_base::Result<corvane_sqlite::Database*, StoreError> {
      if (!profiles.contains(profile)) {
        profiles.emplace(profile, TRY(open_database(hub.folder() / profile_file_name(profile),
                                                    current_schema().profile, true)));
      }
      return &profiles.at(profile);
    };
    return result;
  }
  corvane_base::Result<void, StoreError> run_import(const ImportServices& with) {
    auto hub = Hub::open(dir.path(), current_schema());
    if (!hub) return std::unexpected(hub.error());
    auto imported = import_legacy_database(*hub, legacy, with);
    profiles.clear();
    return imported;
  }
  std::optional<std::string> meta_value(std::string_view sql) {
    auto meta = open_read_only(dir / kMetaFileName);
    if (!meta) return std::nullopt;
    auto row = meta->prepare(sql);
    if (!row || !row->step().value_or(false)) return std::nullopt;
    return std::string(row->column_text(0));
  }
  // The stored session's first profile's history: its row count and the oldest and newest visit times.
  std::vector<std::int64_t> history_shape() {
    auto session = meta_value("SELECT data FROM session_snapshot WHERE id = 1");
    if (!session) return {};
    auto state = corvane_core::session::read_json(*session);
    if (!state || state->profiles.empty()) return {};
    auto profile = open_read_only(dir / profile_file_name(state->profiles.front().id));
    if (!profile) return {};
    auto row = profile->prepare("SELECT count(*), min(visited_at), max(visited_at) FROM history");
    if (!row || !row->step().value_or(false)) return {};
    return {row->column_int(0), row->column_int(1), row->column_int(2)};
  }
};

TEST_F(LegacyImport, CarriesTheSessionAndTheNewestHistoryOverOnce) {
  write_legacy_database(legacy, kTwoTabs, 60'000);
  ASSERT_TRUE(run_import(services()).has_value());
  EXPECT_EQ(meta_value("SELECT value FROM settings WHERE key = 'internal.legacy_import_state'"), "complete");
  EXPECT_FALSE(fs::exists(legacy));
  // The 50,000 newest visits, inserted oldest first.
  EXPECT_EQ(history_shape(), (std::vector<std::int64_t>{50'000, 1'600'010'000, 1'600'059'999}));
  auto session =
      corvane_core::session::read_json(*meta_value("SELECT data FROM session_snapshot WHERE id = 1"));
  ASSERT_TRUE(session.has_value());
  ASSERT_EQ(session->items.size(), 2u);
  EXPECT_EQ(session->active_item, session->items[1].id);
}

TEST_F(LegacyImport, AFileWithoutItsSessionIsRefusedAndLeftAsItWas) {
  write_legacy_database(legacy, std::nullopt, 3);
  auto imported = run_import(services());
  ASSERT_FALSE(imported.has_value());
  EXPECT_EQ(to_string(imported.error()), "invalid legacy browser database");
  EXPECT_TRUE(fs::exists(legacy));
  EXPECT_EQ(meta_value("SELECT value FROM settings WHERE key = 'internal.legacy_import_state'"),
            std::nullopt);
  EXPECT_EQ(meta_value("SELECT data FROM session_snapshot"), std::nullopt);
}

// Kills the import in a child process right after `step`, then imports again: the resumed import writes no
// second session and copies the history exactly once.
TEST_F(LegacyImport, AnImportKilledAfterAnyStepResumesFromTheLegacyFile) {
  write_legacy_database(legacy, kTwoTabs, 30);
  const fs::path pristine = dir / "pristine.sqlite";
  fs::copy_file(legacy, pristine);
  for (const std::string_view step : {kStepStarted, kStepSession, kStepHistory, kStepComplete}) {
    SCOPED_TRACE(std::string(step));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path() != pristine) fs::remove_all(entry.path());
    }
    fs::copy_file(pristine, legacy);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto with = services();
      with.after_step = [step](std::string_view reached) {
        if (reached == step) ::raise(SIGKILL);
      };
      (void)run_import(with);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(meta_value("SELECT value FROM settings WHERE key = 'internal.legacy_import_state'"),
              step == kStepComplete ? "complete" : "started");
    const auto session_before = meta_value("SELECT data FROM session_snapshot WHERE id = 1");

    ASSERT_TRUE(run_import(services()).has_value());
    EXPECT_EQ(meta_value("SELECT value FROM settings WHERE key = 'internal.legacy_import_state'"),
              "complete");
    EXPECT_FALSE(fs::exists(legacy));
    if (session_before) {
      EXPECT_EQ(meta_value("SELECT data FROM session_snapshot WHERE id = 1"), session_before);
    }
    EXPECT_EQ(history_shape(), (std::vector<std::int64_t>{30, 1'600'000'000, 1'600'000'029}));
  }
}

}  // namespace
}  // namespace corvane_store::hub::legacy_import
