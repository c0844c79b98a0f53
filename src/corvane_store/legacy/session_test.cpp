#include "corvane_store/legacy/session.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"

namespace corvane_store::legacy {
namespace {

namespace core_session = corvane_core::session;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}
std::string list(const std::string& element, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + element;
  return out + "]";
}

std::string second_form(std::string_view profiles = R"([{"id":"p1","name":"Me","kind":"Default"}])",
                        std::string_view items = "[]", std::string_view more = "") {
  return R"({"v":2,"profiles":)" + std::string(profiles) +
         R"(,"spaces":[{"id":"s1","profile":"p1","name":"Home"}],)" + R"("items":)" + std::string(items) +
         std::string(more) + "}";
}
std::string tabs(std::size_t count, std::string_view active = "0") {
  return R"({"tabs":)" + list(R"({"url":"https://example.com/","title":"Example"})", count) +
         R"(,"active":)" + std::string(active) + "}";
}

enum class Form { None, Second, First };

struct LegacyCase {
  std::string name;
  std::string text;
  std::optional<std::string> second_refusal;  // the second form's decoder; none: it decodes
  std::optional<std::string> first_refusal;   // the first form's decoder
  Form imported;                              // what read_legacy_session makes of the text
};

TEST(LegacySession, TriesTheSecondFormThenTheFirstAndKeepsOnlyWhatTheImportAccepts) {
  const std::string second_unknown =
      "unknown field `tabs`, expected one of `v`, `profiles`, `spaces`, `items`, "
      "`active_space`, `active_item`, `splits`";
  const std::string first_unknown = "unknown field `v`, expected `tabs` or `active`";
  const std::string leaf27 = R"(,"splits":{"leaf":")" + repeat("x", 27) + R"("})";
  const std::vector<LegacyCase> cases = {
      {"no tabs, active 0", tabs(0), second_unknown, std::nullopt, Form::First},
      {"no tabs, active 1", tabs(0, "1"), second_unknown, std::nullopt, Form::None},
      {"active at the last tab", tabs(3, "2"), second_unknown, std::nullopt, Form::First},
      {"active past the tabs", tabs(3, "3"), second_unknown, std::nullopt, Form::None},
      {"active -1", tabs(1, "-1"), second_unknown, "invalid value: integer `-1`, expected u64", Form::None},
      {"1,024 tabs", tabs(1024), second_unknown, std::nullopt, Form::First},
      {"1,025 tabs", tabs(1025), second_unknown, "array exceeds persistence limit", Form::None},
      {"an 8,193-byte tab url", R"({"tabs":[{"url":")" + repeat("u", 8193) + R"(","title":""}],"active":0})",
       second_unknown, "array element exceeds persistence limit", Form::None},
      {"a tab without a title", R"({"tabs":[{"url":"https://example.com/"}],"active":0})", second_unknown,
       "missing field `title`", Form::None},
      {"the second form", second_form(), std::nullopt, first_unknown, Form::Second},
      {"form number 1", R"({"v":1)" + second_form().substr(6), std::nullopt, first_unknown, Form::None},
      {"an unknown key", second_form(R"([])", "[]", R"(,"tabs":[])"), second_unknown,
       "unknown field `v`, expected `tabs` or `active`", Form::None},
      {"an incognito profile", second_form(R"([{"id":"p1","name":"Me","kind":"Incognito"}])"),
       "array element exceeds persistence limit", first_unknown, Form::None},
      {"a named profile", second_form(R"([{"id":"p1","name":"Me","kind":"Named"}])"), std::nullopt,
       first_unknown, Form::Second},
      {"a 27-byte profile id",
       second_form(R"([{"id":")" + repeat("p", 27) + R"(","name":"Me","kind":"Named"}])"),
       "array element exceeds persistence limit", first_unknown, Form::None},
      {"65 profiles", second_form(list(R"({"id":"p","name":"n","kind":"Named"})", 65)),
       "array exceeds persistence limit", first_unknown, Form::None},
      {"an item of only its id", second_form("[]", R"([{"id":"i1"}])"), std::nullopt, first_unknown,
       Form::Second},
      {"an item as a short array", second_form("[]", R"([["i1"]])"),
       "invalid length 1, expected struct StoredItem with 8 elements", first_unknown, Form::None},
      {"a Today section", second_form("[]", R"([{"id":"i1","section":"Today"}])"), std::nullopt,
       first_unknown, Form::Second},
      {"a 7-byte section", second_form("[]", R"([{"id":"i1","section":"Pinned1"}])"),
       "array element exceeds persistence limit", first_unknown, Form::None},
      {"1,025 items", second_form("[]", list(R"({"id":"i"})", 1025)), "array exceeds persistence limit",
       first_unknown, Form::None},
      {"a 26-byte active item", second_form("[]", "[]", R"(,"active_item":")" + repeat("i", 26) + "\""),
       std::nullopt, first_unknown, Form::Second},
      {"a 27-byte active item", second_form("[]", "[]", R"(,"active_item":")" + repeat("i", 27) + "\""),
       std::nullopt, first_unknown, Form::None},
      {"a split tree",
       second_form("[]", "[]", R"(,"splits":{"axis":"col","ratio":0.5,"a":{"leaf":"i1"},"b":{"leaf":"i2"}})"),
       std::nullopt, first_unknown, Form::Second},
      {"a 27-byte split leaf", second_form("[]", "[]", leaf27), "legacy split leaf exceeds limit",
       first_unknown, Form::None},
      {"a string over the scan's limit", tabs(0).replace(1, 0, R"("x":")" + repeat("x", 16'385) + R"(",)"),
       "JSON string exceeds allocation limit", "JSON string exceeds allocation limit", Form::None},
      {"text after the value", tabs(0) + " x", second_unknown, "trailing characters", Form::None},
      {"a tab the core would not keep", R"({"tabs":[{"url":"not an address","title":"A"}],"active":0})",
       second_unknown, std::nullopt, Form::None},
      {"a title the core would clean",
       R"({"tabs":[{"url":"https://a.example/","title":"A\u0007"}],"active":0})", second_unknown,
       std::nullopt, Form::None},
  };
  for (const LegacyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto second = decode_stored_session(c.text);
    EXPECT_EQ(second ? std::nullopt : std::optional<std::string>(second.error()), c.second_refusal);
    const auto first = decode_v1_session(c.text);
    EXPECT_EQ(first ? std::nullopt : std::optional<std::string>(first.error()), c.first_refusal);
    const auto imported = read_legacy_session(c.text);
    const Form form = !imported ? Form::None : imported->index() == 0 ? Form::Second : Form::First;
    EXPECT_EQ(form, c.imported);
  }
}

