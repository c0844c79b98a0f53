// The earlier per-profile session layout, on real folders: meta.sqlite and the profile databases built by
// the real migration steps with rows as the earlier versions left them (rows the later CHECKs forbid are
// written with the checks off, as a damaged file would hold them), read through the hub's own connections.

#include "corvane_store/hub/compatibility.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/files.hpp"
#include "corvane_store/hub/session_store.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::compatibility {
namespace {

namespace core_session = corvane_core::session;
using core_session::PersistedItem;
using core_session::PersistedKind;
using core_session::SessionState;
using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::item::SpaceSection;
using corvane_core::ports::SessionLoad;

const ProfileId kA = *ProfileId::parse_canonical(schema_test_support::kProfileA);
const ProfileId kB = *ProfileId::parse_canonical(schema_test_support::kProfileB);

SpaceId space(int n) {
  return SpaceId(static_cast<unsigned __int128>(1000 + n));
}
ItemId item(int n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
std::string quoted(const std::string& text) {
  return "'" + text + "'";
}
std::string text(SpaceId id) {
  return quoted(id.to_string());
}
std::string text(ItemId id) {
  return quoted(id.to_string());
}

std::string space_row(SpaceId id, std::string_view name, int position) {
  return "INSERT INTO spaces (id, name, position) VALUES (" + text(id) + ", '" + std::string(name) + "', " +
         std::to_string(position) + ");";
}
// A row of `items`; "NULL" (unquoted) leaves a column empty.
std::string item_row(std::string id, std::string parent, std::string space, std::string_view section,
                     int position, std::string_view kind, std::string name, std::string url,
                     std::string title = "NULL", std::string zoom = "1.0") {
  return "INSERT INTO items (id, parent_id, space_id, section, position, kind, name, url, title, zoom) "
         "VALUES (" +
         id + ", " + parent + ", " + space + ", '" + std::string(section) + "', " + std::to_string(position) +
         ", '" + std::string(kind) + "', " + name + ", " + url + ", " + title + ", " + zoom + ");";
}
std::string tab_row(ItemId id, std::string parent, SpaceId in, std::string_view section, int position,
                    std::string url = "'https://a.example/'") {
  return item_row(text(id), parent, text(in), section, position, "tab", "NULL", url, "'T'");
}
std::string folder_row(ItemId id, std::string parent, SpaceId in, std::string_view section, int position) {
  return item_row(text(id), parent, text(in), section, position, "folder", "'F'", "NULL");
}
std::string focus_row(std::string active_space, std::string active_item, std::string splits = "NULL") {
  return "INSERT INTO focus (id, active_space, active_item, splits) VALUES (1, " + active_space + ", " +
         active_item + ", " + splits + ");";
}
std::string profile_row(const ProfileId& id, std::string_view kind, int position) {
  return "INSERT INTO profiles (id, name, kind, position) VALUES (" + quoted(id.to_string()) + ", 'P" +
         std::to_string(position) + "', '" + std::string(kind) + "', " + std::to_string(position) + ");";
}

PersistedItem tab(ItemId id, std::optional<ItemId> parent, corvane_core::item::Placement placement,
                  double zoom = 1.0) {
  return {id, parent, placement, PersistedKind{PersistedKind::Tab{"https://a.example/", "T", zoom, {}}}};
}
PersistedItem folder(ItemId id, std::optional<ItemId> parent, corvane_core::item::Placement placement) {
  return {id, parent, placement, PersistedKind{PersistedKind::Folder{"F"}}};
}
corvane_core::item::Placement pinned(SpaceId id) {
  return corvane_core::item::in_space(id, SpaceSection::Pinned);
}
corvane_core::item::Placement today(SpaceId id) {
  return corvane_core::item::in_space(id, SpaceSection::Today);
}

// A data folder in the earlier layout: its meta database registers the profiles and their `state`, each
// profile database holds its rows; nothing else is stored.
struct EarlierFolder {
  corvane_base::TempDir dir{"corvane-compatibility"};

  // Profiles and state as the first meta version kept them, then the later steps (the blocker rows follow
  // the profiles there).
  void write_meta(const std::string& rows) {
    auto meta = schema_test_support::open_meta_file(dir / kMetaFileName);
    schema_test_support::build_to(meta, migrations::meta_family(), 1);
    ASSERT_TRUE(meta.exec(rows).has_value()) << rows;
    schema_test_support::build_to(meta, migrations::meta_family(), migrations::kMetaVersion);
  }
  // Rows written after the last profile step, with the checks off.
  void write_profile(const ProfileId& profile, const std::string& rows) {
    auto database = schema_test_support::open_profile_file(dir / profile_file_name(profile));
    schema_test_support::build_to(database, migrations::profile_family(), migrations::kProfileVersion);
    ASSERT_TRUE(
        database.exec("PRAGMA foreign_keys = OFF; PRAGMA ignore_check_constraints = ON;").has_value());
    ASSERT_TRUE(database.exec(rows).has_value()) << rows;
  }
  Hub open_hub() {
    auto hub = Hub::open(dir.path(), current_schema());
    if (!hub) {
      ADD_FAILURE() << to_string(hub.error());
      std::abort();
    }
    return std::move(*hub);
  }
  // The first column of the query's first row on the profile's database, -1 when it does not run.
  std::int64_t profile_int(const ProfileId& profile, std::string_view sql) {
    auto database = open_read_only(dir / profile_file_name(profile));
    return database ? schema_test_support::query_int(*database, sql) : -1;
  }
};

struct EarlierLayout : ::testing::Test, EarlierFolder {};

// The tree of one profile: its second space first by position, favourites, pinned then today, a folder's
// children by position, equal positions in the order the rows were written.
TEST_F(EarlierLayout, OneProfileReadsInTreeOrderWithItsFocus) {
  write_meta(profile_row(kA, "default", 0) + "INSERT INTO state (id, last_profile) VALUES (1, NULL);");
  write_profile(
      kA, space_row(space(1), "Work", 1) + space_row(space(2), "Home", 0) +
              tab_row(item(7), "NULL", space(1), "today", 0) +
              tab_row(item(6), "NULL", space(2), "today", 7) +
              tab_row(item(5), "NULL", space(2), "today", 7) +
              tab_row(item(2), text(item(3)), space(2), "pinned", 2) +
              tab_row(item(8), text(item(3)), space(2), "pinned", 1) +
              folder_row(item(3), "NULL", space(2), "pinned", 5) +
              tab_row(item(4), "NULL", space(2), "pinned", -1) +
              item_row(text(item(1)), "NULL", "NULL", "favorites", 0, "tab", "NULL", "'https://a.example/'",
                       "NULL", "0.30000000000000004") +
              focus_row(text(space(2)), text(item(4)),
                        "'{\"axis\":\"row\",\"ratio\":0.5,\"a\":{\"leaf\":\"" + item(5).to_string() +
                            "\"},\"b\":{\"leaf\":\"" + item(6).to_string() + "\"}}'"));
  auto hub = open_hub();
  SessionState session;
  ASSERT_TRUE(read_profile_tables(hub, kA, session, true, 512, 1024).has_value());

  SessionState expected;
  expected.spaces = {{space(2), kA, "Home", {}}, {space(1), kA, "Work", {}}};
  PersistedItem favourite =
      tab(item(1), std::nullopt, corvane_core::item::favorites(space(2)), 0.30000000000000004);
  std::get<PersistedKind::Tab>(favourite.kind.value).title = "";
  expected.items = {favourite,
                    tab(item(4), std::nullopt, pinned(space(2))),
                    folder(item(3), std::nullopt, pinned(space(2))),
                    tab(item(8), item(3), pinned(space(2))),
                    tab(item(2), item(3), pinned(space(2))),
                    tab(item(6), std::nullopt, today(space(2))),
                    tab(item(5), std::nullopt, today(space(2))),
                    tab(item(7), std::nullopt, today(space(1)))};
  expected.active_space = space(2);
  expected.active_item = item(4);
  expected.splits = corvane_core::split::Pane::branch(corvane_core::split::Axis::Row, 0.5,
                                                      corvane_core::split::Pane::leaf(item(5)),
                                                      corvane_core::split::Pane::leaf(item(6)));
  EXPECT_EQ(session, expected);
  // Read, never written.
  EXPECT_EQ(profile_int(kA, "SELECT count(*) FROM items"), 8);
}

TEST_F(EarlierLayout, EachBrokenRuleFailsTheReadAndLeavesTheSessionAsItWas) {
  struct Case {
    std::string name;
    std::string rows;
    std::string error;
    std::size_t space_budget = 512;
    std::size_t item_budget = 1024;
  };
  const std::string s1 = space_row(space(1), "Home", 0);
  const std::string focus = focus_row("NULL", "NULL");
  auto chain = [&](int folders) {
    std::string rows = s1 + focus;
    for (int i = 1; i <= folders; ++i)
      rows += folder_row(item(i), i == 1 ? "NULL" : text(item(i - 1)), space(1), "pinned", 0);
    return rows;
  };
  const std::vector<Case> cases = {
      {"more spaces than the budget", s1 + space_row(space(2), "B", 1) + focus,
       "compatibility spaces exceed persistence limit", 1},
      {"a space id in lower case",
       "INSERT INTO spaces VALUES ('01arz3ndektsv4rrffq69g5fav', 'S', 0);" + focus,
       "compatibility space has an invalid id"},
      {"a space name over 1,024 bytes", s1 + space_row(space(2), std::string(1025, 'n'), 1) + focus,
       "compatibility space rows were filtered by persistence limits"},
      {"more items than the budget", s1 + focus + tab_row(item(1), "NULL", space(1), "today", 0),
       "compatibility items exceed persistence limit", 512, 0},
      {"an item id of 25 characters",
       s1 + focus +
           item_row(quoted(std::string(24, '0') + "1"), "NULL", text(space(1)), "today", 0, "tab", "NULL",
                    "'https://a.example/'"),
       "compatibility item has an invalid id"},
      {"a parent id with the letter U",
       s1 + focus + tab_row(item(1), quoted(std::string(25, '0') + "U"), space(1), "today", 0),
       "compatibility item has an invalid parent id"},
      {"today's section without a space",
       s1 + focus +
           item_row(text(item(1)), "NULL", "NULL", "today", 0, "tab", "NULL", "'https://a.example/'"),
       "compatibility item has an invalid placement"},
      {"favourites with a space",
       s1 + focus +
           item_row(text(item(1)), "NULL", text(space(1)), "favorites", 0, "tab", "NULL",
                    "'https://a.example/'"),
       "compatibility item has an invalid placement"},
      {"favourites in a profile without spaces",
       focus + item_row(text(item(1)), "NULL", "NULL", "favorites", 0, "tab", "NULL", "'https://a.example/'"),
       "compatibility essentials have no space to belong to"},
      {"a space id in lower case on an item",
       s1 + focus +
           item_row(text(item(1)), "NULL", "'01arz3ndektsv4rrffq69g5fav'", "pinned", 0, "tab", "NULL",
                    "'https://a.example/'"),
       "compatibility item has an invalid space id"},
      {"a tab with a name",
       s1 + focus +
           item_row(text(item(1)), "NULL", text(space(1)), "today", 0, "tab", "'N'", "'https://a.example/'"),
       "compatibility item has an invalid kind"},
      {"a folder with an address",
       s1 + focus +
           item_row(text(item(1)), "NULL", text(space(1)), "today", 0, "folder", "'F'",
                    "'https://a.example/'"),
       "compatibility item has an invalid kind"},
      {"a kind of its own",
       s1 + focus +
           item_row(text(item(1)), "NULL", text(space(1)), "today", 0, "note", "NULL",
                    "'https://a.example/'"),
       "compatibility item has an invalid kind"},
      {"an address over 8,192 bytes",
       s1 + focus +
           tab_row(item(1), "NULL", space(1), "today", 0,
                   "'https://a.example/" + std::string(8175, 'x') + "'"),
       "compatibility item rows were filtered by persistence limits"},
      {"a child in another space",
       s1 + space_row(space(2), "Other", 1) + focus + folder_row(item(1), "NULL", space(1), "pinned", 0) +
           tab_row(item(2), text(item(1)), space(2), "pinned", 0),
       "compatibility item tree is dangling, cyclic, or too deep"},
      {"a child in the other section",
       s1 + focus + folder_row(item(1), "NULL", space(1), "pinned", 0) +
           tab_row(item(2), text(item(1)), space(1), "today", 0),
       "compatibility item tree is dangling, cyclic, or too deep"},
      {"a parent that names no item", s1 + focus + tab_row(item(2), text(item(9)), space(1), "today", 0),
       "compatibility item tree is dangling, cyclic, or too deep"},
      {"a tab with a child",
       s1 + focus + tab_row(item(1), "NULL", space(1), "today", 0) +
           tab_row(item(2), text(item(1)), space(1), "today", 0),
       "compatibility item tree is dangling, cyclic, or too deep"},
      {"two folders inside each other",
       s1 + focus + folder_row(item(1), text(item(2)), space(1), "today", 0) +
           folder_row(item(2), text(item(1)), space(1), "today", 0),
       "compatibility item tree is dangling, cyclic, or too deep"},
      {"a space of another profile", s1 + focus + tab_row(item(1), "NULL", space(5), "today", 0),
       "compatibility item tree is dangling, cyclic, or too deep"},
      {"66 nested folders", chain(66), "compatibility item tree is dangling, cyclic, or too deep"},
      {"no focus row", s1, "compatibility focus row is missing"},
      {"an active space of 27 bytes", s1 + focus_row(quoted(space(1).to_string() + "0"), "NULL"),
       "compatibility active space exceeds persistence limit"},
      {"an active item of 27 bytes", s1 + focus_row("NULL", quoted(item(1).to_string() + "0")),
       "compatibility active item exceeds persistence limit"},
      {"a split tree of 300,000 bytes", s1 + focus_row("NULL", "NULL", "'" + std::string(300'000, ' ') + "'"),
       "compatibility split tree exceeds persistence limit"},
      {"an active space in lower case", s1 + focus_row("'01arz3ndektsv4rrffq69g5fav'", "NULL"),
       "compatibility focus has an invalid active space"},
      {"an active item of the letter L", s1 + focus_row("NULL", quoted(std::string(25, '0') + "L")),
       "compatibility focus has an invalid active item"},
      {"a split tree whose axis is a column",
       s1 + focus_row("NULL", "NULL",
                      "'{\"axis\":\"column\",\"ratio\":0.5,\"a\":{\"leaf\":\"" + item(1).to_string() +
                          "\"},\"b\":{\"leaf\":\"" + item(2).to_string() + "\"}}'"),
       "compatibility focus has an invalid split tree"},
      {"a split tree that is not JSON", s1 + focus_row("NULL", "NULL", "'{'"),
       "compatibility focus has an invalid split tree"},
  };
  // What another profile already put into the session stays exactly as it was.
  SessionState before;
  before.profiles = {{kA, "P0", corvane_core::profiles::ProfileKind::Default}};
  before.active_space = space(99);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierFolder folder;
    folder.write_meta(profile_row(kA, "default", 0) + "INSERT INTO state VALUES (1, NULL);");
    folder.write_profile(kA, c.rows);
    auto hub = folder.open_hub();
    SessionState session = before;
    auto read = read_profile_tables(hub, kA, session, true, c.space_budget, c.item_budget);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(to_string(read.error()), c.error);
    EXPECT_EQ(session, before);
  }
}

TEST_F(EarlierLayout, SixtyFiveNestedFoldersAreTheDeepestTree) {
  std::string rows = space_row(space(1), "Home", 0);
  for (int i = 1; i <= 65; ++i)
    rows += folder_row(item(i), i == 1 ? "NULL" : text(item(i - 1)), space(1), "pinned", 0);
  write_meta(profile_row(kA, "default", 0) + "INSERT INTO state VALUES (1, NULL);");
  write_profile(kA, rows);
  auto hub = open_hub();
  SessionState session;
  ASSERT_TRUE(read_profile_tables(hub, kA, session, false, 512, 1024).has_value());
  ASSERT_EQ(session.items.size(), 65u);
  EXPECT_EQ(session.items.back().id, item(65));
  EXPECT_EQ(session.items.back().parent, item(64));
  // Without the focus flag the focus row is not read (there is none here).
  EXPECT_FALSE(session.active_space.has_value());
}

TEST_F(EarlierLayout, AProfileWithoutItsDatabaseFileIsMissing) {
  write_meta(profile_row(kA, "default", 0) + "INSERT INTO state VALUES (1, NULL);");
  auto hub = open_hub();
  // The hub opened (and so created) the registered profile's file; a profile it never opened has none.
  SessionState session;
  auto read = read_profile_tables(hub, kB, session, true, 512, 1024);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(to_string(read.error()), "compatibility profile database is missing");
  EXPECT_FALSE(std::filesystem::exists(dir / profile_file_name(kB)));
}

// The meta side of the assembly, before any profile's tables are read.
TEST(CompatibilityAssembly, TheProfilesAndTheStateRowAreCheckedAgainstTheRegistry) {
  struct Case {
    std::string name;
    std::string rows;
    profiles::Registry registry;
    std::string error;
  };
  const std::string a = profile_row(kA, "default", 0);
  const std::string state = "INSERT INTO state VALUES (1, NULL);";
  auto with_id = [](const std::string& id, std::string_view name = "P", std::string_view kind = "default") {
    return "INSERT INTO profiles VALUES (" + quoted(id) + ", '" + std::string(name) + "', '" +
           std::string(kind) + "', 0);";
  };
  const std::vector<Case> cases = {
      {"an id of 27 bytes",
       with_id(kA.to_string() + "0") + state,
       {kA},
       "compatibility profile id exceeds limit"},
      {"a name over 1,024 bytes",
       with_id(kA.to_string(), std::string(1025, 'n')) + state,
       {kA},
       "compatibility profile name exceeds limit"},
      {"a kind of 17 bytes",
       with_id(kA.to_string(), "P", std::string(17, 'k')) + state,
       {kA},
       "compatibility profile kind exceeds limit"},
      {"an id in lower case",
       with_id("01arz3ndektsv4rrffq69g5fav") + state,
       {kA},
       "compatibility profile has an invalid id"},
      {"an incognito profile",
       with_id(kA.to_string(), "P", "incognito") + state,
       {kA},
       "compatibility profile has an invalid kind"},
      {"a profile the registry lacks",
       a + profile_row(kB, "named", 1) + state,
       {kA},
       "compatibility profile registry mismatch"},
      {"a registered profile without its row",
       a + state,
       {kA, kB},
       "compatibility profile registry is incomplete"},
      {"no state row", a, {kA}, "compatibility state row is missing"},
      {"a last profile of 27 bytes",
       a + "INSERT INTO state VALUES (1, " + quoted(kA.to_string() + "0") + ");",
       {kA},
       "compatibility state profile exceeds persistence limit"},
      {"a last profile that is not registered",
       a + "INSERT INTO state VALUES (1, " + quoted(kB.to_string()) + ");",
       {kA},
       "compatibility state has an invalid profile"},
      {"a last profile in lower case",
       a + "INSERT INTO state VALUES (1, '01arz3ndektsv4rrffq69g5fav');",
       {kA},
       "compatibility state has an invalid profile"},
      // Without a hub there is no profile database to read.
      {"no reader of the profile tables", a + state, {kA}, "compatibility profile database is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    corvane_base::TempDir dir("corvane-compatibility");
    auto meta = schema_test_support::open_meta_file(dir / kMetaFileName);
    schema_test_support::build_to(meta, migrations::meta_family(), migrations::kMetaVersion);
    ASSERT_TRUE(meta.exec("PRAGMA ignore_check_constraints = ON;" + c.rows).has_value());
    auto assembled = assemble_session(meta, c.registry, {});
    ASSERT_FALSE(assembled.has_value());
    EXPECT_EQ(to_string(assembled.error()), c.error);
  }
  corvane_base::TempDir dir("corvane-compatibility");
  auto meta = schema_test_support::open_meta_file(dir / kMetaFileName);
  schema_test_support::build_to(meta, migrations::meta_family(), migrations::kMetaVersion);
  auto nothing = assemble_session(meta, {}, {});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(*nothing, std::nullopt);
}

// The hub's reader bound for the assembly, as the session reader binds it.
ProfileTablesReader reader_of(Hub& hub) {
  return [&hub](const ProfileId& profile, SessionState& session, bool read_focus, std::size_t spaces,
                std::size_t items) {
    return read_profile_tables(hub, profile, session, read_focus, spaces, items);
  };
}

// Two profiles in position order, the focus of the one `state` names, and the first profile's favourites
// shared by its second space.
TEST_F(EarlierLayout, ProfilesAssembleInPositionOrderWithTheFocusOfTheLastProfile) {
  write_meta(profile_row(kB, "named", 1) + profile_row(kA, "default", 0) + "INSERT INTO state VALUES (1, " +
             quoted(kB.to_string()) + ");");
  write_profile(kA, space_row(space(1), "One", 0) + space_row(space(2), "Two", 1) +
                        item_row(text(item(1)), "NULL", "NULL", "favorites", 0, "tab", "NULL",
                                 "'https://a.example/'", "'T'") +
                        tab_row(item(2), "NULL", space(2), "today", 0));
  write_profile(kB, space_row(space(3), "Three", 0) + tab_row(item(3), "NULL", space(3), "pinned", 0) +
                        focus_row(text(space(3)), text(item(3))));
  auto hub = open_hub();
  auto assembled = assemble_session(hub.meta(), {kA, kB}, reader_of(hub));
  ASSERT_TRUE(assembled.has_value()) << to_string(assembled.error());
  ASSERT_TRUE(assembled->has_value());
  const SessionState& session = **assembled;
  ASSERT_EQ(session.items.size(), 4u);
  // The favourite's copy in the second space has an id of its own.
  const ItemId copy = session.items[1].id;
  EXPECT_NE(copy, item(1));
  SessionState expected;
  expected.profiles = {{kA, "P0", corvane_core::profiles::ProfileKind::Default},
                       {kB, "P1", corvane_core::profiles::ProfileKind::Named}};
  expected.spaces = {{space(1), kA, "One", {}}, {space(2), kA, "Two", {}}, {space(3), kB, "Three", {}}};
  expected.items = {tab(item(1), std::nullopt, corvane_core::item::favorites(space(1))),
                    tab(copy, std::nullopt, corvane_core::item::favorites(space(2))),
                    tab(item(2), std::nullopt, today(space(2))),
                    tab(item(3), std::nullopt, pinned(space(3)))};
  expected.active_space = space(3);
  expected.active_item = item(3);
  EXPECT_EQ(session, expected);
}

TEST_F(EarlierLayout, TheBudgetsAreSharedAndTheResultMustBeCanonical) {
  struct Case {
    std::string name;
    std::string first;
    std::string second;
    std::string error;
  };
  const std::string many_spaces =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 512) "
      "INSERT INTO spaces SELECT printf('%026d', i), 'S', i FROM n;";
  const std::string many_items =
      space_row(space(1), "S", 0) +
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1024) "
      "INSERT INTO items (id, space_id, section, position, kind, url) "
      "SELECT printf('%026d', i), " +
      text(space(1)) + ", 'today', i, 'tab', 'https://a.example/' FROM n;";
  const std::vector<Case> cases = {
      {"512 spaces before the second profile's one", many_spaces, space_row(space(2), "S", 0),
       "compatibility spaces exceed persistence limit"},
      {"1,024 items before the second profile's one", many_items,
       space_row(space(2), "S", 0) + tab_row(item(2000), "NULL", space(2), "today", 0),
       "compatibility items exceed persistence limit"},
      {"an address that is not in its normal form", space_row(space(1), "S", 0),
       space_row(space(2), "S", 0) + tab_row(item(1), "NULL", space(2), "today", 0, "'HTTPS://A.EXAMPLE'"),
       "compatibility session is not in exact canonical form"},
      {"a zoom beyond the largest", space_row(space(1), "S", 0),
       space_row(space(2), "S", 0) + item_row(text(item(1)), "NULL", text(space(2)), "today", 0, "tab",
                                              "NULL", "'https://a.example/'", "'T'", "5.0"),
       "compatibility session is not in exact canonical form"},
      {"an active space of no profile", space_row(space(1), "S", 0) + focus_row(text(space(9)), "NULL"),
       space_row(space(2), "S", 0), "compatibility session is not in exact canonical form"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierFolder folder;
    folder.write_meta(profile_row(kA, "default", 0) + profile_row(kB, "named", 1) +
                      "INSERT INTO state VALUES (1, NULL);");
    folder.write_profile(
        kA, c.first + (c.first.find("focus") == std::string::npos ? focus_row("NULL", "NULL") : ""));
    folder.write_profile(kB, c.second);
    auto hub = folder.open_hub();
    auto assembled = assemble_session(hub.meta(), {kA, kB}, reader_of(hub));
    ASSERT_FALSE(assembled.has_value());
    EXPECT_EQ(to_string(assembled.error()), c.error);
  }
}

// Through the real store: a folder in the earlier layout loads as the assembled session, which is written
// by the next save only; the commit empties the earlier tables, and the next start loads the snapshot.
TEST_F(EarlierLayout, TheStoreLoadsTheEarlierLayoutUntilTheFirstSaveCommitsIt) {
  write_meta(profile_row(kA, "default", 0) + "INSERT INTO state VALUES (1, NULL);");
  write_profile(kA, space_row(space(1), "Home", 0) + folder_row(item(1), "NULL", space(1), "pinned", 0) +
                        tab_row(item(2), text(item(1)), space(1), "pinned", 0) +
                        tab_row(item(3), "NULL", space(1), "today", 0) +
                        focus_row(text(space(1)), text(item(3))));
  SessionState expected;
  expected.profiles = {{kA, "P0", corvane_core::profiles::ProfileKind::Default}};
  expected.spaces = {{space(1), kA, "Home", {}}};
  expected.items = {folder(item(1), std::nullopt, pinned(space(1))), tab(item(2), item(1), pinned(space(1))),
                    tab(item(3), std::nullopt, today(space(1)))};
  expected.active_space = space(1);
  expected.active_item = item(3);
  const SessionLoad restored{SessionLoad::Restored{expected}};
  {
    // The hub opens on the folder as the store's open does; the store then runs on it.
    auto store = actor::SqliteStore::spawn(open_hub());
    ASSERT_TRUE(store.has_value()) << to_string(store.error());
    EXPECT_EQ((*store)->load_session().answer, restored);
    // Loading wrote nothing.
    {
      auto meta = open_read_only(dir / kMetaFileName);
      ASSERT_TRUE(meta.has_value());
      EXPECT_EQ(schema_test_support::query_int(*meta, "SELECT count(*) FROM session_snapshot"), 0);
    }
    EXPECT_EQ(profile_int(kA, "SELECT count(*) FROM items"), 3);

    (*store)->save_session(expected);
    ASSERT_TRUE((*store)->flush());
    EXPECT_EQ(profile_int(kA,
                          "SELECT (SELECT count(*) FROM items) + (SELECT count(*) FROM spaces) + "
                          "(SELECT count(*) FROM focus)"),
              0);
    EXPECT_EQ(profile_int(kA, "SELECT count(*) FROM settings WHERE key = 'internal.legacy_session_purge_v1'"),
              1);
    EXPECT_EQ((*store)->load_session().answer, restored);
  }
  auto reopened = actor::SqliteStore::open(actor::StoreConfig{dir.path(), current_schema()});
  ASSERT_TRUE(reopened.has_value()) << to_string(reopened.error());
  EXPECT_EQ((*reopened)->load_session().answer, restored);
  auto meta = open_read_only(dir / kMetaFileName);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(schema_test_support::query_int(*meta, "SELECT schema_version FROM session_snapshot WHERE id = 1"),
            2);
}

}  // namespace
}  // namespace corvane_store::hub::compatibility
