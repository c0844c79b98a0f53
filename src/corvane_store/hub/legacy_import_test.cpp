#include "corvane_store/hub/legacy_import.hpp"

#include <csignal>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_base/completion.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/actor/store.hpp"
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

  std::optional<std::string> meta_value(std::string_view sql) {
    auto meta = open_read_only(dir / kMetaFileName);
    if (!meta) return std::nullopt;
    auto row = meta->prepare(sql);
    if (!row || !row->step().value_or(false)) return std::nullopt;
    return std::string(row->column_text(0));
  }
  std::optional<std::string> import_state() {
    return meta_value("SELECT value FROM settings WHERE key = 'internal.legacy_import_state'");
  }
  // Opens the store on the folder (which imports or resumes) and reads back, through the store thread, the
  // stored session's first profile's history: its row count and the oldest and newest visit times.
  std::vector<std::int64_t> open_store_and_read_history() {
    auto store = actor::SqliteStore::open(actor::StoreConfig{dir.path(), current_schema()});
    EXPECT_TRUE(store.has_value()) << to_string(store.error());
    if (!store) return {};
    auto session = meta_value("SELECT data FROM session_snapshot WHERE id = 1");
    auto state = corvane_core::session::read_json(session.value_or(""));
    if (!state || state->profiles.empty()) return {};
    auto [completion, reply] = corvane_base::make_reply<std::vector<std::int64_t>>();
    const auto profile = state->profiles.front().id;
    EXPECT_TRUE(
        (*store)->post_task(actor::HubTask{[profile, completion = std::move(completion)](Hub& hub) mutable {
          std::vector<std::int64_t> shape;
          if (auto database = hub.connection_for(profile)) {
            auto row = (*database)->prepare("SELECT count(*), min(visited_at), max(visited_at) FROM history");
            if (row && row->step().value_or(false))
              shape = {row->column_int(0), row->column_int(1), row->column_int(2)};
          }
          std::move(completion).finish(std::move(shape));
        }}));
    auto shape = reply.wait_for(std::chrono::seconds(10));
    return shape ? *shape : std::vector<std::int64_t>{};
  }
};

TEST_F(LegacyImport, TheFirstStartCarriesTheSessionAndTheNewestHistoryOverOnce) {
  write_legacy_database(legacy, kTwoTabs, 60'000);
  // The 50,000 newest visits, inserted oldest first.
  EXPECT_EQ(open_store_and_read_history(), (std::vector<std::int64_t>{50'000, 1'600'010'000, 1'600'059'999}));
  EXPECT_EQ(import_state(), "complete");
  EXPECT_FALSE(fs::exists(legacy));
  auto session =
      corvane_core::session::read_json(*meta_value("SELECT data FROM session_snapshot WHERE id = 1"));
  ASSERT_TRUE(session.has_value());
  ASSERT_EQ(session->items.size(), 2u);
  EXPECT_EQ(session->active_item, session->items[1].id);
}

TEST_F(LegacyImport, AFileWithoutItsSessionFailsTheStartAndIsLeftAsItWas) {
  write_legacy_database(legacy, std::nullopt, 3);
  auto hub = Hub::open(dir.path(), current_schema());
  ASSERT_FALSE(hub.has_value());
  EXPECT_EQ(to_string(hub.error()), "invalid legacy browser database");
  EXPECT_TRUE(fs::exists(legacy));
  EXPECT_EQ(import_state(), std::nullopt);
  EXPECT_EQ(meta_value("SELECT data FROM session_snapshot"), std::nullopt);
}

// Kills the import in a child process right after `step`, then starts the store on the folder: the resumed
// import writes no second session and copies the history exactly once.
TEST_F(LegacyImport, AnImportKilledAfterAnyStepIsResumedByTheNextStart) {
  const fs::path pristine = dir / "pristine.sqlite";
  write_legacy_database(pristine, kTwoTabs, 30);
  for (const std::string_view step : {kStepStarted, kStepSession, kStepHistory, kStepComplete}) {
    SCOPED_TRACE(std::string(step));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path() != pristine) fs::remove_all(entry.path());
    }
    // The child imports a copy under a name the hub's own start does not look for.
    const fs::path copy = dir / "copy.sqlite";
    fs::copy_file(pristine, copy);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto hub = Hub::open(dir.path(), current_schema());
      if (!hub) ::_exit(2);
      auto services = store_import_services();
      services.after_step = [step](std::string_view reached) {
        if (reached == step) ::raise(SIGKILL);
      };
      (void)import_legacy_database(*hub, copy, services);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(import_state(), step == kStepComplete ? "complete" : "started");
    const auto session_before = meta_value("SELECT data FROM session_snapshot WHERE id = 1");
    fs::rename(copy, legacy);

    EXPECT_EQ(open_store_and_read_history(), (std::vector<std::int64_t>{30, 1'600'000'000, 1'600'000'029}));
    EXPECT_EQ(import_state(), "complete");
    EXPECT_FALSE(fs::exists(legacy));
    if (session_before) {
      EXPECT_EQ(meta_value("SELECT data FROM session_snapshot WHERE id = 1"), session_before);
    }
  }
}

}  // namespace
}  // namespace corvane_store::hub::legacy_import
