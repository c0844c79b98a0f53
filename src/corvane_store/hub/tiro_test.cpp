#include "corvane_store/hub/tiro.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::tiro {
namespace {

namespace core_tiro = corvane_core::tiro;
namespace core_library = corvane_core::tiro_library;

const std::string kReminders = R"({"prayer":true,"reading_minute":null,"name_minute":null,"sound":false})";

// A home document with the given members after "version", "revision" and "show".
std::string home(std::string_view rest) {
  return std::string(R"({"version":3,"revision":4,"show":true,)") + std::string(rest) + "}";
}
const std::string kRequiredHome =
    home(R"("auto_location":false,"reminders":{"prayer":true,"sound":false},"count":2,"undo":false)");

std::string library(std::string_view replace_key = "", std::string_view value = "") {
  const std::pair<std::string_view, std::string_view> members[] = {
      {"version", "2"},
      {"revision", "1"},
      {"position", "null"},
      {"bookmarks", "[]"},
      {"font_size", "28"},
      {"translation", "true"},
      {"goal", "10"},
      {"day", R"("")"},
      {"read", "[]"},
      {"completed", "[]"},
      {"learning_points", "false"},
      {"earned", "[]"},
      {"practice_day", R"("")"},
      {"prayers", "[]"},
  };
  std::string out = "{";
  for (const auto& [key, default_value] : members) {
    std::string_view text = default_value;
    if (key == replace_key) {
      if (value.empty()) continue;  // left out
      text = value;
    }
    if (out.size() > 1) out += ',';
    out += '"' + std::string(key) + "\":" + std::string(text);
  }
  return out + "}";
}

TEST(StoredTiroHome, DecodesWithOnlyTheRequiredKeys) {
  auto state = decode_tiro_state(kRequiredHome);
  ASSERT_TRUE(state.has_value()) << state.error().display();
  EXPECT_EQ(state->city, std::nullopt);
  EXPECT_EQ(state->located_at, std::nullopt);
  EXPECT_EQ(state->reminders.reading_minute, std::nullopt);
  EXPECT_EQ(state->reminders.name_minute, std::nullopt);
  EXPECT_TRUE(state->reminders.prayer);
  EXPECT_EQ(state->count, 2u);
}

TEST(StoredTiroHome, ReadsFloatsAndNulls) {
  auto located = decode_tiro_state(home(R"("auto_location":true,"located_at":1700000000,"reminders":)" +
                                        kReminders + R"(,"count":0,"undo":false)"));
  ASSERT_TRUE(located.has_value()) << located.error().display();
  EXPECT_EQ(located->located_at, 1'700'000'000.0);

  auto minute = decode_tiro_state(home(
      R"("auto_location":false,"located_at":null,"reminders":{"prayer":false,"reading_minute":1440,"sound":true},"count":0,"undo":false)"));
  ASSERT_TRUE(minute.has_value()) << minute.error().display();
  EXPECT_EQ(minute->located_at, std::nullopt);
  EXPECT_EQ(minute->reminders.reading_minute, 1440);  // the decoder has no minute limit of its own

  auto positional = decode_tiro_state(R"([3,1,false,null,false,null,[true,5,null,false],7,true])");
  ASSERT_TRUE(positional.has_value()) << positional.error().display();
  EXPECT_EQ(positional->city, std::nullopt);
  EXPECT_EQ(positional->reminders.reading_minute, 5);
  EXPECT_EQ(positional->count, 7u);
}

TEST(StoredTiroHome, RefusesWithTheReadersMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {home(R"("auto_location":false,"count":2,"undo":false)"), "missing field `reminders`"},
      {R"({"version":3,"revision":4,"auto_location":false,"reminders":{"prayer":true,"sound":false},"undo":false})",
       "missing field `show`"},
      {home(R"("auto_location":false,"reminders":{"prayer":true,"sound":false},"count":2)"),
       "missing field `undo`"},
      {home(R"("reminders":{"prayer":true,"sound":false},"count":2,"undo":false)"),
       "missing field `auto_location`"},
      {home(R"("auto_location":false,"reminders":{"prayer":true},"count":2,"undo":false)"),
       "missing field `sound`"},
      {R"({"Version":3})",
       "unknown field `Version`, expected one of `version`, `revision`, `show`, `city`, `auto_location`, "
       "`located_at`, `reminders`, `count`, `undo`"},
      {R"({"version":3,"version":3})", "duplicate field `version`"},
      {home(
           R"("auto_location":false,"reminders":{"prayer":true,"reading_minute":65536,"sound":false},"count":2,"undo":false)"),
       "invalid value: integer `65536`, expected u16"},
      {R"({"version":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"version":3.5})", "invalid type: floating point `3.5`, expected u32"},
      {R"("home")", "invalid type: string \"home\", expected struct TiroState"},
      {R"([3,1,false,null,false,null,[true,5,null,false],7])",
       "invalid length 8, expected struct TiroState with 9 elements"},
      {R"({"city":{"name":"Lahore"}})", "missing field `latitude`"},
      {R"({"city":{"name":"Lahore","zone":1}})",
       "unknown field `zone`, expected one of `name`, `latitude`, `longitude`, `timezone`, `method`, "
       "`hanafi`, "
       "`high_latitude`"},
      {kRequiredHome + " x", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto state = decode_tiro_state(c.text);
    ASSERT_FALSE(state.has_value()) << c.text;
    EXPECT_EQ(state.error().message(), c.message) << c.text;
  }
}

TEST(StoredTiroLibrary, DecodesTheWholeDocumentAndItsArrayForms) {
  auto state = decode_tiro_library_state(
      library("prayers", R"([{"prayer":"fajr","status":"prayed"},["isha","not_applicable"]])"));
  ASSERT_TRUE(state.has_value()) << state.error().display();
  ASSERT_EQ(state->prayers.size(), 2u);
  EXPECT_EQ(state->prayers[0], (core_library::PrayerCheckin{core_tiro::ReminderKind::Fajr,
                                                            core_library::PracticeStatus::Prayed}));
  EXPECT_EQ(state->prayers[1].status, core_library::PracticeStatus::NotApplicable);
  EXPECT_TRUE(state->completed.empty());
  EXPECT_TRUE(state->earned.empty());

  auto verses = decode_tiro_library_state(
      library("bookmarks", R"([[2,255],{"surah":0,"ayah":1},{"ayah":3,"surah":200}])"));
  ASSERT_TRUE(verses.has_value()) << verses.error().display();
  EXPECT_EQ(verses->bookmarks, (std::vector<core_library::VerseRef>{{2, 255}, {0, 1}, {200, 3}}));
}

TEST(StoredTiroLibrary, RefusesWithTheReadersMessage) {
  struct Case {
    std::string key;
    std::string value;  // empty: the key is left out
    std::string message;
  };
  const Case cases[] = {
      {"font_size", "300", "invalid value: integer `300`, expected u8"},
      {"bookmarks", "[[2]]", "invalid length 1, expected struct VerseRef with 2 elements"},
      {"completed", "[1,256]", "invalid value: integer `256`, expected u8"},
      {"prayers", R"([{"prayer":"Fajr","status":"prayed"}])",
       "unknown variant `Fajr`, expected one of `fajr`, `dhuhr`, `asr`, `maghrib`, `isha`, `reading`, "
       "`name`"},
      {"prayers", R"([{"prayer":"fajr","status":"done"}])",
       "unknown variant `done`, expected `prayed` or `not_applicable`"},
      {"prayers", R"([{"prayer":"fajr","status":"prayed","at":1}])",
       "unknown field `at`, expected `prayer` or `status`"},
      {"learning_points", "", "missing field `learning_points`"},
      {"earned", "", "missing field `earned`"},
      {"practice_day", "", "missing field `practice_day`"},
      {"prayers", "", "missing field `prayers`"},
      {"goal", "65536", "invalid value: integer `65536`, expected u16"},
  };
  for (const auto& c : cases) {
    auto state = decode_tiro_library_state(library(c.key, c.value));
    ASSERT_FALSE(state.has_value()) << c.key << " " << c.value;
    EXPECT_EQ(state.error().message(), c.message) << c.key << " " << c.value;
  }
  auto extra = decode_tiro_library_state(R"({"version":2,"theme":"dark"})");
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(
      extra.error().message(),
      "unknown field `theme`, expected one of `version`, `revision`, `position`, `bookmarks`, `font_size`, "
      "`translation`, `goal`, `day`, `read`, `completed`, `learning_points`, `earned`, `practice_day`, "
      "`prayers`");
}

TEST(StoredTiro, ReadsBackWhatTheCoreWrites) {
  core_tiro::TiroState state = core_tiro::initial_state();
  state.city = core_tiro::PrayerCity{"Lahore", 31.5, 74.3, "Asia/Karachi", "Karachi", true, "TwilightAngle"};
  state.located_at = 1.7e9;
  state.reminders.name_minute = 600;
  state.count = 12;
  auto home_back = decode_tiro_state(corvane_json::to_json(state));
  ASSERT_TRUE(home_back.has_value()) << home_back.error().display();
  EXPECT_EQ(*home_back, state);

  core_library::TiroLibraryState library_state = core_library::initial_state();
  library_state.position = core_library::VerseRef{2, 255};
  library_state.bookmarks = {{1, 1}, {2, 255}};
  library_state.day = "2026-01-02";
  library_state.read = {{2, 255}};
  library_state.earned = {1};
  library_state.completed = {1};
  library_state.practice_day = "2026-01-02";
  library_state.prayers = {{core_tiro::ReminderKind::Asr, core_library::PracticeStatus::Prayed}};
  auto library_back = decode_tiro_library_state(corvane_json::to_json(library_state));
  ASSERT_TRUE(library_back.has_value()) << library_back.error().display();
  EXPECT_EQ(*library_back, library_state);
}

// A profile database on the store's real schema, where the two tiro tables live.
class StoredTiroDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(schema_test_support::open_profile_file(dir_ / "profile.sqlite"));
    schema_test_support::build_to(*db_, migrations::profile_family(), migrations::kProfileVersion);
  }
  void store(std::string_view table, std::string_view state) {
    auto insert =
        db_->prepare("INSERT OR REPLACE INTO " + std::string(table) + " (id, state) VALUES (1, ?1)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, state));
    ASSERT_TRUE(insert->run());
  }

  corvane_base::TempDir dir_{"stored-tiro"};
  std::optional<corvane_sqlite::Database> db_;
};

TEST_F(StoredTiroDatabaseTest, WithoutARowReadsTheInitialDocuments) {
  EXPECT_EQ(read_tiro_state(*db_), core_tiro::initial_state());
  EXPECT_EQ(read_tiro_library_state(*db_), core_library::initial_state());
}

TEST_F(StoredTiroDatabaseTest, ReadsTheStoredDocumentsAndRefusesBrokenOnes) {
  core_tiro::TiroState state = core_tiro::initial_state();
  state.count = 33;
  state.revision = 5;
  store("tiro_home_v1", corvane_json::to_json(state));
  EXPECT_EQ(read_tiro_state(*db_), state);

  struct Case {
    std::string_view table;
    std::string state;
    std::string_view message;
  };
  const Case cases[] = {
      {"tiro_home_v1", R"({"version":3})", kInvalidTiroHome},
      // Decodes, but version 2 is not the home's version.
      {"tiro_home_v1",
       R"({"version":2,"revision":0,"show":true,"auto_location":false,)"
       R"("reminders":{"prayer":false,"sound":false},"count":0,"undo":false})",
       kInvalidTiroHome},
      // Decodes, but a reading minute of 1440 is past the last minute of the day.
      {"tiro_home_v1",
       R"({"version":3,"revision":0,"show":true,"auto_location":false,)"
       R"("reminders":{"prayer":false,"reading_minute":1440,"sound":false},"count":0,"undo":false})",
       kInvalidTiroHome},
      {"tiro_library_v1", library("version", R"("two")"), kInvalidTiroLibrary},
      {"tiro_library_v1", library("prayers", ""), kInvalidTiroLibrary},
      // Decodes, but surah 200 does not exist.
      {"tiro_library_v1", library("position", R"({"surah":200,"ayah":1})"), kInvalidTiroLibrary},
  };
  for (const auto& c : cases) {
    store(c.table, c.state);
    std::optional<StoreError> error;
    if (c.table == "tiro_home_v1") {
      auto result = read_tiro_state(*db_);
      if (!result) error = result.error();
    } else {
      auto result = read_tiro_library_state(*db_);
      if (!result) error = result.error();
    }
    ASSERT_TRUE(error.has_value()) << c.state;
    EXPECT_EQ(to_string(*error), c.message) << c.state;
  }
}

TEST_F(StoredTiroDatabaseTest, PassesSqliteFailuresUp) {
  ASSERT_TRUE(db_->exec("DROP TABLE tiro_home_v1"));
  auto result = read_tiro_state(*db_);
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().sqlite(), nullptr);
}

