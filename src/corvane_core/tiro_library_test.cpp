#include "corvane_core/tiro_library.hpp"

#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::tiro_library {
namespace {

using tiro::ReminderKind;
using tiro::TiroError;
using C = TiroLibraryChange;

constexpr std::string_view kRequestId = "0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b";

std::vector<std::string_view> described_fields(const corvane_json::DescriptionCollection& collection,
                                               std::string_view key) {
  std::vector<std::string_view> names;
  const corvane_json::NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return names;
  for (const auto& field : std::get<corvane_json::RecordShape>(description->body->value).fields) {
    names.push_back(field.name);
  }
  return names;
}

std::vector<std::string_view> described_variants(const corvane_json::DescriptionCollection& collection,
                                                 std::string_view key) {
  std::vector<std::string_view> names;
  const corvane_json::NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return names;
  for (const auto& variant : std::get<corvane_json::UnionShape>(description->body->value).variants) {
    names.push_back(variant.name);
  }
  return names;
}

std::optional<std::string> described_tag(const corvane_json::DescriptionCollection& collection,
                                         std::string_view key) {
  const corvane_json::NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return std::nullopt;
  const auto* shape = std::get_if<corvane_json::UnionShape>(&description->body->value);
  if (shape == nullptr) return std::nullopt;
  const auto found = shape->attributes.find(corvane_json::attr::kTag);
  if (found == shape->attributes.end()) return std::nullopt;
  return std::get<std::string>(found->second);
}

std::string_view described_module(const corvane_json::DescriptionCollection& collection,
                                  std::string_view key) {
  const corvane_json::NamedDescription* description = collection.find(key);
  return description == nullptr ? std::string_view("(not described)") : description->module_path;
}

// The first `n` verses in reading order, over as many surahs as they take.
std::vector<VerseRef> first_verses(std::size_t n) {
  std::vector<VerseRef> verses;
  for (std::uint8_t surah = 1; verses.size() < n; ++surah) {
    for (std::uint16_t ayah = 1; ayah <= kVerseCounts[surah - 1U] && verses.size() < n; ++ayah) {
      verses.push_back({surah, ayah});
    }
  }
  return verses;
}

TEST(Verses, CountsAndReferences) {
  EXPECT_EQ(std::accumulate(kVerseCounts.begin(), kVerseCounts.end(), 0U), 6236U);
  const std::pair<std::size_t, std::uint16_t> known[] = {{1, 7},    {2, 286}, {3, 200}, {9, 129},
                                                         {26, 227}, {113, 5}, {114, 6}};
  for (const auto& [surah, count] : known) EXPECT_EQ(kVerseCounts[surah - 1], count) << surah;

  struct Case {
    VerseRef verse;
    bool valid;
  };
  const Case cases[] = {
      {{1, 7}, true},    {{114, 6}, true}, {{2, 286}, true},  {{1, 8}, false},   {{0, 1}, false},
      {{115, 1}, false}, {{2, 0}, false},  {{2, 287}, false}, {{255, 1}, false}, {{114, 7}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid(c.verse), c.valid) << corvane_json::to_json(c.verse);
}

TEST(Days, GregorianDatesInTheirOneForm) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"2024-02-29", true},   {"2000-02-29", true},   {"2023-02-29", false},
      {"1900-02-29", false},  {"2023-02-28", true},   {"0001-01-01", true},
      {"9999-12-31", true},   {"0000-01-01", false},  {"2024-13-01", false},
      {"2024-00-10", false},  {"2024-04-31", false},  {"2024-04-30", true},
      {"2024-01-00", false},  {"2024-1-05", false},   {"2024-01-5", false},
      {"2024-01-05 ", false}, {" 2024-01-05", false}, {"2024/01/05", false},
      {"+024-01-05", false},  {"2024-0a-05", false},  {"", false},
      {"20240105", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_day(c.text), c.valid) << c.text;
}

