#include "corvane_store/essentials.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace corvane_store::essentials {
namespace {

using corvane_core::ids::ItemId;
using corvane_core::item::SpaceSection;
using corvane_core::session::PersistedItem;
using corvane_core::session::PersistedKind;
using corvane_core::session::PersistedSpace;

template <class Id>
Id id_of(int n) {
  std::string text = "01J00000000000000000000000";
  const std::string digits = std::to_string(n);
  text.replace(text.size() - digits.size(), digits.size(), digits);
  return *Id::parse(text);
}

PersistedSpace space(int n, int profile) {
  return PersistedSpace{id_of<SpaceId>(n), id_of<ProfileId>(profile), "S", {}};
}

PersistedItem tab(int n, corvane_core::item::Placement placement, std::optional<int> parent = std::nullopt) {
  PersistedItem item;
  item.id = id_of<ItemId>(n);
  if (parent) item.parent = id_of<ItemId>(*parent);
  item.placement = placement;
  item.kind.value = PersistedKind::Tab{"https://example.com/" + std::to_string(n), "t", 1.0, std::nullopt};
  return item;
}
PersistedItem favourite(int n, int space_n, std::optional<int> parent = std::nullopt) {
  return tab(n, corvane_core::item::favorites(id_of<SpaceId>(space_n)), parent);
}
PersistedItem today(int n, int space_n) {
  return tab(n, corvane_core::item::in_space(id_of<SpaceId>(space_n), SpaceSection::Today));
}
PersistedItem pinned(int n, int space_n) {
  return tab(n, corvane_core::item::in_space(id_of<SpaceId>(space_n), SpaceSection::Pinned));
}

// The favourites of one space, as (original url, parent's url) pairs, to compare copies with originals.
std::vector<std::pair<std::string, std::string>> favourites_of(const std::vector<PersistedItem>& items,
                                                               int space_n) {
  std::map<ItemId, std::string> url;
  for (const auto& item : items) url[item.id] = std::get<PersistedKind::Tab>(item.kind.value).url;
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : items)
    if (item.placement == corvane_core::item::favorites(id_of<SpaceId>(space_n)))
      out.emplace_back(url[item.id], item.parent ? url.at(*item.parent) : "");
  return out;
}

TEST(EssentialSession, CopiesTheSourceFavouritesToTheProfilesOtherSpacesInCanonicalOrder) {
  // Profile 1 has spaces 10 (source), 11 and 12; space 11 had a favourite of its own. Profile 2 has one
  // space. Space 99 is not listed.
  const std::vector<PersistedSpace> spaces = {space(10, 1), space(11, 1), space(20, 2), space(12, 1)};
  const std::vector<PersistedItem> items = {
      today(1, 99), pinned(2, 10),    favourite(3, 11), favourite(4, 10), favourite(5, 10, 4),
      today(6, 10), favourite(7, 20), today(8, 99),     pinned(9, 12),
  };
  const auto out = essential_session(
      items, spaces, {{id_of<ProfileId>(1), id_of<SpaceId>(10)}, {id_of<ProfileId>(2), id_of<SpaceId>(20)}});
  const std::vector<std::pair<std::string, std::string>> folder = {
      {"https://example.com/4", ""}, {"https://example.com/5", "https://example.com/4"}};
  EXPECT_EQ(favourites_of(out, 10), folder);
  EXPECT_EQ(favourites_of(out, 11), folder);  // replaced, not merged
  EXPECT_EQ(favourites_of(out, 12), folder);
  EXPECT_EQ(favourites_of(out, 20),
            (std::vector<std::pair<std::string, std::string>>{{"https://example.com/7", ""}}));

  std::vector<std::string> order;
  std::set<ItemId> ids;
  for (const auto& item : out) {
    order.push_back(std::get<PersistedKind::Tab>(item.kind.value).url.substr(20));
    ids.insert(item.id);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"4", "5", "2", "6", "4", "5", "7", "4", "5", "9", "1", "8"}));
  EXPECT_EQ(ids.size(), out.size());  // every copy has an id of its own
  EXPECT_EQ(*out[5].parent, out[4].id);
  EXPECT_EQ(*out[8].parent, out[7].id);
}

TEST(EssentialSession, AProfileWhoseCopiesDoNotAllFitGetsNoneWhileALaterOneStillDoes) {
  // Profile 1: three spaces, 5 favourites, 10 copies needed. Profile 2: two spaces, 2 favourites, 2 needed.
  const std::vector<PersistedSpace> spaces = {space(10, 1), space(11, 1), space(12, 1), space(20, 2),
                                              space(21, 2)};
  std::vector<PersistedItem> items;
  for (int i = 0; i < 5; ++i) items.push_back(favourite(100 + i, 10));
  for (int i = 0; i < 2; ++i) items.push_back(favourite(200 + i, 20));
  for (int i = 0; static_cast<int>(items.size()) < 1015; ++i) items.push_back(today(1000 + i, 12));
  const std::map<ProfileId, SpaceId> sources = {{id_of<ProfileId>(1), id_of<SpaceId>(10)},
                                                {id_of<ProfileId>(2), id_of<SpaceId>(20)}};
  auto out = essential_session(items, spaces, sources);
  EXPECT_EQ(out.size(), 1017u);
  EXPECT_TRUE(favourites_of(out, 11).empty());
  EXPECT_EQ(favourites_of(out, 21).size(), 2u);

  // With one item fewer stored the budget is 10: the first profile (by id) takes all of it, and the
  // second, whose copies would have fit before, now gets none.
  items.pop_back();
  out = essential_session(items, spaces, sources);
  EXPECT_EQ(favourites_of(out, 11).size(), 5u);
  EXPECT_TRUE(favourites_of(out, 21).empty());
}

TEST(EssentialSession, ASingleSpaceProfileOrAnEmptySourceChangesNothingButTheOrder) {
  const std::vector<PersistedSpace> spaces = {space(10, 1), space(20, 2), space(21, 2)};
  const std::vector<PersistedItem> items = {today(1, 10), favourite(2, 10), pinned(3, 21)};
  const auto out = essential_session(
      items, spaces, {{id_of<ProfileId>(1), id_of<SpaceId>(10)}, {id_of<ProfileId>(2), id_of<SpaceId>(20)}});
  EXPECT_EQ(out, (std::vector<PersistedItem>{favourite(2, 10), today(1, 10), pinned(3, 21)}));
}

}  // namespace
}  // namespace corvane_store::essentials
