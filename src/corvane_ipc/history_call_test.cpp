#include "corvane_ipc/history_call.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_ipc {
namespace {

HistoryCall page(std::string query, std::uint16_t limit, std::optional<std::string> before = std::nullopt) {
  return HistoryCall{HistoryCall::Page{std::move(query), HistoryRange::Everything, std::move(before), limit}};
}

HistoryCall forget(std::size_t count, std::string url = "https://example.com/") {
  return HistoryCall{HistoryCall::Forget{std::vector<std::string>(count, url)}};
}

TEST(HistoryCall, ValidateByVariant) {
  struct Case {
    const char* name;
    HistoryCall call;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"page of everything, empty query, limit 200", page("", 200), true},
      {"limit 0", page("", 0), false},
      {"limit 201", page("", 201), false},
      {"query of 512 bytes", page(std::string(512, 'q'), 1), true},
      {"query of 513 bytes", page(std::string(513, 'q'), 1), false},
      {"before 42", page("", 10, "42"), true},
      {"before +42", page("", 10, "+42"), true},
      {"before 0042", page("", 10, "0042"), true},
      {"before largest", page("", 10, "9223372036854775807"), true},
      {"before one above largest", page("", 10, "9223372036854775808"), false},
      {"before empty", page("", 10, ""), false},
      {"before lone plus", page("", 10, "+"), false},
      {"before lone minus", page("", 10, "-"), false},
      {"before 0", page("", 10, "0"), false},
      {"before -5", page("", 10, "-5"), false},
      {"before with a space", page("", 10, " 42"), false},
      {"before 4.2", page("", 10, "4.2"), false},
      {"forget none", forget(0), false},
      {"forget 1", forget(1), true},
      {"forget 100", forget(100), true},
      {"forget 101", forget(101), false},
      {"forget about:blank", forget(1, "about:blank"), true},
      {"forget a refused address",
       HistoryCall{HistoryCall::Forget{{"https://a.example/", "javascript:alert(1)", "https://b.example/"}}},
       false},
      {"forget with a password", forget(1, "https://user:pw@example.com/"), false},
      {"clear", HistoryCall{HistoryCall::Clear{HistoryRange::Hour}}, true},
      {"clear since 1", HistoryCall{HistoryCall::ClearSince{1}}, true},
      {"clear since 0", HistoryCall{HistoryCall::ClearSince{0}}, false},
      {"clear since -1", HistoryCall{HistoryCall::ClearSince{-1}}, false},
      {"closed tabs", HistoryCall{HistoryCall::ClosedTabs{}}, true},
      {"reopen canonical", HistoryCall{HistoryCall::ReopenClosed{"01J9ZKQ4Y8V3W6T2R5N7M0P1PR"}}, true},
      {"reopen lower case", HistoryCall{HistoryCall::ReopenClosed{"01j9zkq4y8v3w6t2r5n7m0p1pr"}}, false},
      {"reopen 25 characters", HistoryCall{HistoryCall::ReopenClosed{"01J9ZKQ4Y8V3W6T2R5N7M0P1P"}}, false},
      {"reopen 27 characters", HistoryCall{HistoryCall::ReopenClosed{"01J9ZKQ4Y8V3W6T2R5N7M0P1PRR"}}, false},
      {"reopen first character 8", HistoryCall{HistoryCall::ReopenClosed{"81J9ZKQ4Y8V3W6T2R5N7M0P1PR"}},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.call), c.valid) << c.name;
}

TEST(HistoryCall, QueryLimitCountsBytesNotCharacters) {
  std::string two_byte;
  for (int i = 0; i < 256; ++i) two_byte += "\xC3\xA9";  // 256 characters, 512 bytes
  EXPECT_TRUE(validate(page(two_byte, 1)));
  EXPECT_FALSE(validate(page(two_byte + "e", 1)));
}

TEST(HistoryCall, ReadsItsJsonForm) {
  auto call = corvane_json::from_text<HistoryCall>(
      R"({"kind":"page","query":"news","range":"week","before":"17","limit":50})");
  ASSERT_TRUE(call.has_value()) << corvane_json::to_string(call.error());
  EXPECT_EQ(*call, (HistoryCall{HistoryCall::Page{"news", HistoryRange::Week, "17", 50}}));

  auto without_before =
      corvane_json::from_text<HistoryCall>(R"({"kind":"page","query":"","range":"hour","limit":1})");
  ASSERT_TRUE(without_before.has_value());
  EXPECT_EQ(*without_before, (HistoryCall{HistoryCall::Page{"", HistoryRange::Hour, std::nullopt, 1}}));

  auto closed = corvane_json::from_text<HistoryCall>(R"({"kind":"closed_tabs","extra":1})");
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(*closed, HistoryCall{HistoryCall::ClosedTabs{}});

  auto reopen = corvane_json::from_text<HistoryCall>(R"({"kind":"reopen_closed","id":"x"})");
  ASSERT_TRUE(reopen.has_value());
  EXPECT_FALSE(validate(*reopen));
}

TEST(HistoryCall, RefusesWhatDoesNotDecode) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"page","query":"","range":"day","limit":1,"extra":2})", "unknown field `extra`"},
      {R"({"kind":"page","query":"","range":"day","limit":70000})", "70000"},
      {R"({"kind":"clear_since","since":5})", "unknown variant `clear_since`"},
      {R"({"kind":"clear","range":"month"})", "unknown variant `month`"},
  };
  for (const auto& c : cases) {
    auto call = corvane_json::from_text<HistoryCall>(c.text);
    ASSERT_FALSE(call.has_value()) << c.text;
    EXPECT_NE(corvane_json::to_string(call.error()).find(c.message_part), std::string::npos)
        << c.text << ": " << corvane_json::to_string(call.error());
  }
  auto extra =
      corvane_json::from_text<HistoryCall>(R"({"kind":"page","query":"","range":"day","limit":1,"x":2})");
  ASSERT_FALSE(extra.has_value());
  EXPECT_NE(
      corvane_json::to_string(extra.error()).find("expected one of `query`, `range`, `before`, `limit`"),
      std::string::npos)
      << corvane_json::to_string(extra.error());
}

TEST(HistoryCall, DecimalReading) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const std::vector<Case> cases = {
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"0042", 42},
      {"0", 0},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"1a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_decimal_i64(c.text), c.value) << c.text;
}

TEST(HistoryCall, RangeReachesBack) {
  EXPECT_EQ(range_seconds(HistoryRange::Hour), 3'600);
  EXPECT_EQ(range_seconds(HistoryRange::Day), 86'400);
  EXPECT_EQ(range_seconds(HistoryRange::Week), 604'800);
  EXPECT_EQ(range_seconds(HistoryRange::Everything), std::nullopt);
}

}  // namespace
}  // namespace corvane_ipc