TEST(LibraryStateRules, InitialStateAndEachInvariant) {
  EXPECT_TRUE(valid(initial_state()));
  struct Case {
    const char* what;
    std::function<void(TiroLibraryState&)> edit;
    bool valid;
  };
  const Case cases[] = {
      {"version 1", [](TiroLibraryState& s) { s.version = 1; }, false},
      {"25 chapters earned and completed",
       [](TiroLibraryState& s) {
         for (std::uint8_t c = 25; c >= 1; --c) s.earned.push_back(c), s.completed.push_back(c);
       },
       true},
      {"chapter 0 earned", [](TiroLibraryState& s) { s.earned = {0}; }, false},
      {"chapter 26 earned", [](TiroLibraryState& s) { s.earned = {26}; }, false},
      {"a chapter earned twice",
       [](TiroLibraryState& s) {
         s.earned = {3, 3};
       },
       false},
      {"completed but not earned", [](TiroLibraryState& s) { s.earned = {1}, s.completed = {2}; }, false},
      {"completed twice",
       [](TiroLibraryState& s) {
         s.earned = {2}, s.completed = {2, 2};
       },
       false},
      {"earned but not completed", [](TiroLibraryState& s) { s.earned = {2}; }, true},
      {"practice day without prayers", [](TiroLibraryState& s) { s.practice_day = "2024-05-01"; }, true},
      {"prayers without a practice day",
       [](TiroLibraryState& s) {
         s.prayers = {{ReminderKind::Fajr, PracticeStatus::Prayed}};
       },
       false},
      {"a practice day that is no day", [](TiroLibraryState& s) { s.practice_day = "2024-05-32"; }, false},
      {"five prayers",
       [](TiroLibraryState& s) {
         s.practice_day = "2024-05-01";
         for (ReminderKind k : {ReminderKind::Isha, ReminderKind::Fajr, ReminderKind::Asr,
                                ReminderKind::Dhuhr, ReminderKind::Maghrib})
           s.prayers.push_back({k, PracticeStatus::NotApplicable});
       },
       true},
      {"a prayer twice",
       [](TiroLibraryState& s) {
         s.practice_day = "2024-05-01";
         s.prayers = {{ReminderKind::Asr, PracticeStatus::Prayed},
                      {ReminderKind::Asr, PracticeStatus::Prayed}};
       },
       false},
      {"a reading check-in",
       [](TiroLibraryState& s) {
         s.practice_day = "2024-05-01";
         s.prayers = {{ReminderKind::Reading, PracticeStatus::Prayed}};
       },
       false},
      {"position (114, 6)",
       [](TiroLibraryState& s) {
         s.position = VerseRef{114, 6};
       },
       true},
      {"position (1, 8)",
       [](TiroLibraryState& s) {
         s.position = VerseRef{1, 8};
       },
       false},
      {"256 bookmarks", [](TiroLibraryState& s) { s.bookmarks = first_verses(256); }, true},
      {"257 bookmarks", [](TiroLibraryState& s) { s.bookmarks = first_verses(257); }, false},
      {"a bookmark twice",
       [](TiroLibraryState& s) {
         s.bookmarks = {{2, 255}, {1, 1}, {2, 255}};
       },
       false},
      {"an invalid bookmark",
       [](TiroLibraryState& s) {
         s.bookmarks = {{0, 1}};
       },
       false},
      {"font size 20, goal 1000", [](TiroLibraryState& s) { s.font_size = 20, s.goal = 1000; }, true},
      {"font size 48", [](TiroLibraryState& s) { s.font_size = 48; }, true},
      {"font size 19", [](TiroLibraryState& s) { s.font_size = 19; }, false},
      {"font size 49", [](TiroLibraryState& s) { s.font_size = 49; }, false},
      {"goal 1001", [](TiroLibraryState& s) { s.goal = 1001; }, false},
      {"1000 read on a day", [](TiroLibraryState& s) { s.day = "2024-05-01", s.read = first_verses(1000); },
       true},
      {"1001 read on a day", [](TiroLibraryState& s) { s.day = "2024-05-01", s.read = first_verses(1001); },
       false},
      {"a verse read twice",
       [](TiroLibraryState& s) {
         s.day = "2024-05-01", s.read = {{1, 1}, {1, 1}};
       },
       false},
      {"read without a day",
       [](TiroLibraryState& s) {
         s.read = {{1, 1}};
       },
       false},
      {"a day with nothing read", [](TiroLibraryState& s) { s.day = "2024-05-01"; }, true},
      {"a day that is no day", [](TiroLibraryState& s) { s.day = "2024-5-01"; }, false},
  };
  for (const Case& c : cases) {
    TiroLibraryState state = initial_state();
    c.edit(state);
    EXPECT_EQ(valid(state), c.valid) << c.what;
  }
}

