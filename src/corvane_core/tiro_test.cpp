#include "corvane_core/tiro.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::tiro {
namespace {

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
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

PrayerCity karachi() {
  return PrayerCity{.name = "Karachi",
                    .latitude = 24.8607,
                    .longitude = 67.0011,
                    .timezone = "Asia/Karachi",
                    .method = "Karachi",
                    .hanafi = true,
                    .high_latitude = "MiddleOfTheNight"};
}

TEST(RequestId, AcceptsOnlyLowerCaseHyphenatedUuidText) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"0f8e2c1a-3b4d-ff5f-0a6b-7c8d9e0f1a2b", true},    // any version and variant digit
      {"0F8E2C1A-3B4D-4E5F-9A6B-7C8D9E0F1A2B", false},   // capitals
      {"0f8e2c1a3b4d4e5f9a6b7c8d9e0f1a2b", false},       // no hyphens
      {"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2", false},    // 35 bytes
      {"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2bc", false},  // 37 bytes
      {"0f8e2c1a-3b4d-4e5f-9a6b7-c8d9e0f1a2b", false},   // hyphen moved
      {"0f8e2c1g-3b4d-4e5f-9a6b-7c8d9e0f1a2b", false},   // not hexadecimal
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_request_id(c.text), c.valid) << c.text;
}

TEST(PrayerCityRules, EachFieldAgainstItsRule) {
  struct Case {
    const char* what;
    std::function<void(PrayerCity&)> edit;
    bool valid;
  };
  const Case cases[] = {
      {"as built", [](PrayerCity&) {}, true},
      {"name of 120 bytes", [](PrayerCity& c) { c.name = std::string(118, 'a') + "\u00e9"; }, true},
      {"name of 121 bytes", [](PrayerCity& c) { c.name = std::string(121, 'a'); }, false},
      {"empty name", [](PrayerCity& c) { c.name = ""; }, false},
      {"blank name", [](PrayerCity& c) { c.name = " \u3000 "; }, false},
      {"name with a tab", [](PrayerCity& c) { c.name = "Kara\tchi"; }, false},
      {"name with U+0085", [](PrayerCity& c) { c.name = "Kara\u0085chi"; }, false},
      {"name with U+007F", [](PrayerCity& c) { c.name = "Kara\x7f"; }, false},
      {"name with spaces around", [](PrayerCity& c) { c.name = "  Karachi "; }, true},
      {"latitude 90", [](PrayerCity& c) { c.latitude = 90.0; }, true},
      {"latitude -90", [](PrayerCity& c) { c.latitude = -90.0; }, true},
      {"latitude 90.000001", [](PrayerCity& c) { c.latitude = 90.000001; }, false},
      {"latitude NaN", [](PrayerCity& c) { c.latitude = kNaN; }, false},
      {"latitude -inf", [](PrayerCity& c) { c.latitude = -kInfinity; }, false},
      {"longitude 180", [](PrayerCity& c) { c.longitude = 180.0; }, true},
      {"longitude -180", [](PrayerCity& c) { c.longitude = -180.0; }, true},
      {"longitude -180.5", [](PrayerCity& c) { c.longitude = -180.5; }, false},
      {"longitude inf", [](PrayerCity& c) { c.longitude = kInfinity; }, false},
      {"zone Europe/London", [](PrayerCity& c) { c.timezone = "Europe/London"; }, true},
      {"zone Etc/GMT+3", [](PrayerCity& c) { c.timezone = "Etc/GMT+3"; }, true},
      {"link US/Eastern", [](PrayerCity& c) { c.timezone = "US/Eastern"; }, true},
      {"zone Etc/UTC", [](PrayerCity& c) { c.timezone = "Etc/UTC"; }, true},
      {"zone in lower case", [](PrayerCity& c) { c.timezone = "europe/london"; }, false},
      {"zone in upper case", [](PrayerCity& c) { c.timezone = "ETC/GMT+3"; }, false},
      {"empty zone", [](PrayerCity& c) { c.timezone = ""; }, false},
      {"the system's localtime", [](PrayerCity& c) { c.timezone = "localtime"; }, false},
      {"posixrules", [](PrayerCity& c) { c.timezone = "posixrules"; }, false},
      {"zone with a slash after", [](PrayerCity& c) { c.timezone = "Europe/London/"; }, false},
      {"zone as a path", [](PrayerCity& c) { c.timezone = "Europe/../Europe/London"; }, false},
      {"a zoneinfo file", [](PrayerCity& c) { c.timezone = "zone.tab"; }, false},
      {"method Egyptian", [](PrayerCity& c) { c.method = "Egyptian"; }, true},
      {"method NorthAmerica", [](PrayerCity& c) { c.method = "NorthAmerica"; }, true},
      {"method in lower case", [](PrayerCity& c) { c.method = "karachi"; }, false},
      {"unknown method", [](PrayerCity& c) { c.method = "Tehran"; }, false},
      {"rule TwilightAngle", [](PrayerCity& c) { c.high_latitude = "TwilightAngle"; }, true},
      {"rule SeventhOfTheNight", [](PrayerCity& c) { c.high_latitude = "SeventhOfTheNight"; }, true},
      {"rule in snake case", [](PrayerCity& c) { c.high_latitude = "twilight_angle"; }, false},
  };
  for (const Case& c : cases) {
    PrayerCity city = karachi();
    c.edit(city);
    EXPECT_EQ(valid(city), c.valid) << c.what;
  }
}

