#include "corvane_ipc/history.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_ipc {
namespace {

HistoryCall page(std::string query, std::uint16_t limit, std::optional<std::string> before = std::nullopt) {
  return HistoryCall{HistoryCall::Page{.query = std::move(query),
                                       .range = HistoryRange::Everything,
                                       .before = std::move(before),
                                       .limit = limit}};
}

HistoryCall forget(std::size_t count, std::string url = "https://example.com/a") {
  return HistoryCall{HistoryCall::Forget{.urls = std::vector<std::string>(count, url)}};
}

HistoryCall reopen(std::string id) {
  return HistoryCall{HistoryCall::ReopenClosed{.id = std::move(id)}};
}

TEST(HistoryCallValidate, Table) {
  struct Case {
    std::string_view name;
    HistoryCall call;
    bool valid;
  };
  const Case cases[] = {
      {"empty query, limit 200", page("", 200), true},
      {"limit 0", page("", 0), false},
      {"limit 201", page("", 201), false},
      {"query of 512 bytes", page(std::string(512, 'q'), 10), true},
      {"query of 513 bytes", page(std::string(513, 'q'), 10), false},
      {"query of 171 three-byte characters (513 bytes)",
       page(
           [] {
             std::string text;
             for (int i = 0; i < 171; ++i) text += "\xE2\x82\xAC";
             return text;
           }(),
           10),
       false},
      {"before the largest signed 64-bit value", page("", 10, "9223372036854775807"), true},
      {"before one above it", page("", 10, "9223372036854775808"), false},
      {"before 42", page("", 10, "42"), true},
      {"before +42", page("", 10, "+42"), true},
      {"before 0042", page("", 10, "0042"), true},
      {"before empty", page("", 10, ""), false},
      {"before +", page("", 10, "+"), false},
      {"before -", page("", 10, "-"), false},
      {"before 0", page("", 10, "0"), false},
      {"before -5", page("", 10, "-5"), false},
      {"before +-5", page("", 10, "+-5"), false},
      {"before with a blank", page("", 10, " 42"), false},
      {"before 4.2", page("", 10, "4.2"), false},
      {"forget nothing", forget(0), false},
      {"forget 100 addresses", forget(100), true},
      {"forget 101 addresses", forget(101), false},
      {"forget about:blank", forget(1, "about:blank"), true},
      {"forget an address with a password",
       HistoryCall{HistoryCall::Forget{.urls = {"https://example.com/", "https://u:p@example.com/"}}}, false},
      {"forget a file address", forget(1, "file:///etc/passwd"), false},
      {"clear everything", HistoryCall{HistoryCall::Clear{.range = HistoryRange::Everything}}, true},
      {"clear since 1", HistoryCall{HistoryCall::ClearSince{.since = 1}}, true},
      {"clear since 0", HistoryCall{HistoryCall::ClearSince{.since = 0}}, false},
      {"closed tabs", HistoryCall{HistoryCall::ClosedTabs{}}, true},
      {"reopen a canonical id", reopen("01HZX5Q3N4K0000000000000AB"), true},
      {"reopen a lower-case id", reopen("01hzx5q3n4k0000000000000ab"), false},
      {"reopen 25 characters", reopen("01HZX5Q3N4K0000000000000A"), false},
      {"reopen 27 characters", reopen("01HZX5Q3N4K0000000000000ABC"), false},
      {"reopen an id beginning with 8", reopen("81HZX5Q3N4K0000000000000AB"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.call), c.valid) << c.name;
}

TEST(HistoryCallJson, Reading) {
  struct Case {
    std::string_view text;
    std::optional<HistoryCall> call;  // none: the read fails
  };
  const Case cases[] = {
      {R"({"kind":"page","query":"","range":"everything","limit":200})", page("", 200)},
      {R"({"limit":5,"before":null,"range":"everything","query":"q","kind":"page"})", page("q", 5)},
      {R"({"kind":"page","query":"","range":"everything","before":"7","limit":5})", page("", 5, "7")},
      {R"({"kind":"page","query":"","range":"everything","limit":70000})", std::nullopt},
      {R"({"kind":"page","query":"","range":"everything","limit":5,"extra":1})", std::nullopt},
      {R"({"kind":"page","query":"","range":"month","limit":5})", std::nullopt},
      {R"({"kind":"page","range":"everything","limit":5})", std::nullopt},
      {R"({"kind":"closed_tabs","extra":1})", HistoryCall{HistoryCall::ClosedTabs{}}},
      {R"({"kind":"clear","range":"hour"})", HistoryCall{HistoryCall::Clear{.range = HistoryRange::Hour}}},
      {R"({"kind":"clear_since","since":5})", std::nullopt},
      {R"({"kind":"forget","urls":["https://a.example/"]})",
       HistoryCall{HistoryCall::Forget{.urls = {"https://a.example/"}}}},
      {R"({"kind":"reopen_closed","id":"x"})", reopen("x")},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<HistoryCall>(c.text);
    ASSERT_EQ(read.has_value(), c.call.has_value()) << c.text;
    if (c.call) {
      EXPECT_EQ(*read, *c.call) << c.text;
    }
  }
}

TEST(HistoryCallJson, UnknownKeyNamesTheVariantsKeysInOrder) {
  const auto read =
      corvane_json::from_text<HistoryCall>(R"({"kind":"page","query":"","range":"day","limit":5,"extra":1})");
  ASSERT_FALSE(read.has_value());
  const std::string message = read.error().display();
  EXPECT_NE(message.find("unknown field `extra`, expected one of `query`, `range`, `before`, `limit`"),
            std::string::npos)
      << message;
}

TEST(HistoryResponseJson, Forms) {
  EXPECT_EQ(
      corvane_json::to_json(HistoryResponse{HistoryResponse::Page{
          .visits = {{.id = "12",
                      .url = "https://a.example/",
                      .title = "A",
                      .visited_at = "1700000000",
                      .icon = IconRef{.origin = "https://a.example", .revision = "00000000000000ff"}},
                     {.id = "9", .url = "https://b.example/", .title = "", .visited_at = "1", .icon = {}}},
          .next = "9"}}),
      R"({"kind":"page","visits":[{"id":"12","url":"https://a.example/","title":"A",)"
      R"("visited_at":"1700000000","icon":{"origin":"https://a.example","revision":"00000000000000ff"}},)"
      R"({"id":"9","url":"https://b.example/","title":"","visited_at":"1","icon":null}],"next":"9"})");
  EXPECT_EQ(corvane_json::to_json(HistoryResponse{HistoryResponse::Page{}}),
            R"({"kind":"page","visits":[],"next":null})");
  EXPECT_EQ(corvane_json::to_json(HistoryResponse{HistoryResponse::Removed{.count = 3}}),
            R"({"kind":"removed","count":3})");
  EXPECT_EQ(corvane_json::to_json(
                HistoryResponse{HistoryResponse::ClosedTabs{.tabs = {{.id = "01HZX5Q3N4K0000000000000AB",
                                                                      .url = "https://a.example/",
                                                                      .title = "A",
                                                                      .icon = {}}}}}),
            R"({"kind":"closed_tabs","tabs":[{"id":"01HZX5Q3N4K0000000000000AB","url":"https://a.example/",)"
            R"("title":"A","icon":null}]})");
  EXPECT_EQ(corvane_json::to_json(HistoryResponse{HistoryResponse::Reopened{}}), R"({"kind":"reopened"})");
  EXPECT_EQ(corvane_json::to_json(HistoryResponse{HistoryResponse::Error{.error = HistoryError::Capacity}}),
            R"({"kind":"error","error":"capacity"})");
}

TEST(HistoryJson, DescriptionsInTheModuleCorvaneIpc) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<HistoryCall>(collection);
  corvane_json::describe<HistoryResponse>(collection);
  for (const std::string_view key :
       {"corvane_ipc::HistoryCall", "corvane_ipc::HistoryRange", "corvane_ipc::HistoryResponse",
        "corvane_ipc::HistoryVisitView", "corvane_ipc::HistoryError"}) {
    EXPECT_NE(collection.find(key), nullptr) << key;
  }
  const corvane_json::NamedDescription* call = collection.find("corvane_ipc::HistoryCall");
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(call->body.has_value());
  std::vector<std::string_view> names;
  for (const auto& variant : std::get<corvane_json::UnionShape>(call->body->value).variants) {
    names.push_back(variant.name);
  }
  // The shell's own variant is described too, in declaration order.
  EXPECT_EQ(names, (std::vector<std::string_view>{"Page", "Forget", "Clear", "ClearSince", "ClosedTabs",
                                                  "ReopenClosed"}));
}

}  // namespace
}  // namespace corvane_ipc
