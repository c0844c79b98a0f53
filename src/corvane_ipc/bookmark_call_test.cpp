#include "corvane_ipc/bookmark_call.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_ipc {
namespace {

TEST(BookmarkCall, BookmarkIdAcceptsOnlyTheCanonicalText) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> id;
  };
  const std::vector<Case> cases = {
      {"1", 1},
      {"42", 42},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"10000000000000000000", std::nullopt},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"+5", std::nullopt},
      {"01", std::nullopt},
      {"007", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bookmark_id(c.text), c.id) << '"' << c.text << '"';
}

TEST(BookmarkCall, ValidateByVariant) {
  const std::string title_2048(2048, 't');
  const std::string title_2049(2049, 't');
  struct Case {
    const char* name;
    BookmarkCall call;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"list top level", BookmarkCall{BookmarkCall::List{}}, true},
      {"list folder", BookmarkCall{BookmarkCall::List{"7"}}, true},
      {"list folder 07", BookmarkCall{BookmarkCall::List{"07"}}, false},
      {"reveal", BookmarkCall{BookmarkCall::Reveal{"3"}}, true},
      {"reveal 0", BookmarkCall{BookmarkCall::Reveal{"0"}}, false},
      {"search", BookmarkCall{BookmarkCall::Search{"news"}}, true},
      {"search blank", BookmarkCall{BookmarkCall::Search{" \t\u00a0"}}, false},
      {"search of 512 bytes", BookmarkCall{BookmarkCall::Search{std::string(512, 'q')}}, true},
      {"search of 513 bytes", BookmarkCall{BookmarkCall::Search{std::string(513, 'q')}}, false},
      {"add folder at top", BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "Work"}}, true},
      {"add folder in parent", BookmarkCall{BookmarkCall::AddFolder{"2", "Work"}}, true},
      {"add folder bad parent", BookmarkCall{BookmarkCall::AddFolder{"x", "Work"}}, false},
      {"add folder three spaces", BookmarkCall{BookmarkCall::AddFolder{std::nullopt, "   "}}, false},
      {"add folder 2048 bytes", BookmarkCall{BookmarkCall::AddFolder{std::nullopt, title_2048}}, true},
      {"add folder 2049 bytes", BookmarkCall{BookmarkCall::AddFolder{std::nullopt, title_2049}}, false},
      {"add link empty title", BookmarkCall{BookmarkCall::AddLink{std::nullopt, "", "https://a.example/"}},
       true},
      {"add link blank title", BookmarkCall{BookmarkCall::AddLink{std::nullopt, "  ", "a.example"}}, true},
      {"add link url of spaces", BookmarkCall{BookmarkCall::AddLink{std::nullopt, "A", "   "}}, false},
      {"add link url of 8192 bytes",
       BookmarkCall{BookmarkCall::AddLink{std::nullopt, "A", std::string(8192, 'u')}}, true},
      {"add link url of 8193 bytes",
       BookmarkCall{BookmarkCall::AddLink{std::nullopt, "A", std::string(8193, 'u')}}, false},
      {"add link title 2049 bytes",
       BookmarkCall{BookmarkCall::AddLink{std::nullopt, title_2049, "a.example"}}, false},
      {"add link bad parent", BookmarkCall{BookmarkCall::AddLink{"-1", "A", "a.example"}}, false},
      {"rename", BookmarkCall{BookmarkCall::Rename{"5", "New"}}, true},
      {"rename three spaces", BookmarkCall{BookmarkCall::Rename{"5", "   "}}, false},
      {"rename 2049 bytes", BookmarkCall{BookmarkCall::Rename{"5", title_2049}}, false},
      {"rename bad id", BookmarkCall{BookmarkCall::Rename{"+5", "New"}}, false},
      {"move to top", BookmarkCall{BookmarkCall::Move{"5", std::nullopt, 4'000'000'000U}}, true},
      {"move into folder", BookmarkCall{BookmarkCall::Move{"5", "6", 0}}, true},
      {"move bad parent", BookmarkCall{BookmarkCall::Move{"5", "", 0}}, false},
      {"remove", BookmarkCall{BookmarkCall::Remove{"9"}}, true},
      {"remove bad id", BookmarkCall{BookmarkCall::Remove{""}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(validate(c.call), c.valid) << c.name;
}

TEST(BookmarkCall, ReadsItsJsonForm) {
  struct Case {
    const char* text;
    BookmarkCall call;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"list"})", BookmarkCall{BookmarkCall::List{}}},
      {R"({"kind":"list","folder":null})", BookmarkCall{BookmarkCall::List{}}},
      {R"({"kind":"list","folder":"12"})", BookmarkCall{BookmarkCall::List{"12"}}},
      {R"({"kind":"add_link","title":"","url":"a.example"})",
       BookmarkCall{BookmarkCall::AddLink{std::nullopt, "", "a.example"}}},
      {R"({"kind":"move","id":"3","parent":"4","index":4294967295})",
       BookmarkCall{BookmarkCall::Move{"3", "4", 4294967295U}}},
  };
  for (const auto& c : cases) {
    auto call = corvane_json::from_text<BookmarkCall>(c.text);
    ASSERT_TRUE(call.has_value()) << c.text << ": " << corvane_json::to_string(call.error());
    EXPECT_EQ(*call, c.call) << c.text;
  }
}

TEST(BookmarkCall, RefusesWhatDoesNotDecode) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const std::vector<Case> cases = {
      {R"({"kind":"move","id":"3","index":-1})", "-1"},
      {R"({"kind":"move","id":"3","index":4294967296})", "4294967296"},
      {R"({"kind":"rename","id":"3","title":"x","url":"y"})",
       "unknown field `url`, expected `id` or `title`"},
      {R"({"kind":"add_link","title":"x"})", "missing field `url`"},
      {R"({"kind":"copy","id":"3"})", "unknown variant `copy`"},
  };
  for (const auto& c : cases) {
    auto call = corvane_json::from_text<BookmarkCall>(c.text);
    ASSERT_FALSE(call.has_value()) << c.text;
    EXPECT_NE(corvane_json::to_string(call.error()).find(c.message_part), std::string::npos)
        << c.text << ": " << corvane_json::to_string(call.error());
  }
}

}  // namespace
}  // namespace corvane_ipc