// --- The front end's calls ---------------------------------------------------------------------------

using schema_test_support::query_int;

// A request id of the accepted form for a number.
std::string request_id(unsigned number) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", number, number);
  return text;
}

core_tiro::TiroCall home_change(unsigned id, core_tiro::TiroChange change) {
  return core_tiro::TiroCall{core_tiro::TiroCall::Change{request_id(id), std::move(change)}};
}
const core_tiro::TiroChange kIncrement{core_tiro::TiroChange::Increment{}};
core_tiro::TiroChange reset(std::uint32_t revision) {
  return {core_tiro::TiroChange::Reset{revision}};
}

// A profile database of the store's real schema in a temporary folder.
class TiroTables : public ::testing::Test {
 protected:
  TiroTables() : db_(schema_test_support::open_profile_file(dir_ / "profile.sqlite")) {
    schema_test_support::build_to(db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  std::int64_t rows(std::string_view table) {
    return query_int(db_, "SELECT count(*) FROM " + std::string(table));
  }
  std::string home_text() { return schema_test_support::query_text(db_, "SELECT state FROM tiro_home_v1"); }

  corvane_base::TempDir dir_{"tiro-tables"};
  corvane_sqlite::Database db_;
};

TEST_F(TiroTables, ALoadOfAFreshProfileAnswersTheInitialStateAndWritesNothing) {
  EXPECT_EQ(apply_tiro_call(db_, {core_tiro::TiroCall::Read{}}).value(), core_tiro::initial_state());
  EXPECT_EQ(apply_tiro_library_call(db_, {core_library::TiroLibraryCall::Read{}}).value(),
            core_library::initial_state());
  for (auto table : {"tiro_home_v1", "tiro_home_receipts", "tiro_library_v1", "tiro_library_receipts"}) {
    EXPECT_EQ(rows(table), 0) << table;
  }
}

TEST_F(TiroTables, ARepeatedRequestIsAppliedOnce) {
  auto first = apply_tiro_call(db_, home_change(1, kIncrement));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->revision, 1u);
  EXPECT_EQ(first->count, 1u);
  const std::string stored = home_text();

  // Sent again: the current state, nothing written.
  auto again = apply_tiro_call(db_, home_change(1, kIncrement));
  EXPECT_EQ(again.value(), first.value());
  EXPECT_EQ(home_text(), stored);
  EXPECT_EQ(rows("tiro_home_receipts"), 1);

  // The same id with another change.
  EXPECT_EQ(apply_tiro_call(db_, home_change(1, reset(1))), std::unexpected(core_tiro::TiroError::Conflict));
  EXPECT_EQ(home_text(), stored);

  // A later change; a repeat of the first then answers the later state.
  auto second = apply_tiro_call(db_, home_change(2, reset(1)));
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->revision, 2u);
  EXPECT_EQ(second->count, 0u);
  EXPECT_EQ(apply_tiro_call(db_, home_change(1, kIncrement)).value(), second.value());
  EXPECT_EQ(rows("tiro_home_receipts"), 2);
  EXPECT_EQ(query_int(db_, "SELECT revision FROM tiro_home_receipts WHERE id = '" + request_id(2) + "'"), 2);

