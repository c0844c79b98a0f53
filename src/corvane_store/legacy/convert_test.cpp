#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/ids.hpp"
#include "corvane_store/legacy/session.hpp"

namespace corvane_store::legacy {
namespace {

namespace core_session = corvane_core::session;
using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;

// A second-form session of one profile with two spaces, the second one active, and the given items.
struct SecondForm {
  std::string profile = ProfileId::generate().to_string();
  std::string home = SpaceId::generate().to_string();
  std::string work = SpaceId::generate().to_string();

  std::string text(std::string_view items, std::string_view kind = "default",
                   std::string_view extra = "") const {
    return R"({"v":2,"profiles":[{"id":")" + profile + R"(","name":"Me","kind":")" + std::string(kind) +
           R"("}],"spaces":[{"id":")" + home + R"(","profile":")" + profile + R"(","name":"Home"},{"id":")" +
           work + R"(","profile":")" + profile + R"(","name":"Work"}],"items":[)" + std::string(items) +
           R"(],"active_space":")" + work + "\"" + std::string(extra) + "}";
  }
};

std::string tab_item(const std::string& id, std::string_view placement) {
  return R"({"id":")" + id + R"(",)" + std::string(placement) +
         R"(,"url":"https://example.com/","title":"E"})";
}

TEST(LegacyDecode, TheSecondFormConvertsEveryPlacementAndKind) {
  const SecondForm form;
  const std::string pinned = ItemId::generate().to_string();
  const std::string folder = ItemId::generate().to_string();
  const std::string child = ItemId::generate().to_string();
  const std::string essential = ItemId::generate().to_string();
  const std::string items =
      tab_item(pinned, R"("space":")" + form.home + R"(","section":"pinned")") + "," + R"({"id":")" + folder +
      R"(","space":")" + form.home + R"(","section":"today","folder":"Reading"},)" +
      tab_item(child, R"("parent":")" + folder + R"(","space":")" + form.home + R"(","section":"today")") +
      "," + tab_item(essential, R"("profile":")" + form.profile + "\"");
  const std::string text = form.text(items, "default", R"(,"active_item":")" + essential + "\"");
  auto stored = decode_stored_session(text);
  ASSERT_TRUE(stored.has_value()) << stored.error();
  auto converted = convert_stored_session(*stored);
  ASSERT_TRUE(converted.has_value());
  EXPECT_EQ(core_session::to_json(core_session::canonicalize(*converted)), core_session::to_json(*converted));
  auto session = decode_session(text);
  ASSERT_TRUE(session.has_value()) << text;
  ASSERT_EQ(session->profiles.size(), 1u);
  EXPECT_EQ(session->profiles[0].kind, corvane_core::profiles::ProfileKind::Default);
  EXPECT_EQ(session->active_space, SpaceId::parse_canonical(form.work));
  EXPECT_EQ(session->active_item, ItemId::parse_canonical(essential));
  auto placement_of = [&](const std::string& id) -> std::optional<corvane_core::item::Placement> {
    for (const auto& item : session->items) {
      if (item.id.to_string() == id) return item.placement;
    }
    return std::nullopt;
  };
  const auto home = *SpaceId::parse_canonical(form.home);
  EXPECT_EQ(placement_of(pinned),
            corvane_core::item::in_space(home, corvane_core::item::SpaceSection::Pinned));
  EXPECT_EQ(placement_of(folder),
            corvane_core::item::in_space(home, corvane_core::item::SpaceSection::Today));
  // The essential joins the active space, which its profile owns, and every space of the profile then
  // carries the profile's essentials.
  EXPECT_EQ(placement_of(essential), corvane_core::item::favorites(*SpaceId::parse_canonical(form.work)));
  const auto favourites = std::count_if(session->items.begin(), session->items.end(), [](const auto& item) {
    return std::holds_alternative<corvane_core::item::Placement::Favorites>(item.placement.value);
  });
  EXPECT_EQ(favourites, 2);
  EXPECT_EQ(core_session::canonicalize(*session), *session);
}

TEST(LegacyDecode, RefusesWhatDoesNotConvert) {
  const SecondForm form;
  const std::string item = ItemId::generate().to_string();
  auto tabs = [](int count, int active) {
    std::string list;
    for (int i = 0; i < count; ++i)
      list += std::string(i ? "," : "") + R"({"url":"https://example.com/","title":"E"})";
    return R"({"tabs":[)" + list + R"(],"active":)" + std::to_string(active) + "}";
  };
  std::string sixty_five;
  for (int i = 0; i < 65; ++i) {
    sixty_five += std::string(i ? "," : "") + R"({"id":")" + ProfileId::generate().to_string() +
                  R"(","name":"P","kind":"named"})";
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no text", ""},
      {"the first form's active index past its tabs", tabs(2, 2)},
      {"form number 1", R"({"v":1)" + form.text("").substr(6)},
      {"65 profiles", R"({"v":2,"profiles":[)" + sixty_five + R"(],"spaces":[],"items":[]})"},
      {"a kind in capitals", form.text("", "Default")},
      {"an incognito kind", form.text("", "incognito")},
      {"an id in lower case", form.text(tab_item(ItemId::generate().to_string(),
                                                 R"("space":")" + form.home + R"(","section":"today")")
                                            .replace(7, 26, std::string(26, 'a')))},
      {"a section without a space", form.text(tab_item(item, R"("section":"today")"))},
      {"an unknown section",
       form.text(tab_item(item, R"("space":")" + form.home + R"(","section":"favorites")"))},
      {"an essential with a section",
       form.text(tab_item(item, R"("profile":")" + form.profile + R"(","section":"today")"))},
      {"a folder with an address",
       form.text(tab_item(item, R"("space":")" + form.home + R"(","section":"today","folder":"F")"))},
      {"a split leaf that is not an id", form.text("", "default", R"(,"splits":{"leaf":"x"})")},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_EQ(decode_session(name == "no text" ? std::nullopt : std::optional<std::string_view>(text)),
              std::nullopt)
        << name;
  }
}

TEST(LegacyDecode, TheFirstFormBecomesOnePersonalSpaceOfTabs) {
  auto session = decode_session(
      R"({"tabs":[{"url":"https://a.example/","title":"A"},{"url":"https://b.example/","title":"B"}],"active":1})");
  ASSERT_TRUE(session.has_value());
  ASSERT_EQ(session->profiles.size(), 1u);
  EXPECT_EQ(session->profiles[0].name, "Personal");
  EXPECT_EQ(session->profiles[0].kind, corvane_core::profiles::ProfileKind::Default);
  ASSERT_EQ(session->spaces.size(), 1u);
  EXPECT_EQ(session->spaces[0].name, "Space");
  ASSERT_EQ(session->items.size(), 2u);
  for (const auto& item : session->items) {
    EXPECT_EQ(item.placement,
              corvane_core::item::in_space(session->spaces[0].id, corvane_core::item::SpaceSection::Today));
  }
  EXPECT_EQ(session->active_item, session->items[1].id);
}

}  // namespace
}  // namespace corvane_store::legacy