TEST(LibraryCallRules, ChangesCheckTheirOwnFieldsAndCallsTheRequestId) {
  struct Case {
    TiroLibraryChange change;
    bool valid;
  };
  const Case cases[] = {
      {C{C::LearningPoints{0, true}}, true},
      {C{C::Prayer{0, "2024-05-01", ReminderKind::Isha, std::nullopt}}, true},
      {C{C::Prayer{0, "2024-05-01", ReminderKind::Reading, PracticeStatus::Prayed}}, false},
      {C{C::Prayer{0, "2024-05-01", ReminderKind::Name, std::nullopt}}, false},
      {C{C::Prayer{0, "2023-02-29", ReminderKind::Fajr, PracticeStatus::Prayed}}, false},
      {C{C::Position{0, {114, 6}}}, true},
      {C{C::Position{0, {1, 8}}}, false},
      {C{C::Bookmark{0, {2, 0}, false}}, false},
      {C{C::Bookmark{0, {2, 1}, false}}, true},
      {C{C::Reader{0, 20, false, 1000}}, true},
      {C{C::Reader{0, 48, true, 0}}, true},
      {C{C::Reader{0, 19, true, 0}}, false},
      {C{C::Reader{0, 49, true, 0}}, false},
      {C{C::Reader{0, 28, true, 1001}}, false},
      {C{C::MarkRead{0, {3, 200}, "2024-05-01"}}, true},
      {C{C::MarkRead{0, {3, 201}, "2024-05-01"}}, false},
      {C{C::MarkRead{0, {3, 200}, ""}}, false},
      {C{C::Complete{0, 1, true}}, true},
      {C{C::Complete{0, 25, false}}, true},
      {C{C::Complete{0, 0, true}}, false},
      {C{C::Complete{0, 26, true}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid(c.change), c.valid) << corvane_json::to_json(c.change);
    EXPECT_EQ(valid(TiroLibraryCall{TiroLibraryCall::Change{std::string(kRequestId), c.change}}), c.valid);
  }
  EXPECT_FALSE(valid(TiroLibraryCall{
      TiroLibraryCall::Change{"0F8E2C1A-3B4D-4E5F-9A6B-7C8D9E0F1A2B", C{C::LearningPoints{0, true}}}}));
  EXPECT_TRUE(valid(TiroLibraryCall{TiroLibraryCall::Read{}}));
}

// One step of a sequence: the change, the expected failure (none when it applies) and, when it applies, what
// it does to the state besides raising the revision.
struct Step {
  TiroLibraryChange change;
  std::optional<TiroError> error;
  std::function<void(TiroLibraryState&)> effect = [](TiroLibraryState&) {};
};

void run_steps(TiroLibraryState state, const std::vector<Step>& steps) {
  TiroLibraryState expected = state;
  // A valid state stays valid; a broken one is refused and stays as it was.
  const bool was_valid = valid(state);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const auto outcome = apply(state, step.change);
    if (step.error) {
      ASSERT_FALSE(outcome.has_value()) << "step " << i;
      EXPECT_EQ(outcome.error(), *step.error) << "step " << i;
    } else {
      ASSERT_TRUE(outcome.has_value()) << "step " << i << ": " << to_string(outcome.error());
      ++expected.revision;
      step.effect(expected);
    }
    EXPECT_EQ(state, expected) << "step " << i << ": " << corvane_json::to_json(state);
    EXPECT_EQ(valid(state), was_valid) << "step " << i;
  }
}