TEST(TiroStateRules, InitialStateAndEachInvariant) {
  EXPECT_TRUE(valid(initial_state()));
  struct Case {
    const char* what;
    std::function<void(TiroState&)> edit;
    bool valid;
  };
  const Case cases[] = {
      {"version 2", [](TiroState& s) { s.version = 2; }, false},
      {"reading minute 1439", [](TiroState& s) { s.reminders.reading_minute = 1439; }, true},
      {"reading minute 1440", [](TiroState& s) { s.reminders.reading_minute = 1440; }, false},
      {"name minute 1440", [](TiroState& s) { s.reminders.name_minute = 1440; }, false},
      {"located at 1 without auto location", [](TiroState& s) { s.located_at = 1.0; }, true},
      {"located at 0", [](TiroState& s) { s.located_at = 0.0; }, false},
      {"located at the start of 2100", [](TiroState& s) { s.located_at = 4'102'444'800.0; }, true},
      {"located a second later", [](TiroState& s) { s.located_at = 4'102'444'801.0; }, false},
      {"located at NaN", [](TiroState& s) { s.located_at = kNaN; }, false},
      {"auto location with city and time",
       [](TiroState& s) {
         s.auto_location = true;
         s.city = karachi();
         s.located_at = 1.7e9;
       },
       true},
      {"auto location without a time",
       [](TiroState& s) {
         s.auto_location = true;
         s.city = karachi();
       },
       false},
      {"auto location without a city",
       [](TiroState& s) {
         s.auto_location = true;
         s.located_at = 1.7e9;
       },
       false},
      {"count 999999999", [](TiroState& s) { s.count = 999'999'999; }, true},
      {"count 1000000000", [](TiroState& s) { s.count = 1'000'000'000; }, false},
      {"undo at count 1", [](TiroState& s) { s.count = 1, s.undo = true; }, true},
      {"undo at count 0", [](TiroState& s) { s.undo = true; }, false},
      {"invalid city", [](TiroState& s) { s.city = karachi(), s.city->method = "Tehran"; }, false},
  };
  for (const Case& c : cases) {
    TiroState state = initial_state();
    c.edit(state);
    EXPECT_EQ(valid(state), c.valid) << c.what;
  }
}

// One step of a sequence: the change, the expected outcome (none for applied) and the state's fields after
// it.
struct Step {
  TiroChange change;
  std::optional<TiroError> error;
  std::uint32_t revision;
  std::uint32_t count;
  bool undo;
};

void run_steps(TiroState state, const std::vector<Step>& steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    const TiroState before = state;
    const auto outcome = apply(state, step.change);
    if (step.error) {
      ASSERT_FALSE(outcome.has_value()) << "step " << i;
      EXPECT_EQ(outcome.error(), *step.error) << "step " << i;
      EXPECT_EQ(state, before) << "step " << i;
    } else {
      EXPECT_TRUE(outcome.has_value()) << "step " << i << ": " << to_string(outcome.error());
    }
    EXPECT_EQ(state.revision, step.revision) << "step " << i;
    EXPECT_EQ(state.count, step.count) << "step " << i;
    EXPECT_EQ(state.undo, step.undo) << "step " << i;
    EXPECT_TRUE(valid(state)) << "step " << i;
  }
}

TEST(TiroApply, CounterWithOneStepOfUndo) {
  using C = TiroChange;
  run_steps(initial_state(), {
                                 {C{C::Undo{0}}, TiroError::Conflict, 0, 0, false},  // nothing to undo
                                 {C{C::Increment{}}, std::nullopt, 1, 1, true},
                                 {C{C::Increment{}}, std::nullopt, 2, 2, true},
                                 {C{C::Undo{1}}, TiroError::Conflict, 2, 2, true},  // stale revision
                                 {C{C::Undo{2}}, std::nullopt, 3, 1, false},
                                 {C{C::Undo{3}}, TiroError::Conflict, 3, 1, false},  // a second undo
                                 {C{C::Increment{}}, std::nullopt, 4, 2, true},
                                 {C{C::Reset{4}}, std::nullopt, 5, 0, false},
                                 {C{C::Undo{5}}, TiroError::Conflict, 5, 0, false},  // undo after reset
                                 {C{C::Reset{5}}, std::nullopt, 6, 0, false},
                                 {C{C::Show{6, false}}, std::nullopt, 7, 0, false},
                                 {C{C::Show{6, true}}, TiroError::Conflict, 7, 0, false},
                             });
}

TEST(TiroApply, IncrementIgnoresTheRevisionButNotTheLimits) {
  using C = TiroChange;
  TiroState state = initial_state();
  state.revision = 41;
  run_steps(state, {{C{C::Increment{}}, std::nullopt, 42, 1, true}});

  state.count = 999'999'998;
  run_steps(state, {
                       {C{C::Increment{}}, std::nullopt, 42, 999'999'999, true},
                       {C{C::Increment{}}, TiroError::Capacity, 42, 999'999'999, true},
                       {C{C::Undo{42}}, std::nullopt, 43, 999'999'998, false},
                   });

  state = initial_state();
  state.revision = std::numeric_limits<std::uint32_t>::max();
  run_steps(state, {
                       {C{C::Increment{}}, TiroError::Capacity, 4'294'967'295u, 0, false},
                       {C{C::Show{4'294'967'295u, false}}, TiroError::Capacity, 4'294'967'295u, 0, false},
                       {C{C::Show{0, false}}, TiroError::Conflict, 4'294'967'295u, 0, false},
                   });
}

TEST(TiroApply, CityByHandAndByLocation) {
  using C = TiroChange;
  TiroState state = initial_state();
  PrayerCity london = karachi();
  london.name = "London";
  london.timezone = "Europe/London";

  ASSERT_TRUE(apply(state, C{C::Locate{0, karachi(), 1'700'000'000.5}}).has_value());
  EXPECT_EQ(state.city, karachi());
  EXPECT_TRUE(state.auto_location);
  EXPECT_EQ(state.located_at, 1'700'000'000.5);

  ASSERT_TRUE(apply(state, C{C::Configure{1, london}}).has_value());
  EXPECT_EQ(state.city, london);
  EXPECT_FALSE(state.auto_location);
  EXPECT_EQ(state.located_at, std::nullopt);

  ASSERT_TRUE(apply(state, C{C::Locate{2, karachi(), 1.0}}).has_value());
  ASSERT_TRUE(apply(state, C{C::Configure{3, std::nullopt}}).has_value());
  EXPECT_EQ(state.city, std::nullopt);
  EXPECT_FALSE(state.auto_location);
  EXPECT_EQ(state.located_at, std::nullopt);
  EXPECT_EQ(state.revision, 4u);
  EXPECT_TRUE(valid(state));

  PrayerCity bad = karachi();
  bad.name = std::string(121, 'x');
  struct Case {
    const char* what;
    TiroChange change;
    TiroError error;
  };
  const Case refusals[] = {
      {"locate at 0", C{C::Locate{4, karachi(), 0.0}}, TiroError::Invalid},
      {"locate after 2100", C{C::Locate{4, karachi(), 4'102'444'801.0}}, TiroError::Invalid},
      {"locate at NaN", C{C::Locate{4, karachi(), kNaN}}, TiroError::Invalid},
      {"locate an invalid city", C{C::Locate{4, bad, 1.7e9}}, TiroError::Invalid},
      {"configure an invalid city", C{C::Configure{4, bad}}, TiroError::Invalid},
      // The revision is checked before the change's own rules.
      {"configure an invalid city at another revision", C{C::Configure{3, bad}}, TiroError::Conflict},
      {"reading minute 1440", C{C::Reminders{4, {true, 1440, std::nullopt, false}}}, TiroError::Invalid},
      {"name minute 1440", C{C::Reminders{4, {true, std::nullopt, 1440, false}}}, TiroError::Invalid},
  };
  for (const Case& c : refusals) {
    const TiroState before = state;
    const auto outcome = apply(state, c.change);
    ASSERT_FALSE(outcome.has_value()) << c.what;
    EXPECT_EQ(outcome.error(), c.error) << c.what;
    EXPECT_EQ(state, before) << c.what;
  }
  EXPECT_TRUE(apply(state, C{C::Locate{4, karachi(), 4'102'444'800.0}}).has_value());
  const ReminderSettings settings{.prayer = true, .reading_minute = 1439, .name_minute = 0, .sound = true};
  ASSERT_TRUE(apply(state, C{C::Reminders{5, settings}}).has_value());
  EXPECT_EQ(state.reminders, settings);
  EXPECT_EQ(state.revision, 6u);
  EXPECT_TRUE(valid(state));
}

TEST(TiroApply, BrokenStateRefusesEveryChange) {
  using C = TiroChange;
  TiroState state = initial_state();
  state.undo = true;  // at count 0
  const TiroState before = state;
  const TiroChange changes[] = {
      C{C::Increment{}},
      C{C::Undo{0}},
      C{C::Reset{0}},
      C{C::Configure{0, std::nullopt}},
      C{C::Locate{0, karachi(), 1.7e9}},
      C{C::Reminders{0, {}}},
      C{C::Show{0, true}},
  };
  for (const TiroChange& change : changes) {
    const auto outcome = apply(state, change);
    ASSERT_FALSE(outcome.has_value()) << corvane_json::to_json(change);
    EXPECT_EQ(outcome.error(), TiroError::Invalid);
    EXPECT_EQ(state, before);
  }
}

TEST(TiroCallRules, ChangeNeedsARequestIdAndItsOwnRules) {
  using C = TiroChange;
  PrayerCity bad = karachi();
  bad.timezone = "Mars/Olympus";
  struct Case {
    const char* what;
    TiroChange change;
    bool valid;
  };
  const Case cases[] = {
      {"increment", C{C::Increment{}}, true},
      {"undo at any revision", C{C::Undo{99}}, true},
      {"reset", C{C::Reset{0}}, true},
      {"show", C{C::Show{0, false}}, true},
      {"configure none", C{C::Configure{0, std::nullopt}}, true},
      {"configure a city", C{C::Configure{0, karachi()}}, true},
      {"configure an invalid city", C{C::Configure{0, bad}}, false},
      {"locate", C{C::Locate{0, karachi(), 1.0}}, true},
      {"locate at 0", C{C::Locate{0, karachi(), 0.0}}, false},
      {"locate at infinity", C{C::Locate{0, karachi(), kInfinity}}, false},
      {"locate an invalid city", C{C::Locate{0, bad, 1.0}}, false},
      {"reminders at 1439", C{C::Reminders{0, {false, 1439, 1439, false}}}, true},
      {"reminders at 1440", C{C::Reminders{0, {false, 1440, std::nullopt, false}}}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid(c.change), c.valid) << c.what;
    EXPECT_EQ(valid(TiroCall{TiroCall::Change{std::string(kRequestId), c.change}}), c.valid) << c.what;
  }
  EXPECT_FALSE(valid(TiroCall{TiroCall::Change{"0F8E2C1A-3B4D-4E5F-9A6B-7C8D9E0F1A2B", C{C::Increment{}}}}));
  EXPECT_TRUE(valid(TiroCall{TiroCall::Read{}}));
}

TEST(Reminders, ListAgainstSettingsTimeAndSpacing) {
  constexpr double kNow = 1'700'000'000.0;
  using K = ReminderKind;
  const ReminderSettings all{.prayer = true, .reading_minute = 480, .name_minute = 1200, .sound = false};
  const ReminderSettings prayers_only{
      .prayer = true, .reading_minute = std::nullopt, .name_minute = std::nullopt, .sound = false};
  const ReminderSettings none{};
  auto daily = [](K kind, std::size_t n, double first, double step) {
    std::vector<ReminderTime> times;
    for (std::size_t i = 0; i < n; ++i) times.push_back({kind, first + static_cast<double>(i) * step});
    return times;
  };
  std::vector<ReminderTime> fifty;
  for (std::size_t day = 0; day < 7; ++day) {
    for (K kind : {K::Fajr, K::Dhuhr, K::Asr, K::Maghrib, K::Isha, K::Reading, K::Name}) {
      fifty.push_back({kind, kNow + 60.0 + static_cast<double>(day) * 86'400.0 +
                                 static_cast<double>(static_cast<int>(kind)) * 3'600.0});
    }
  }
  const std::vector<ReminderTime> forty_nine = fifty;
  fifty.push_back({K::Fajr, kNow + 7 * 86'400.0 + 60.0});

  struct Case {
    const char* what;
    std::vector<ReminderTime> times;
    ReminderSettings settings;
    double now;
    bool valid;
  };
  const Case cases[] = {
      {"empty list", {}, none, kNow, true},
      {"empty list with NaN now", {}, none, kNaN, false},
      {"empty list under a minute of 1440", {}, {false, 1440, std::nullopt, false}, kNow, false},
      {"a week of everything", forty_nine, all, kNow, true},
      {"50 entries", fifty, all, kNow, false},
      {"at the horizon", {{K::Isha, kNow + 691'200.0}}, prayers_only, kNow, true},
      {"past the horizon", {{K::Isha, kNow + 691'200.5}}, prayers_only, kNow, false},
      {"at now", {{K::Isha, kNow}}, prayers_only, kNow, false},
      {"at infinity", {{K::Isha, kInfinity}}, prayers_only, kNow, false},
      {"fajr an hour apart", {{K::Fajr, kNow + 10}, {K::Fajr, kNow + 3'610}}, prayers_only, kNow, true},
      {"fajr a second short", {{K::Fajr, kNow + 10}, {K::Fajr, kNow + 3'609}}, prayers_only, kNow, false},
      {"two kinds at one time", {{K::Fajr, kNow + 10}, {K::Reading, kNow + 10}}, all, kNow, true},
      {"out of time order", {{K::Fajr, kNow + 20}, {K::Reading, kNow + 10}}, all, kNow, false},
      {"spacing counts the last of the kind",
       {{K::Fajr, kNow + 10}, {K::Dhuhr, kNow + 20}, {K::Fajr, kNow + 3'000}},
       prayers_only,
       kNow,
       false},
      {"name without its minute", {{K::Name, kNow + 10}}, prayers_only, kNow, false},
      {"reading without its minute", {{K::Reading, kNow + 10}}, prayers_only, kNow, false},
      {"prayer while prayers are off", {{K::Asr, kNow + 10}}, {false, 1, 2, true}, kNow, false},
      {"name with its minute", {{K::Name, kNow + 10}}, {false, std::nullopt, 2, false}, kNow, true},
      {"seven of a kind", daily(K::Reading, 7, kNow + 1, 86'400.0), all, kNow, true},
      {"eight of a kind", daily(K::Reading, 8, kNow + 1, 80'000.0), all, kNow, false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_reminders(c.times, c.settings, c.now), c.valid) << c.what;
}

TEST(TiroJson, StateReadsAndWritesItsExactForm) {
  EXPECT_EQ(corvane_json::to_json(initial_state()),
            R"({"version":3,"revision":0,"show":true,"city":null,"auto_location":false,"located_at":null,)"
            R"("reminders":{"prayer":false,"reading_minute":null,"name_minute":null,"sound":false},)"
            R"("count":0,"undo":false})");

  TiroState state = initial_state();
  state.revision = 12;
  state.city = karachi();
  state.auto_location = true;
  state.located_at = 1'700'000'000.0;
  state.reminders = {.prayer = true, .reading_minute = 480, .name_minute = 0, .sound = true};
  state.count = 33;
  state.undo = true;
  const std::string text =
      R"({"version":3,"revision":12,"show":true,"city":{"name":"Karachi","latitude":24.8607,)"
      R"("longitude":67.0011,"timezone":"Asia/Karachi","method":"Karachi","hanafi":true,)"
      R"("high_latitude":"MiddleOfTheNight"},"auto_location":true,"located_at":1700000000.0,)"
      R"("reminders":{"prayer":true,"reading_minute":480,"name_minute":0,"sound":true},"count":33,"undo":true})";
  EXPECT_EQ(corvane_json::to_json(state), text);
  EXPECT_EQ(corvane_json::from_text<TiroState>(text).value(), state);

  // A whole-number time reads as a real.
  const auto integral = corvane_json::from_text<TiroState>(
      R"({"version":3,"revision":0,"show":false,"city":null,"auto_location":false,"located_at":5,)"
      R"("reminders":{"prayer":false,"reading_minute":null,"name_minute":null,"sound":false},"count":0,"undo":false})");
  ASSERT_TRUE(integral.has_value());
  EXPECT_EQ(integral->located_at, 5.0);
}

TEST(TiroJson, RecordsRefuseKeysOfTheirOwn) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"version":3,"revision":0,"show":true,"city":null,"extra":1})",
       "unknown field `extra`, expected one of `version`, `revision`, `show`, `city`, `auto_location`, "
       "`located_at`, `reminders`, `count`, `undo` at line 1 column 57"},
      {R"({"version":3,"revision":0,"show":true,"city":{"name":"X","country":"PK"}})",
       "unknown field `country`, expected one of `name`, `latitude`, `longitude`, `timezone`, `method`, "
       "`hanafi`, `high_latitude` at line 1 column 66"},
      {R"({"version":3,"revision":0,"show":true,"reminders":{"prayer":true,"minute":3}})",
       "unknown field `minute`, expected one of `prayer`, `reading_minute`, `name_minute`, `sound` at line 1 "
       "column 73"},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<TiroState>(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().display(), c.message);
  }
}

TEST(TiroJson, AnOlderStateReadsWithTheLaterFieldsDefaulted) {
  // Version 1 knew neither the location fields nor the reminders, version 2 no name minute. The text still
  // reads, as a state of its own version that only the store's migration makes valid.
  const auto version1 = corvane_json::from_text<TiroState>(
      R"({"version":1,"revision":4,"show":true,"city":null,"count":2,"undo":true})");
  ASSERT_TRUE(version1.has_value());
  EXPECT_FALSE(version1->auto_location);
  EXPECT_EQ(version1->located_at, std::nullopt);
  EXPECT_EQ(version1->reminders, ReminderSettings{});
  EXPECT_FALSE(valid(*version1));

  const auto version2 = corvane_json::from_text<TiroState>(
      R"({"version":2,"revision":4,"show":true,"city":null,"auto_location":false,"located_at":null,)"
      R"("reminders":{"prayer":true,"reading_minute":30,"sound":false},"count":2,"undo":true})");
  ASSERT_TRUE(version2.has_value());
  EXPECT_EQ(version2->reminders.reading_minute, 30);
  EXPECT_EQ(version2->reminders.name_minute, std::nullopt);
}

TEST(TiroJson, ChangesAndCallsAreTaggedByKind) {
  using C = TiroChange;
  struct Case {
    TiroChange change;
    std::string_view text;
  };
  const Case cases[] = {
      {C{C::Increment{}}, R"({"kind":"increment"})"},
      {C{C::Undo{7}}, R"({"kind":"undo","revision":7})"},
      {C{C::Reset{7}}, R"({"kind":"reset","revision":7})"},
      {C{C::Configure{7, std::nullopt}}, R"({"kind":"configure","revision":7,"city":null})"},
      {C{C::Locate{7, karachi(), 1.5}},
       R"({"kind":"locate","revision":7,"city":{"name":"Karachi","latitude":24.8607,"longitude":67.0011,)"
       R"("timezone":"Asia/Karachi","method":"Karachi","hanafi":true,"high_latitude":"MiddleOfTheNight"},)"
       R"("observed_at":1.5})"},
      {C{C::Reminders{7, {true, std::nullopt, 1439, false}}},
       R"({"kind":"reminders","revision":7,"settings":{"prayer":true,"reading_minute":null,"name_minute":1439,)"
       R"("sound":false}})"},
      {C{C::Show{7, false}}, R"({"kind":"show","revision":7,"show":false})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.change), c.text);
    EXPECT_EQ(corvane_json::from_text<TiroChange>(c.text).value(), c.change) << c.text;
  }
  // The tag may come last.
  EXPECT_EQ(corvane_json::from_text<TiroChange>(R"({"show":true,"revision":2,"kind":"show"})").value(),
            (C{C::Show{2, true}}));
  EXPECT_EQ(corvane_json::from_text<TiroChange>(R"({"kind":"redo","revision":2})").error().display(),
            "unknown variant `redo`, expected one of `increment`, `undo`, `reset`, `configure`, `locate`, "
            "`reminders`, `show` at line 1 column 14");

  const TiroCall call{TiroCall::Change{std::string(kRequestId), C{C::Undo{3}}}};
  const std::string call_text =
      R"({"kind":"change","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b","change":{"kind":"undo","revision":3}})";
  EXPECT_EQ(corvane_json::to_json(call), call_text);
  EXPECT_EQ(corvane_json::from_text<TiroCall>(call_text).value(), call);
  EXPECT_EQ(corvane_json::to_json(TiroCall{TiroCall::Read{}}), R"({"kind":"read"})");
}

TEST(TiroJson, BridgeRecordsAndEnumerations) {
  const LocationReply reply{.status = LocationStatus::Allowed,
                            .fix = LocationFix{.latitude = 51.5,
                                               .longitude = -0.125,
                                               .accuracy_meters = 35.0,
                                               .observed_at = 1'700'000'000.25,
                                               .locality = "London",
                                               .timezone = "Europe/London"}};
  const std::string reply_text =
      R"({"status":"allowed","fix":{"latitude":51.5,"longitude":-0.125,"accuracy_meters":35.0,)"
      R"("observed_at":1700000000.25,"locality":"London","timezone":"Europe/London"}})";
  EXPECT_EQ(corvane_json::to_json(reply), reply_text);
  EXPECT_EQ(corvane_json::from_text<LocationReply>(reply_text).value(), reply);
  EXPECT_EQ(corvane_json::to_json(LocationReply{LocationStatus::NotDetermined, std::nullopt}),
            R"({"status":"not_determined","fix":null})");

  EXPECT_EQ(corvane_json::to_json(ReminderReceipt{0, std::nullopt}), R"({"count":0,"through":null})");
  EXPECT_EQ(corvane_json::to_json(ReminderReceipt{14, 1'700'086'400.0}),
            R"({"count":14,"through":1700086400.0})");
  EXPECT_EQ(corvane_json::to_json(ReminderTime{ReminderKind::Maghrib, 1'700'000'100.0}),
            R"({"kind":"maghrib","at":1700000100.0})");

  EXPECT_EQ(kReminderKindSpellings,
            (std::array<std::string_view, 7>{"fajr", "dhuhr", "asr", "maghrib", "isha", "reading", "name"}));
  EXPECT_EQ(kLocationStatusSpellings,
            (std::array<std::string_view, 6>{"not_determined", "allowed", "denied", "restricted", "disabled",
                                             "unavailable"}));
  EXPECT_EQ(kNotificationPermissionSpellings,
            (std::array<std::string_view, 4>{"not_determined", "allowed", "denied", "unavailable"}));
  EXPECT_EQ(kLocationActionSpellings, (std::array<std::string_view, 3>{"status", "request", "refresh"}));
  EXPECT_EQ(kTiroErrorSpellings,
            (std::array<std::string_view, 4>{"unavailable", "invalid", "conflict", "capacity"}));
  EXPECT_EQ(to_string(TiroError::Capacity), "capacity");
  EXPECT_EQ(corvane_json::from_text<LocationAction>(R"("Refresh")").error().display(),
            "unknown variant `Refresh`, expected one of `status`, `request`, `refresh` at line 1 column 9");
}

TEST(TiroJson, TypeDescriptions) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<TiroCall>(collection);
  corvane_json::describe<TiroState>(collection);
  corvane_json::describe<ReminderTime>(collection);
  corvane_json::describe<ReminderReceipt>(collection);
  corvane_json::describe<NotificationPermission>(collection);
  corvane_json::describe<LocationReply>(collection);
  corvane_json::describe<LocationAction>(collection);
  corvane_json::describe<TiroError>(collection);
  for (const auto& [key, description] : collection.entries()) {
    if (!key.starts_with("corvane_core::")) continue;  // the standard types and wrappers
    EXPECT_EQ(description.module_path, "corvane_core::tiro") << key;
  }
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro::TiroState"),
            (std::vector<std::string_view>{"version", "revision", "show", "city", "auto_location",
                                           "located_at", "reminders", "count", "undo"}));
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro::PrayerCity"),
            (std::vector<std::string_view>{"name", "latitude", "longitude", "timezone", "method", "hanafi",
                                           "high_latitude"}));
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro::ReminderSettings"),
            (std::vector<std::string_view>{"prayer", "reading_minute", "name_minute", "sound"}));
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro::LocationFix"),
            (std::vector<std::string_view>{"latitude", "longitude", "accuracy_meters", "observed_at",
                                           "locality", "timezone"}));
  EXPECT_EQ(described_variants(collection, "corvane_core::tiro::TiroChange"),
            (std::vector<std::string_view>{"Increment", "Undo", "Reset", "Configure", "Locate", "Reminders",
                                           "Show"}));
  EXPECT_EQ(described_tag(collection, "corvane_core::tiro::TiroChange"), "kind");
  EXPECT_EQ(described_tag(collection, "corvane_core::tiro::TiroCall"), "kind");
  EXPECT_EQ(described_tag(collection, "corvane_core::tiro::ReminderKind"), std::nullopt);
  EXPECT_EQ(described_module(collection, "corvane_core::tiro::LocationStatus"), "corvane_core::tiro");
  EXPECT_EQ(described_variants(collection, "corvane_core::tiro::TiroError"),
            (std::vector<std::string_view>{"Unavailable", "Invalid", "Conflict", "Capacity"}));
}

}  // namespace
}  // namespace corvane_core::tiro