  // A change made against an older revision.
  EXPECT_EQ(apply_tiro_call(db_, home_change(3, reset(1))), std::unexpected(core_tiro::TiroError::Conflict));
  EXPECT_EQ(rows("tiro_home_receipts"), 2);
  EXPECT_EQ(apply_tiro_call(db_, {core_tiro::TiroCall::Read{}}).value(), second.value());
}

TEST_F(TiroTables, ReceiptsKeepTheNewest128Revisions) {
  for (unsigned i = 1; i <= 129; ++i)
    ASSERT_TRUE(apply_tiro_call(db_, home_change(i, kIncrement)).has_value());
  EXPECT_EQ(rows("tiro_home_receipts"), 128);
  EXPECT_EQ(query_int(db_, "SELECT min(revision) FROM tiro_home_receipts"), 2);
  EXPECT_EQ(query_int(db_, "SELECT max(revision) FROM tiro_home_receipts"), 129);
  // The first request's receipt is gone: sent again it is a new change, applied against the current state.
  auto late = apply_tiro_call(db_, home_change(1, kIncrement));
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->revision, 130u);
}

TEST_F(TiroTables, AStoredStateThatDoesNotReadIsRefusedAndKept) {
  ASSERT_TRUE(db_.exec("INSERT INTO tiro_home_v1(id, state) VALUES (1, '{\"version\":3')").has_value());
  EXPECT_EQ(apply_tiro_call(db_, {core_tiro::TiroCall::Read{}}),
            std::unexpected(core_tiro::TiroError::Invalid));
  EXPECT_EQ(apply_tiro_call(db_, home_change(1, kIncrement)), std::unexpected(core_tiro::TiroError::Invalid));
  EXPECT_EQ(home_text(), "{\"version\":3");
  EXPECT_EQ(rows("tiro_home_receipts"), 0);

  // A state that reads but breaks the rules (a version of the past) is refused the same way.
  auto stale = core_tiro::initial_state();
  stale.version = 2;
  auto update = db_.prepare("UPDATE tiro_home_v1 SET state = ?1");
  ASSERT_TRUE(update.has_value());
  ASSERT_TRUE(update->bind_text(1, corvane_json::to_json(stale)).has_value());
  ASSERT_TRUE(update->run().has_value());
  EXPECT_EQ(apply_tiro_call(db_, {core_tiro::TiroCall::Read{}}),
            std::unexpected(core_tiro::TiroError::Invalid));
}

TEST_F(TiroTables, TheLibraryKeepsItsOwnStateAndReceipts) {
  const core_library::TiroLibraryCall change{core_library::TiroLibraryCall::Change{
      request_id(1), {core_library::TiroLibraryChange::LearningPoints{0, true}}}};
  auto applied = apply_tiro_library_call(db_, change);
  ASSERT_TRUE(applied.has_value());
  EXPECT_TRUE(applied->learning_points);
  EXPECT_EQ(applied->revision, 1u);
  EXPECT_EQ(apply_tiro_library_call(db_, change).value(), applied.value());
  EXPECT_EQ(apply_tiro_library_call(db_, {core_library::TiroLibraryCall::Read{}}).value(), applied.value());
  EXPECT_EQ(rows("tiro_library_receipts"), 1);
  EXPECT_EQ(rows("tiro_home_receipts"), 0);
}

}  // namespace
}  // namespace corvane_store::hub::tiro
