#include "corvane_store/hub/session.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/value.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/bounded_json/decode.hpp"
#include "corvane_store/pane_test_support.hpp"

namespace corvane_store::hub::session {
namespace {

namespace core_session = corvane_core::session;
using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A valid identifier text per number; the prefix letter keeps kinds apart.
std::string id(char kind, std::size_t n) {
  std::string digits = std::to_string(n);
  return "01J" + std::string(1, kind) + std::string(22 - digits.size(), '0') + digits;
}
std::string json_text(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string profile(std::size_t n, std::string_view kind = "Default", std::string name = "Work") {
  return R"({"id":)" + json_text(id('P', n)) + R"(,"name":)" + json_text(name) + R"(,"kind":)" +
         json_text(kind) + "}";
}
std::string space(std::size_t n, std::size_t profile_n = 1, std::string look = "") {
  return R"({"id":)" + json_text(id('S', n)) + R"(,"profile":)" + json_text(id('P', profile_n)) +
         R"(,"name":"Home")" + (look.empty() ? "" : R"(,"look":)" + look) + "}";
}
std::string item(std::size_t n, std::string_view placement, std::string_view kind) {
  return R"({"id":)" + json_text(id('T', n)) + R"(,"parent":null,"placement":)" + std::string(placement) +
         R"(,"kind":)" + std::string(kind) + "}";
}
std::string in_today(std::size_t space_n = 1) {
  return R"({"Space":{"space":)" + json_text(id('S', space_n)) + R"(,"section":"Today"}})";
}
std::string tab(std::string_view url = "https://example.com/", std::string_view zoom = "1.0") {
  return R"({"Tab":{"url":)" + json_text(url) + R"(,"title":"Example","zoom":)" + std::string(zoom) + "}}";
}
std::string closed(std::string_view extra = "", std::string_view zoom = "1.0") {
  return R"({"profile":)" + json_text(id('P', 1)) + R"(,"space":)" + json_text(id('S', 1)) +
         R"(,"url":"https://example.com/","title":"t","zoom":)" + std::string(zoom) + std::string(extra) +
         "}";
}
std::string list(const std::string& element, std::size_t count) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + element;
  return out + "]";
}
// A snapshot with one profile and one space, the given items and further members.
std::string snapshot(const std::string& items = "[]", const std::string& more = "") {
  return R"({"profiles":[)" + profile(1) + R"(],"spaces":[)" + space(1) + R"(],"items":)" + items + more +
         "}";
}

std::string leaf() {
  return R"({"Leaf":)" + json_text(id('T', 1)) + "}";
}
std::string branch(const std::string& a, const std::string& b, std::string_view ratio = "0.5") {
  return R"({"Branch":{"axis":"Col","ratio":)" + std::string(ratio) + R"(,"a":)" + a + R"(,"b":)" + b + "}}";
}
std::string session_pane_join(const std::string& a, const std::string& b) {
  return branch(a, b);
}
std::string deep_pane(std::size_t branches) {
  return pane_test_support::nested_pane(leaf(), branches, session_pane_join);
}
std::string bushy_pane(std::size_t leaves) {
  return pane_test_support::bushy_pane(leaf(), leaves, session_pane_join);
}

std::size_t structural_bytes(std::string_view text) {
  std::size_t count = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (in_string) {
      if (text[i] == '\\')
        ++i;
      else if (text[i] == '"')
        in_string = false;
    } else if (text[i] == '"') {
      in_string = true;
    } else if (std::string_view("[]{},:").find(text[i]) != std::string_view::npos) {
      ++count;
    }
  }
  return count;
}
// A snapshot whose "active_space" is an array of zeros, padded to exactly `total` structural bytes.
std::string with_structure(std::size_t total) {
  const std::string bare = snapshot("[]", R"(,"active_space":[0])");
  const std::size_t commas = total - structural_bytes(bare);
  return snapshot("[]", R"(,"active_space":[)" + repeat("0,", commas) + "0]");
}

struct HostileCase {
  std::string name;
  std::string text;
  std::optional<std::string> refusal;  // none: the snapshot decodes
  bool well_formed = true;             // what the general JSON reader makes of the text
};

std::vector<HostileCase> hostile_cases() {
  const auto profiles_of = [](std::size_t n) {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + profile(i);
    return R"({"profiles":[)" + out + R"(],"spaces":[],"items":[]})";
  };
  const auto spaces_of = [](std::size_t n) {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + space(i);
    return R"({"profiles":[],"spaces":[)" + out + R"(],"items":[]})";
  };
  const auto items_of = [](std::size_t n) {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += (i > 1 ? "," : "") + item(i, in_today(), tab());
    return snapshot("[" + out + "]");
  };
  const auto splits = [](const std::string& pane) { return snapshot("[]", R"(,"splits":)" + pane); };
  const auto closed_tabs = [](const std::string& tab_text, std::size_t n) {
    return snapshot("[]", R"(,"recently_closed":)" + list(tab_text, n));
  };
  const auto escaped_url = json_text(repeat("\\u0041", 2731));  // 16,386 raw bytes, 2,731 decoded
  const std::string session_id = R"(,"session_id":)" + json_text(id('C', 1));
  return {
      {"an empty text", "", "EOF while parsing a value", false},
      {"the smallest snapshot", R"({"profiles":[],"spaces":[],"items":[]})", std::nullopt},
      {"every member written", snapshot("[]", R"(,"active_space":null,"active_item":null,"splits":null)"),
       std::nullopt},
      {"no items", R"({"profiles":[],"spaces":[]})", "missing field `items`"},
      {"an unknown member", snapshot("[]", R"(,"version":2)"),
       "unknown field `version`, expected one of `profiles`, `spaces`, `items`, `active_space`, "
       "`active_item`, "
       "`splits`, `recently_closed`"},
      {"a repeated member", R"({"profiles":[],"profiles":[],"spaces":[],"items":[]})",
       "duplicate field `profiles`"},
      {"an empty active space", snapshot("[]", R"(,"active_space":"")"), "invalid SpaceId"},
      {"the record as a short array", "[[],[],[]]",
       "invalid length 3, expected struct BoundedSessionState with 7 elements"},
      {"a profile as a short array", R"({"profiles":[[")" + id('P', 1) + R"(","A"]],"spaces":[],"items":[]})",
       "invalid length 2, expected struct BoundedProfile with 3 elements"},
      {"profiles as an object", R"({"profiles":{},"spaces":[],"items":[]})",
       "invalid type: map, expected an array with at most 64 bounded elements"},
      {"144 levels of nesting", snapshot("[]", R"(,"active_space":)" + repeat("[", 143) + repeat("]", 143)),
       "invalid type: sequence, expected a string"},
      {"145 levels of nesting", snapshot("[]", R"(,"active_space":)" + repeat("[", 144) + repeat("]", 144)),
       "JSON structure exceeds allocation limit"},
      {"100,000 structural bytes", with_structure(100'000), "invalid type: sequence, expected a string"},
      {"100,001 structural bytes", with_structure(100'001), "invalid or excessive JSON structure"},
      {"a name over the string limit",
       R"({"profiles":[)" + profile(1, "Default", repeat("n", 16'385)) + R"(],"spaces":[],"items":[]})",
       "JSON string exceeds allocation limit"},
      {"a 256-digit zoom",
       snapshot("[" + item(1, in_today(), tab("https://a.example/", repeat("9", 256))) + "]"),
       "array element exceeds persistence limit"},
      {"a 257-digit zoom",
       snapshot("[" + item(1, in_today(), tab("https://a.example/", repeat("9", 257))) + "]"),
       "JSON scalar exceeds allocation limit"},
      {"64 profiles", profiles_of(64), std::nullopt},
      {"65 profiles", profiles_of(65), "array exceeds persistence limit"},
      {"512 spaces", spaces_of(512), std::nullopt},
      {"513 spaces", spaces_of(513), "array exceeds persistence limit"},
      {"1,024 items", items_of(1024), std::nullopt},
      {"1,025 items", items_of(1025), "array exceeds persistence limit"},
      {"32 closed tabs", closed_tabs(closed(), 32), std::nullopt},
      {"33 closed tabs", closed_tabs(closed(), 33), "array exceeds persistence limit"},
      {"an incognito profile", R"({"profiles":[)" + profile(1, "Incognito") + R"(],"spaces":[],"items":[]})",
       "array element exceeds persistence limit"},
      {"a 1,025-byte profile name",
       R"({"profiles":[)" + profile(1, "Default", repeat("n", 1025)) + R"(],"spaces":[],"items":[]})",
       "array element exceeds persistence limit"},
      {"a 33-byte emoji",
       R"({"profiles":[],"spaces":[)" + space(1, 1, R"({"icon":{"emoji":")" + repeat("e", 33) + R"("}})") +
           R"(],"items":[]})",
       "array element exceeds persistence limit"},
      {"a 320-byte custom theme",
       R"({"profiles":[],"spaces":[)" + space(1, 1, R"({"theme":{"custom":")" + repeat("c", 320) + R"("}})") +
           R"(],"items":[]})",
       std::nullopt},
      {"a 65-byte preset theme",
       R"({"profiles":[],"spaces":[)" + space(1, 1, R"({"theme":{"preset":")" + repeat("p", 65) + R"("}})") +
           R"(],"items":[]})",
       "array element exceeds persistence limit"},
      {"a look color of 256",
       R"({"profiles":[],"spaces":[)" + space(1, 1, R"({"color":256})") + R"(],"items":[]})",
       "invalid value: integer `256`, expected u8"},
      {"zoom 0.3 and 3.0",
       snapshot("[" + item(1, in_today(), tab("https://a.example/", "0.3")) + "," +
                item(2, in_today(), tab("https://a.example/", "3.0")) + "]"),
       std::nullopt},
      {"zoom 0.29", snapshot("[" + item(1, in_today(), tab("https://a.example/", "0.29")) + "]"),
       "array element exceeds persistence limit"},
      {"zoom 3.01", snapshot("[" + item(1, in_today(), tab("https://a.example/", "3.01")) + "]"),
       "array element exceeds persistence limit"},
      {"zoom beyond the doubles",
       snapshot("[" + item(1, in_today(), tab("https://a.example/", "1e400")) + "]"), "number out of range",
       false},
      {"an 8,192-byte url", snapshot("[" + item(1, in_today(), tab(repeat("u", 8192))) + "]"), std::nullopt},
      {"an 8,193-byte url", snapshot("[" + item(1, in_today(), tab(repeat("u", 8193))) + "]"),
       "array element exceeds persistence limit"},
      {"a url whose escapes pass the string limit",
       snapshot("[" + item(1, in_today(), tab(escaped_url.substr(1, escaped_url.size() - 2))) + "]"),
       "JSON string exceeds allocation limit"},
      {"a kind as a bare string", snapshot("[" + item(1, in_today(), R"("Tab")") + "]"),
       "invalid type: unit variant, expected struct variant"},
      {"an unknown kind", snapshot("[" + item(1, in_today(), R"({"Page":{}})") + "]"),
       "unknown variant `Page`, expected one of `Folder`, `Tab`, `BrowserTab`"},
      {"an unknown placement", snapshot("[" + item(1, R"({"Pinned":{}})", tab()) + "]"),
       "unknown variant `Pinned`, expected `Favorites` or `Space`"},
      {"favourites of nobody", snapshot("[" + item(1, R"({"Favorites":{}})", tab()) + "]"), std::nullopt},
      {"a browser tab", snapshot("[" + item(1, in_today(), R"({"BrowserTab":{"page":"source"}})") + "]"),
       std::nullopt},
      {"a tab with a number for its url", snapshot("[" + item(1, in_today(), R"({"Tab":{"url":1}})") + "]"),
       "invalid type: integer `1`, expected a string"},
      {"closed at 1000", closed_tabs(closed(session_id + R"(,"closed_at_ms":1000)"), 1), std::nullopt},
      {"closed at 999", closed_tabs(closed(session_id + R"(,"closed_at_ms":999)"), 1),
       "array element exceeds persistence limit"},
      {"closed at 2^53", closed_tabs(closed(session_id + R"(,"closed_at_ms":9007199254740992)"), 1),
       "array element exceeds persistence limit"},
      {"a close time without its session", closed_tabs(closed(R"(,"closed_at_ms":1000)"), 1),
       "array element exceeds persistence limit"},
      {"a closed tab at zoom 0.2", closed_tabs(closed("", "0.2"), 1),
       "array element exceeds persistence limit"},
      {"64 nested branches", splits(deep_pane(64)), std::nullopt},
      {"65 nested branches", splits(deep_pane(65)), "split tree exceeds depth limit"},
      {"1,024 leaves", splits(bushy_pane(1024)), std::nullopt},
      {"1,025 leaves", splits(bushy_pane(1025)), "split tree exceeds leaf limit"},
      {"ratio 0.05", splits(branch(leaf(), leaf(), "0.05")), std::nullopt},
      {"ratio 0.95", splits(branch(leaf(), leaf(), "0.95")), std::nullopt},
      {"ratio 0.04", splits(branch(leaf(), leaf(), "0.04")), "split ratio is outside persistence limits"},
      {"ratio beyond the doubles", splits(branch(leaf(), leaf(), "-1e999")), "number out of range", false},
      {"ratio NaN", splits(branch(leaf(), leaf(), "NaN")), "expected value", false},
      {"text after the snapshot", snapshot() + " {}", "trailing characters", false},
      {"a control byte in a name",
       R"({"profiles":[)" + profile(1, "Default", "a\tb") + R"(],"spaces":[],"items":[]})",
       "JSON string contains an unescaped control byte", false},
  };
}

TEST(BoundedSession, RefusesEveryHostileSnapshotWithItsExactText) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_bounded_session(c.text);
    EXPECT_EQ(decoded ? std::nullopt : std::optional<std::string>(decoded.error()), c.refusal);
    EXPECT_EQ(decode_snapshot(c.text).has_value(), decoded.has_value());
  }
}

// The scan and the strict decoder check sizes and the record form; the grammar is the general reader's.
// Every text they accept is well-formed JSON to it, and every text refused for its grammar is refused by it
// too, whatever nesting it allows.
TEST(BoundedSession, AgreesWithTheGeneralReaderOnWhatIsJson) {
  for (const HostileCase& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const bool parsed = corvane_json::parse_value(c.text, bounded_json::kNoNestingLimit).has_value();
    EXPECT_EQ(parsed, c.well_formed);
    if (!c.refusal) {
      EXPECT_TRUE(parsed);
    }
  }
}

core_session::SessionState sample_session() {
  core_session::SessionState state;
  const auto p1 = *ProfileId::parse(id('P', 1));
  const auto s1 = *SpaceId::parse(id('S', 1));
  const auto s2 = *SpaceId::parse(id('S', 2));
  const auto folder = *ItemId::parse(id('T', 1));
  const auto t2 = *ItemId::parse(id('T', 2));
  const auto t3 = *ItemId::parse(id('T', 3));
  const auto t4 = *ItemId::parse(id('T', 4));
  state.profiles.push_back({p1, "Work \xc3\xa9t\xc3\xa9", corvane_core::profiles::ProfileKind::Default});
  corvane_core::spaces::SpaceLook look;
  look.icon = corvane_core::spaces::SpaceIcon{std::string("\xf0\x9f\x8c\xb2")};
  look.color = 3;
  look.theme = corvane_core::spaces::SpaceTheme{
      decltype(corvane_core::spaces::SpaceTheme::value)(std::in_place_index<1>, "{\"accent\":\"#123\"}")};
  state.spaces.push_back({s1, p1, "Home", look});
  state.spaces.push_back({s2, p1, "Quiet \"room\"", {}});
  state.items.push_back({folder,
                         std::nullopt,
                         corvane_core::item::favorites(s1),
                         {core_session::PersistedKind::Folder{"Reading"}}});
  state.items.push_back({t2,
                         folder,
                         corvane_core::item::favorites(s1),
                         {core_session::PersistedKind::Tab{"https://example.com/a?b=c", "A \\ b", 1.25,
                                                           std::uint64_t{1'700'000'000'000}}}});
  state.items.push_back(
      {t3,
       std::nullopt,
       corvane_core::item::in_space(s1, corvane_core::item::SpaceSection::Today),
       {core_session::PersistedKind::Tab{"https://example.org/", "Org", 1.0, std::nullopt}}});
  state.items.push_back(
      {t4,
       std::nullopt,
       corvane_core::item::in_space(s2, corvane_core::item::SpaceSection::Pinned),
       {core_session::PersistedKind::BrowserTab{corvane_core::item::BrowserOwnedTab::Settings}}});
  state.active_space = s1;
  state.active_item = t3;
  state.splits = corvane_core::split::Pane::branch(corvane_core::split::Axis::Row, 0.3,
                                                   corvane_core::split::Pane::leaf(t2),
                                                   corvane_core::split::Pane::leaf(t3));
  state.recently_closed.push_back({p1, s1, "https://closed.example/", "Closed", 0.5,
                                   *corvane_core::ids::ClosedSessionId::parse(id('C', 1)),
                                   std::uint64_t{5000}});
  state.recently_closed.push_back({p1, s2, "https://old.example/", "Old", 1.0, std::nullopt, std::nullopt});
  return state;
}

TEST(BoundedSession, ReadsBackTheSnapshotTheCoreWroteIntoARealDatabase) {
  const core_session::SessionState state = sample_session();
  corvane_base::TempDir dir("bounded-session");
  {
    auto db = corvane_sqlite::Database::open(dir / "profile.sqlite", {});
    ASSERT_TRUE(db);
    ASSERT_TRUE(
        db->exec("CREATE TABLE session_snapshot (id INTEGER PRIMARY KEY, data TEXT NOT NULL) STRICT;"));
    auto insert = db->prepare("INSERT INTO session_snapshot (id, data) VALUES (1, ?1)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->bind_text(1, core_session::to_json(state)));
    ASSERT_TRUE(insert->step());
  }
  auto db = corvane_sqlite::Database::open(dir / "profile.sqlite", {.read_only = true});
  ASSERT_TRUE(db);
  auto select = db->prepare("SELECT data FROM session_snapshot WHERE id = 1");
  ASSERT_TRUE(select);
  ASSERT_TRUE(select->step().value_or(false));
  const std::string stored(select->column_text(0));
  const auto loaded = decode_snapshot(stored);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, state);
  EXPECT_EQ(core_session::to_json(*loaded), stored);
}

TEST(BoundedSession, AttachesFavouritesKeptPerProfileToOneSpaceAndSharesThem) {
  // Profile 1 (spaces 1 and 2, the active space 2) and profile 2 (spaces 3 and 4) kept their favourites per
  // profile: profile 1's go to the active space, profile 2's to its first space; each is copied to the other.
  const std::string text =
      R"({"profiles":[)" + profile(1) + "," + profile(2) + R"(],"spaces":[)" + space(1, 1) + "," +
      space(2, 1) + "," + space(3, 2) + "," + space(4, 2) + R"(],"items":[)" +
      item(1, R"({"Favorites":{"profile":")" + id('P', 1) + R"("}})", tab("https://one.example/")) + "," +
      item(2, R"({"Favorites":{"profile":")" + id('P', 2) + R"(","space":null}})",
           tab("https://two.example/")) +
      "," + item(3, in_today(1), tab("https://today.example/")) + R"(],"active_space":")" + id('S', 2) +
      R"("})";
  const auto loaded = decode_snapshot(text);
  ASSERT_TRUE(loaded);
  std::vector<std::pair<std::string, std::string>> placed;  // (space id, url) in output order
  for (const auto& entry : loaded->items)
    placed.emplace_back(
        corvane_core::item::space_of(entry.placement).to_string() +
            (corvane_core::item::is_space_section(entry.placement) ? " section" : " favourites"),
        std::get<core_session::PersistedKind::Tab>(entry.kind.value).url);
  EXPECT_EQ(placed, (std::vector<std::pair<std::string, std::string>>{
                        {id('S', 1) + " favourites", "https://one.example/"},
                        {id('S', 1) + " section", "https://today.example/"},
                        {id('S', 2) + " favourites", "https://one.example/"},
                        {id('S', 3) + " favourites", "https://two.example/"},
                        {id('S', 4) + " favourites", "https://two.example/"},
                    }));
  EXPECT_EQ(loaded->items[2].id, *ItemId::parse(id('T', 1)));  // the original stays in the source space
  EXPECT_EQ(loaded->items[3].id, *ItemId::parse(id('T', 2)));
}

}  // namespace
}  // namespace corvane_store::hub::session
