#include "corvane_ipc/time.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_ipc::time {
namespace {

TimeCall report(std::uint32_t bucket_hours, std::uint32_t buckets,
                std::optional<std::string> site = std::nullopt) {
  return TimeCall{TimeCall::Report{
      .from_hour = -5, .bucket_hours = bucket_hours, .buckets = buckets, .site = std::move(site)}};
}

TimeCall focus_days(std::uint32_t days) {
  return TimeCall{TimeCall::FocusDays{.from_day = -3, .days = days}};
}

TEST(TimeCallValidate, Table) {
  struct Case {
    std::string_view name;
    TimeCall call;
    bool valid;
  };
  const Case cases[] = {
      {"hourly report", report(1, 24), true},
      {"daily report of 31 days", report(24, 31), true},
      {"buckets of 2 hours", report(2, 4), false},
      {"no bucket", report(24, 0), false},
      {"32 buckets", report(24, 32), false},
      {"an empty site", report(24, 7, ""), false},
      {"a site of 253 bytes", report(24, 7, std::string(253, 's')), true},
      {"a site of 254 bytes", report(24, 7, std::string(254, 's')), false},
      {"31 focus days from a day before the epoch", focus_days(31), true},
      {"no focus day", focus_days(0), false},
      {"32 focus days", focus_days(32), false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.call), c.valid) << c.name;
}

TEST(TimeCallJson, Reading) {
  struct Case {
    std::string_view text;
    std::optional<TimeCall> call;  // none: the read fails
  };
  const Case cases[] = {
      {R"({"kind":"report","from_hour":-5,"bucket_hours":1,"buckets":24})", report(1, 24)},
      {R"({"kind":"report","from_hour":-5,"bucket_hours":1,"buckets":24,"site":null})", report(1, 24)},
      {R"({"kind":"report","from_hour":-5,"bucket_hours":24,"buckets":7,"site":"a.example"})",
       report(24, 7, "a.example")},
      {R"({"kind":"report","from_hour":-5,"bucket_hours":1,"buckets":24,"extra":1})", std::nullopt},
      {R"({"kind":"focus_days","from_day":-3,"days":31})", focus_days(31)},
      {R"({"kind":"focus_days","from_day":-3,"days":-1})", std::nullopt},
      {R"({"kind":"month"})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<TimeCall>(c.text);
    ASSERT_EQ(read.has_value(), c.call.has_value()) << c.text;
    if (c.call) {
      EXPECT_EQ(*read, *c.call) << c.text;
    }
  }
}

TEST(TimeResponseJson, Forms) {
  EXPECT_EQ(
      corvane_json::to_json(TimeResponse{TimeResponse::Report{
          .buckets = {{.browse = 60, .work = 0}, {.browse = 0, .work = 0}},
          .previous = {.browse = 5, .work = 7},
          .sites = {{.site = "a.example",
                     .icon = IconRef{.origin = "https://a.example", .revision = "0000000000000001"},
                     .seconds = 60,
                     .opens = 2,
                     .series = {60, 0}},
                    {.site = "b.example", .icon = {}, .seconds = 0, .opens = 1, .series = {}}}}}),
      R"({"kind":"report","buckets":[{"browse":60,"work":0},{"browse":0,"work":0}],)"
      R"("previous":{"browse":5,"work":7},"sites":[{"site":"a.example","icon":{"origin":"https://a.example",)"
      R"("revision":"0000000000000001"},"seconds":60,"opens":2,"series":[60,0]},)"
      R"({"site":"b.example","icon":null,"seconds":0,"opens":1,"series":[]}]})");
  EXPECT_EQ(corvane_json::to_json(TimeResponse{TimeResponse::FocusDays{
                .days = {{.day = 20000, .seconds = 1500, .sessions = 2, .completed = 1}}}}),
            R"({"kind":"focus_days","days":[{"day":20000,"seconds":1500,"sessions":2,"completed":1}]})");
  EXPECT_EQ(corvane_json::to_json(TimeResponse{TimeResponse::Error{.error = TimeError::Invalid}}),
            R"({"kind":"error","error":"invalid"})");
  EXPECT_EQ(corvane_json::to_json(TimeResponse{TimeResponse::Error{.error = TimeError::Capacity}}),
            R"({"kind":"error","error":"capacity"})");
}

TEST(TimeJson, DescriptionsCarryTheMeanings) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<TimeCall>(collection);
  corvane_json::describe<TimeResponse>(collection);
  for (const std::string_view key : {"corvane_ipc::time::TimeCall", "corvane_ipc::time::TimeResponse",
                                     "corvane_ipc::time::TimeBucketView", "corvane_ipc::time::SiteTimeView",
                                     "corvane_ipc::time::FocusDayView", "corvane_ipc::time::TimeError"}) {
    EXPECT_NE(collection.find(key), nullptr) << key;
  }
  const corvane_json::NamedDescription* bucket = collection.find("corvane_ipc::time::TimeBucketView");
  ASSERT_NE(bucket, nullptr);
  EXPECT_EQ(bucket->doc, " Seconds in one bucket, on the web and in Work.");
}

}  // namespace
}  // namespace corvane_ipc::time