TEST(LibraryApply, ReaderBookmarksAndTheReadingDay) {
  run_steps(initial_state(),
            {
                {C{C::Position{0, {18, 10}}}, std::nullopt,
                 [](auto& s) {
                   s.position = VerseRef{18, 10};
                 }},
                {C{C::Position{0, {18, 11}}}, TiroError::Conflict},
                {C{C::Position{1, {1, 8}}}, TiroError::Invalid},
                {C{C::Bookmark{1, {2, 255}, true}}, std::nullopt,
                 [](auto& s) {
                   s.bookmarks = {{2, 255}};
                 }},
                {C{C::Bookmark{2, {1, 1}, true}}, std::nullopt,
                 [](auto& s) {
                   s.bookmarks.push_back({1, 1});
                 }},
                // Saving a saved verse and removing one never saved change only the revision.
                {C{C::Bookmark{3, {2, 255}, true}}, std::nullopt},
                {C{C::Bookmark{4, {36, 1}, false}}, std::nullopt},
                {C{C::Bookmark{5, {2, 255}, false}}, std::nullopt,
                 [](auto& s) {
                   s.bookmarks = {{1, 1}};
                 }},
                {C{C::Reader{6, 19, true, 5}}, TiroError::Invalid},
                {C{C::Reader{6, 48, false, 1000}}, std::nullopt,
                 [](auto& s) { s.font_size = 48, s.translation = false, s.goal = 1000; }},
                {C{C::MarkRead{7, {67, 1}, "2024-05-01"}}, std::nullopt,
                 [](auto& s) {
                   s.day = "2024-05-01", s.read = {{67, 1}}, s.position = VerseRef{67, 1};
                 }},
                {C{C::MarkRead{8, {67, 2}, "2024-05-01"}}, std::nullopt,
                 [](auto& s) {
                   s.read.push_back({67, 2}), s.position = VerseRef{67, 2};
                 }},
                // A verse read again that day is not recorded twice, but the position still moves to it.
                {C{C::MarkRead{9, {67, 1}, "2024-05-01"}}, std::nullopt,
                 [](auto& s) {
                   s.position = VerseRef{67, 1};
                 }},
                // The first verse of a new day starts a new list, also for an earlier day.
                {C{C::MarkRead{10, {67, 3}, "2024-04-30"}}, std::nullopt,
                 [](auto& s) {
                   s.day = "2024-04-30", s.read = {{67, 3}}, s.position = VerseRef{67, 3};
                 }},
                {C{C::MarkRead{11, {67, 3}, "2024-02-30"}}, TiroError::Invalid},
            });
}

TEST(LibraryApply, PrayerCheckinsAndTheCourse) {
  using K = ReminderKind;
  using S = PracticeStatus;
  run_steps(
      initial_state(),
      {
          // Removing a check-in that does not exist only starts the day.
          {C{C::Prayer{0, "2024-05-01", K::Fajr, std::nullopt}}, std::nullopt,
           [](auto& s) { s.practice_day = "2024-05-01"; }},
          {C{C::Prayer{1, "2024-05-01", K::Fajr, S::Prayed}}, std::nullopt,
           [](auto& s) {
             s.prayers = {{K::Fajr, S::Prayed}};
           }},
          {C{C::Prayer{2, "2024-05-01", K::Dhuhr, S::NotApplicable}}, std::nullopt,
           [](auto& s) {
             s.prayers.push_back({K::Dhuhr, S::NotApplicable});
           }},
          // A later check-in of the same prayer replaces it and goes to the end.
          {C{C::Prayer{3, "2024-05-01", K::Fajr, S::NotApplicable}}, std::nullopt,
           [](auto& s) {
             s.prayers = {{K::Dhuhr, S::NotApplicable}, {K::Fajr, S::NotApplicable}};
           }},
          {C{C::Prayer{4, "2024-05-01", K::Dhuhr, std::nullopt}}, std::nullopt,
           [](auto& s) {
             s.prayers = {{K::Fajr, S::NotApplicable}};
           }},
          {C{C::Prayer{5, "2024-05-01", K::Reading, S::Prayed}}, TiroError::Invalid},
          {C{C::Prayer{5, "2024-05-02", K::Isha, S::Prayed}}, std::nullopt,
           [](auto& s) {
             s.practice_day = "2024-05-02", s.prayers = {{K::Isha, S::Prayed}};
           }},
          {C{C::LearningPoints{6, true}}, std::nullopt, [](auto& s) { s.learning_points = true; }},
          {C{C::Complete{7, 3, true}}, std::nullopt, [](auto& s) { s.completed = {3}, s.earned = {3}; }},
          {C{C::Complete{8, 1, true}}, std::nullopt,
           [](auto& s) {
             s.completed = {3, 1}, s.earned = {3, 1};
           }},
          {C{C::Complete{9, 3, true}}, std::nullopt},
          // Withdrawing keeps the chapter earned; completing it again adds it to `completed` only.
          {C{C::Complete{10, 3, false}}, std::nullopt, [](auto& s) { s.completed = {1}; }},
          {C{C::Complete{11, 3, false}}, std::nullopt},
          {C{C::Complete{12, 3, true}}, std::nullopt,
           [](auto& s) {
             s.completed = {1, 3};
           }},
          {C{C::Complete{13, 26, true}}, TiroError::Invalid},
          {C{C::Complete{13, 0, false}}, TiroError::Invalid},
          {C{C::Complete{12, 4, true}}, TiroError::Conflict},
      });
}