TEST(LegacySession, RefusesATextOverSixteenMebibytesBeforeReadingIt) {
  std::string text = tabs(1);
  text.resize(kMaxLegacyTextBytes, ' ');
  EXPECT_TRUE(read_legacy_session(text));
  text.push_back(' ');
  EXPECT_FALSE(read_legacy_session(text));
  EXPECT_FALSE(read_legacy_session(std::nullopt));
}

TEST(LegacySession, TheFirstFormBecomesOnePersonalProfileWithOneSpaceOfItsTabs) {
  const auto imported = read_legacy_session(
      R"({"tabs":[{"url":"https://a.example/","title":"A"},{"url":"https://b.example/x","title":"B"}],"active":1})");
  ASSERT_TRUE(imported);
  const auto& state = std::get<core_session::SessionState>(*imported);
  ASSERT_EQ(state.profiles.size(), 1u);
  EXPECT_EQ(state.profiles[0].name, "Personal");
  EXPECT_EQ(state.profiles[0].kind, corvane_core::profiles::ProfileKind::Default);
  ASSERT_EQ(state.spaces.size(), 1u);
  EXPECT_EQ(state.spaces[0].name, "Space");
  EXPECT_EQ(state.spaces[0].profile, state.profiles[0].id);
  EXPECT_EQ(state.spaces[0].look, corvane_core::spaces::SpaceLook{});
  ASSERT_EQ(state.items.size(), 2u);
  std::vector<std::string> urls;
  for (const auto& item : state.items) {
    EXPECT_EQ(corvane_core::item::space_of(item.placement), state.spaces[0].id);
    urls.push_back(std::get<core_session::PersistedKind::Tab>(item.kind.value).url);
  }
  EXPECT_EQ(urls, (std::vector<std::string>{"https://a.example/", "https://b.example/x"}));
  EXPECT_EQ(state.active_space, state.spaces[0].id);
  EXPECT_EQ(state.active_item, state.items[1].id);
  EXPECT_EQ(core_session::canonicalize(state), state);
}

TEST(LegacySession, ReadsRowOneOfTheLegacyDatabasesSessionTable) {
  corvane_base::TempDir dir("legacy-session");
  auto db = corvane_sqlite::Database::open(dir / "default.sqlite", {});
  ASSERT_TRUE(db);
  EXPECT_FALSE(load_legacy_session(*db));  // no table
  ASSERT_TRUE(db->exec("CREATE TABLE session (id INTEGER PRIMARY KEY, data TEXT NOT NULL);"));
  EXPECT_FALSE(load_legacy_session(*db));  // no row

  const std::string text = second_form(
      R"([{"id":"p1","name":"Me","kind":"Default"}])",
      R"([{"id":"f1","space":"s1","folder":"Reading"},{"id":"t1","parent":"f1","url":"https://a.example/","title":null}])",
      R"(,"active_space":"s1","splits":{"leaf":"t1"})");
  auto insert = db->prepare("INSERT INTO session (id, data) VALUES (1, ?1)");
  ASSERT_TRUE(insert);
  ASSERT_TRUE(insert->bind_text(1, text));
  ASSERT_TRUE(insert->step());
  const auto loaded = load_legacy_session(*db);
  ASSERT_TRUE(loaded);
  StoredSession expected;
  expected.v = 2;
  expected.profiles = {{"p1", "Me", "Default"}};
  expected.spaces = {{"s1", "p1", "Home"}};
  expected.items = {
      {"f1", std::nullopt, std::nullopt, "s1", std::nullopt, "Reading", std::nullopt, std::nullopt},
      {"t1", "f1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "https://a.example/",
       std::nullopt}};
  expected.active_space = "s1";
  expected.splits = pane::StoredPane{pane::StoredPane::Leaf{"t1"}};
  EXPECT_EQ(std::get<StoredSession>(*loaded), expected);

  ASSERT_TRUE(db->exec(R"(UPDATE session SET data = '{"tabs":[],"active":0}' WHERE id = 1;)"));
  const auto first = load_legacy_session(*db);
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<core_session::SessionState>(*first));
}

}  // namespace
}  // namespace corvane_store::legacy