TEST(LibraryApply, LimitsOfTheStateAreCapacity) {
  TiroLibraryState full = initial_state();
  full.bookmarks = first_verses(256);
  full.day = "2024-05-01";
  full.read = first_verses(1000);
  full.revision = 40;
  run_steps(full, {
                      {C{C::Bookmark{40, {114, 6}, true}}, TiroError::Capacity},
                      {C{C::Bookmark{40, {1, 1}, true}}, std::nullopt},
                      {C{C::MarkRead{41, {114, 6}, "2024-05-01"}}, TiroError::Capacity},
                      {C{C::MarkRead{41, {1, 1}, "2024-05-01"}}, std::nullopt,
                       [](auto& s) {
                         s.position = VerseRef{1, 1};
                       }},
                      {C{C::MarkRead{42, {114, 6}, "2024-05-02"}}, std::nullopt,
                       [](auto& s) {
                         s.day = "2024-05-02", s.read = {{114, 6}}, s.position = VerseRef{114, 6};
                       }},
                      {C{C::Bookmark{43, {1, 1}, false}}, std::nullopt,
                       [](auto& s) { s.bookmarks.erase(s.bookmarks.begin()); }},
                      {C{C::Bookmark{44, {114, 6}, true}}, std::nullopt,
                       [](auto& s) {
                         s.bookmarks.push_back({114, 6});
                       }},
                  });

  TiroLibraryState last = initial_state();
  last.revision = 4'294'967'295u;
  run_steps(last, {
                      {C{C::LearningPoints{4'294'967'295u, true}}, TiroError::Capacity},
                      {C{C::LearningPoints{0, true}}, TiroError::Conflict},
                  });
}

TEST(LibraryApply, BrokenStateRefusesEveryChange) {
  TiroLibraryState broken = initial_state();
  broken.completed = {4};  // not earned
  const TiroLibraryChange changes[] = {
      C{C::LearningPoints{0, true}},
      C{C::Prayer{0, "2024-05-01", ReminderKind::Fajr, PracticeStatus::Prayed}},
      C{C::Position{0, {1, 1}}},
      C{C::Bookmark{0, {1, 1}, true}},
      C{C::Reader{0, 30, true, 10}},
      C{C::MarkRead{0, {1, 1}, "2024-05-01"}},
      C{C::Complete{0, 4, true}},
  };
  for (const TiroLibraryChange& change : changes) run_steps(broken, {{change, TiroError::Invalid}});
}

TEST(LibraryJson, StateReadsAndWritesItsExactForm) {
  EXPECT_EQ(corvane_json::to_json(initial_state()),
            R"({"version":2,"revision":0,"position":null,"bookmarks":[],"font_size":28,"translation":true,)"
            R"("goal":0,"day":"","read":[],"completed":[],"learning_points":false,"earned":[],)"
            R"("practice_day":"","prayers":[]})");

  TiroLibraryState state = initial_state();
  state.revision = 9;
  state.position = VerseRef{2, 255};
  state.bookmarks = {{2, 255}, {1, 1}};
  state.goal = 20;
  state.day = "2024-05-01";
  state.read = {{2, 255}};
  state.completed = {2};
  state.learning_points = true;
  state.earned = {2, 5};
  state.practice_day = "2024-05-01";
  state.prayers = {{ReminderKind::Maghrib, PracticeStatus::NotApplicable}};
  const std::string text =
      R"({"version":2,"revision":9,"position":{"surah":2,"ayah":255},"bookmarks":[{"surah":2,"ayah":255},)"
      R"({"surah":1,"ayah":1}],"font_size":28,"translation":true,"goal":20,"day":"2024-05-01",)"
      R"("read":[{"surah":2,"ayah":255}],"completed":[2],"learning_points":true,"earned":[2,5],)"
      R"("practice_day":"2024-05-01","prayers":[{"prayer":"maghrib","status":"not_applicable"}]})";
  EXPECT_EQ(corvane_json::to_json(state), text);
  EXPECT_EQ(corvane_json::from_text<TiroLibraryState>(text).value(), state);

  // Version 1 had no learning points, earned chapters or prayers: its text reads with them empty.
  const auto version1 = corvane_json::from_text<TiroLibraryState>(
      R"({"version":1,"revision":3,"position":null,"bookmarks":[],"font_size":28,"translation":true,)"
      R"("goal":0,"day":"","read":[],"completed":[]})");
  ASSERT_TRUE(version1.has_value());
  EXPECT_EQ(version1->version, 1U);
  EXPECT_FALSE(version1->learning_points);
  EXPECT_TRUE(version1->earned.empty() && version1->practice_day.empty() && version1->prayers.empty());

  EXPECT_EQ(corvane_json::from_text<VerseRef>(R"({"surah":1,"ayah":2,"page":1})").error().display(),
            "unknown field `page`, expected `surah` or `ayah` at line 1 column 26");
  EXPECT_EQ(corvane_json::from_text<PracticeStatus>(R"("skipped")").error().display(),
            "unknown variant `skipped`, expected `prayed` or `not_applicable` at line 1 column 9");
}

TEST(LibraryJson, ChangesAndCallsAreTaggedByKind) {
  struct Case {
    TiroLibraryChange change;
    std::string_view text;
  };
  const Case cases[] = {
      {C{C::LearningPoints{1, true}}, R"({"kind":"learning_points","revision":1,"enabled":true})"},
      {C{C::Prayer{1, "2024-05-01", ReminderKind::Asr, std::nullopt}},
       R"({"kind":"prayer","revision":1,"day":"2024-05-01","prayer":"asr","status":null})"},
      {C{C::Prayer{1, "2024-05-01", ReminderKind::Asr, PracticeStatus::Prayed}},
       R"({"kind":"prayer","revision":1,"day":"2024-05-01","prayer":"asr","status":"prayed"})"},
      {C{C::Position{1, {36, 1}}}, R"({"kind":"position","revision":1,"verse":{"surah":36,"ayah":1}})"},
      {C{C::Bookmark{1, {36, 1}, false}},
       R"({"kind":"bookmark","revision":1,"verse":{"surah":36,"ayah":1},"saved":false})"},
      {C{C::Reader{1, 32, false, 100}},
       R"({"kind":"reader","revision":1,"font_size":32,"translation":false,"goal":100})"},
      {C{C::MarkRead{1, {36, 1}, "2024-05-01"}},
       R"({"kind":"mark_read","revision":1,"verse":{"surah":36,"ayah":1},"day":"2024-05-01"})"},
      {C{C::Complete{1, 25, true}}, R"({"kind":"complete","revision":1,"chapter":25,"completed":true})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.change), c.text);
    EXPECT_EQ(corvane_json::from_text<TiroLibraryChange>(c.text).value(), c.change) << c.text;
  }
  const TiroLibraryCall call{TiroLibraryCall::Change{std::string(kRequestId), C{C::Complete{4, 2, false}}}};
  const std::string call_text = R"({"kind":"change","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b",)"
                                R"("change":{"kind":"complete","revision":4,"chapter":2,"completed":false}})";
  EXPECT_EQ(corvane_json::to_json(call), call_text);
  EXPECT_EQ(corvane_json::from_text<TiroLibraryCall>(call_text).value(), call);
  EXPECT_EQ(corvane_json::to_json(TiroLibraryCall{TiroLibraryCall::Read{}}), R"({"kind":"read"})");
  // Every change carries its revision.
  EXPECT_EQ(corvane_json::from_text<TiroLibraryChange>(R"({"kind":"learning_points","enabled":true})")
                .error()
                .display(),
            "missing field `revision` at line 1 column 41");
}

TEST(LibraryJson, TypeDescriptions) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<TiroLibraryCall>(collection);
  corvane_json::describe<TiroLibraryState>(collection);
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro_library::TiroLibraryState"),
            (std::vector<std::string_view>{"version", "revision", "position", "bookmarks", "font_size",
                                           "translation", "goal", "day", "read", "completed",
                                           "learning_points", "earned", "practice_day", "prayers"}));
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro_library::VerseRef"),
            (std::vector<std::string_view>{"surah", "ayah"}));
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro_library::PrayerCheckin"),
            (std::vector<std::string_view>{"prayer", "status"}));
  EXPECT_EQ(described_variants(collection, "corvane_core::tiro_library::TiroLibraryChange"),
            (std::vector<std::string_view>{"LearningPoints", "Prayer", "Position", "Bookmark", "Reader",
                                           "MarkRead", "Complete"}));
  EXPECT_EQ(described_tag(collection, "corvane_core::tiro_library::TiroLibraryChange"), "kind");
  EXPECT_EQ(described_tag(collection, "corvane_core::tiro_library::TiroLibraryCall"), "kind");
  // The prayer's kind is the tiro home's own type, described once, in its module.
  EXPECT_EQ(described_module(collection, "corvane_core::tiro::ReminderKind"), "corvane_core::tiro");
  EXPECT_EQ(described_module(collection, "corvane_core::tiro_library::PracticeStatus"),
            "corvane_core::tiro_library");
}

}  // namespace
}  // namespace corvane_core::tiro_library
