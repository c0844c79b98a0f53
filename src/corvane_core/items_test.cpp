#include "corvane_core/items.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace corvane_core::items {
namespace {

using item::Folder;
using item::ItemKind;
using item::SpaceSection;

ItemId iid(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
SpaceId sid(unsigned n) {
  return SpaceId(static_cast<unsigned __int128>(n));
}
unsigned number(ItemId id) {
  return static_cast<unsigned>(id.value());
}
Placement fav(unsigned space) {
  return item::favorites(sid(space));
}
Placement pin(unsigned space) {
  return item::in_space(sid(space), SpaceSection::Pinned);
}
Placement today(unsigned space) {
  return item::in_space(sid(space), SpaceSection::Today);
}

ItemDraft folder(unsigned id, Placement placement, std::optional<unsigned> parent = std::nullopt) {
  return ItemDraft{parent ? std::optional(iid(*parent)) : std::nullopt, ItemKind{Folder{"F"}},
                   std::move(placement), iid(id)};
}
ItemDraft tab(unsigned id, Placement placement, std::optional<unsigned> parent = std::nullopt,
              PageKind kind = PageKind::Web, bool has_view = false) {
  TabState state = TabState::fresh(kind);
  state.has_view = has_view;
  return ItemDraft{parent ? std::optional(iid(*parent)) : std::nullopt, ItemKind{std::move(state)},
                   std::move(placement), iid(id)};
}
ItemDraft viewed(unsigned id, Placement placement, std::optional<unsigned> parent = std::nullopt) {
  return tab(id, std::move(placement), parent, PageKind::Web, true);
}

// The tree's invariants, checked after every step.
void expect_invariants(const Items& items) {
  EXPECT_LE(items.size(), kMaxItems);
  std::multiset<ItemId> listed;
  for (const auto& [placement, list] : items.root_lists()) {
    for (const ItemId id : list) {
      listed.insert(id);
      const auto item = items.get(id);
      ASSERT_TRUE(item.has_value()) << "a root list names an absent item " << number(id);
      EXPECT_FALSE(item->parent.has_value()) << number(id);
      EXPECT_EQ(item->placement, placement) << number(id);
    }
  }
  for (const auto& [parent, list] : items.child_lists()) {
    for (const ItemId id : list) {
      listed.insert(id);
      const auto item = items.get(id);
      ASSERT_TRUE(item.has_value()) << "a child list names an absent item " << number(id);
      EXPECT_EQ(item->parent, parent) << number(id);
    }
  }
  for (const auto& [id, item] : items.all()) {
    EXPECT_EQ(listed.count(id), 1u) << "item " << number(id) << " is not listed exactly once";
    std::size_t ancestors = 0;
    for (std::optional<ItemId> up = item.parent; up; ++ancestors) {
      const auto parent = items.get(*up);
      ASSERT_TRUE(parent.has_value()) << number(id);
      EXPECT_TRUE(parent->is_folder()) << number(id);
      EXPECT_EQ(parent->placement, item.placement) << number(id);
      ASSERT_LE(ancestors, kMaxAncestors) << number(id);
      up = parent->parent;
    }
  }
  EXPECT_EQ(listed.size(), items.size());
  for (const auto& [id, pending] : items.pending()) EXPECT_TRUE(items.tab(id).has_value()) << number(id);
  for (const auto& [id, address] : items.views()) EXPECT_TRUE(items.tab(id).has_value()) << number(id);
}

// The tree as text: each root list, by name ("fav1", "pin1", "today1") with its items, a folder's children in
// brackets.
std::string render(const Items& items) {
  std::function<void(std::string&, ItemId)> item_into = [&](std::string& out, ItemId id) {
    out += std::to_string(number(id));
    if (!items.get(id)->is_folder()) return;
    out += '(';
    bool first = true;
    for (const ItemId child : items.children(id)) {
      if (!first) out += ' ';
      first = false;
      item_into(out, child);
    }
    out += ')';
  };
  std::vector<std::string> lists;
  for (const auto& [placement, list] : items.root_lists()) {
    const auto* section = std::get_if<Placement::Space>(&placement.value);
    std::string out = section == nullptr ? "fav" : section->section == SpaceSection::Pinned ? "pin" : "today";
    out += std::to_string(static_cast<unsigned>(item::space_of(placement).value())) + "[";
    bool first = true;
    for (const ItemId id : list) {
      if (!first) out += ' ';
      first = false;
      item_into(out, id);
    }
    lists.push_back(out + ']');
  }
  // By name, so the text does not depend on how placements are ordered as keys.
  std::ranges::sort(lists);
  std::string out;
  for (const std::string& list : lists) out += (out.empty() ? "" : " ") + list;
  return out;
}

std::string effects_text(const std::vector<ViewEffect>& effects) {
  std::string out = "retire";
  for (const ViewEffect& effect : effects) {
    const auto* retire = std::get_if<ViewEffect::Retire>(&effect.value);
    out += retire != nullptr ? " " + std::to_string(number(retire->item)) : " <other effect>";
  }
  return out;
}

using Op = std::function<std::string(Items&)>;

Op insert(ItemDraft draft) {
  return [=](Items& items) { return items.insert(draft) ? "true" : "false"; };
}
Op remove(unsigned id) {
  return [=](Items& items) { return effects_text(items.remove(iid(id))); };
}
Op move(unsigned id, Placement target, std::optional<unsigned> before = std::nullopt) {
  return [=](Items& items) {
    return items.move_tab_to_root(iid(id), target, before ? std::optional(iid(*before)) : std::nullopt)
               ? "true"
               : "false";
  };
}
Op remove_spaces(std::vector<unsigned> spaces) {
  return [=](Items& items) {
    std::vector<SpaceId> ids;
    for (const unsigned s : spaces) ids.push_back(sid(s));
    return effects_text(items.remove_for_profile({ProfileId{}, ids}));
  };
}

struct Step {
  std::string what;
  Op op;
  std::string answer;
  std::string tree;  // render() after the step
};

void run(const std::vector<Step>& steps) {
  Items items;
  for (const Step& step : steps) {
    EXPECT_EQ(step.op(items), step.answer) << step.what;
    EXPECT_EQ(render(items), step.tree) << step.what;
    expect_invariants(items);
  }
}

TEST(Items, InsertAndRemoveSequence) {
  run({
      {"a root tab", insert(tab(1, pin(1))), "true", "pin1[1]"},
      {"a folder", insert(folder(2, pin(1))), "true", "pin1[1 2()]"},
      {"a tab with a view in the folder", insert(viewed(3, pin(1), 2)), "true", "pin1[1 2(3)]"},
      {"a tab without a view in the folder", insert(tab(4, pin(1), 2)), "true", "pin1[1 2(3 4)]"},
      {"inside a folder of another section", insert(tab(5, today(1), 2)), "false", "pin1[1 2(3 4)]"},
      {"inside a folder of another space", insert(tab(5, pin(2), 2)), "false", "pin1[1 2(3 4)]"},
      {"inside a tab", insert(tab(5, pin(1), 1)), "false", "pin1[1 2(3 4)]"},
      {"inside an absent folder", insert(tab(5, pin(1), 9)), "false", "pin1[1 2(3 4)]"},
      {"an identifier already present", insert(tab(1, fav(1))), "false", "pin1[1 2(3 4)]"},
      {"a nested folder", insert(folder(6, pin(1), 2)), "true", "pin1[1 2(3 4 6())]"},
      {"a viewed tab in the nested folder", insert(viewed(7, pin(1), 6)), "true", "pin1[1 2(3 4 6(7))]"},
      {"a favorite", insert(viewed(8, fav(1))), "true", "fav1[8] pin1[1 2(3 4 6(7))]"},
      {"a tab from a folder, no view", remove(4), "retire", "fav1[8] pin1[1 2(3 6(7))]"},
      {"the folder: the item first, then the last child first", remove(2), "retire 7 3", "fav1[8] pin1[1]"},
      {"an absent item", remove(2), "retire", "fav1[8] pin1[1]"},
      {"a viewed root tab", remove(8), "retire 8", "pin1[1]"},
      {"the last item", remove(1), "retire", ""},
  });
}

TEST(Items, MoveTabToRootSequence) {
  run({
      {"settings", insert(tab(10, pin(1), std::nullopt, PageKind::Settings)), "true", "pin1[10]"},
      {"web", insert(tab(11, fav(1))), "true", "fav1[11] pin1[10]"},
      {"source", insert(tab(12, today(1), std::nullopt, PageKind::Source)), "true",
       "fav1[11] pin1[10] today1[12]"},
      {"extension", insert(tab(13, pin(1), std::nullopt, PageKind::ExtensionOwned)), "true",
       "fav1[11] pin1[10 13] today1[12]"},
      {"folder", insert(folder(14, pin(1))), "true", "fav1[11] pin1[10 13 14()] today1[12]"},
      {"web in folder", insert(tab(15, pin(1), 14)), "true", "fav1[11] pin1[10 13 14(15)] today1[12]"},
      {"web elsewhere", insert(tab(16, pin(2))), "true", "fav1[11] pin1[10 13 14(15)] pin2[16] today1[12]"},
      {"settings to favorites", move(10, fav(1)), "false", "fav1[11] pin1[10 13 14(15)] pin2[16] today1[12]"},
      {"settings to another space", move(10, pin(2)), "false",
       "fav1[11] pin1[10 13 14(15)] pin2[16] today1[12]"},
      {"settings to the other section", move(10, today(1)), "true",
       "fav1[11] pin1[13 14(15)] pin2[16] today1[12 10]"},
      {"extension to another section", move(13, today(1)), "false",
       "fav1[11] pin1[13 14(15)] pin2[16] today1[12 10]"},
      {"extension before itself where it is", move(13, pin(1), 13), "true",
       "fav1[11] pin1[13 14(15)] pin2[16] today1[12 10]"},
      {"extension to its own placement", move(13, pin(1)), "true",
       "fav1[11] pin1[14(15) 13] pin2[16] today1[12 10]"},
      {"out of the folder before a favorite", move(15, fav(1), 11), "true",
       "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"before itself where it is", move(15, fav(1), 15), "true",
       "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"before itself elsewhere", move(15, today(1), 15), "false",
       "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"before a root of another placement", move(11, pin(1), 16), "false",
       "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"before an absent item", move(11, pin(2), 99), "false",
       "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"a folder", move(14, fav(1)), "false", "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"an absent tab", move(99, fav(1)), "false", "fav1[15 11] pin1[14() 13] pin2[16] today1[12 10]"},
      {"to another space", move(11, pin(2), 16), "true", "fav1[15] pin1[14() 13] pin2[11 16] today1[12 10]"},
      {"source within its space", move(12, pin(1), 14), "true",
       "fav1[15] pin1[12 14() 13] pin2[11 16] today1[10]"},
      {"the last of a list", move(15, today(1)), "true", "pin1[12 14() 13] pin2[11 16] today1[10 15]"},
  });
}

TEST(Items, RemoveForProfileSequence) {
  run({
      {"space 1 folder", insert(folder(5, pin(1))), "true", "pin1[5()]"},
      {"space 1 viewed tab in it", insert(viewed(9, pin(1), 5)), "true", "pin1[5(9)]"},
      {"space 1 favorite with a view", insert(viewed(3, fav(1))), "true", "fav1[3] pin1[5(9)]"},
      {"space 1 today without a view", insert(tab(7, today(1))), "true", "fav1[3] pin1[5(9)] today1[7]"},
      {"space 2 with a view", insert(viewed(4, pin(2))), "true", "fav1[3] pin1[5(9)] pin2[4] today1[7]"},
      {"space 3 with a view", insert(viewed(6, fav(3))), "true",
       "fav1[3] fav3[6] pin1[5(9)] pin2[4] today1[7]"},
      {"no items of those spaces", remove_spaces({8}), "retire",
       "fav1[3] fav3[6] pin1[5(9)] pin2[4] today1[7]"},
      {"spaces 1 and 3, in identifier order", remove_spaces({1, 3}), "retire 3 6 9", "pin2[4]"},
      {"space 2", remove_spaces({2}), "retire 4", ""},
  });
}

TEST(Items, Limits) {
  Items items;
  for (unsigned i = 1; i <= kMaxItems; ++i) ASSERT_TRUE(items.insert(tab(i, pin(1 + i % 3))));
  EXPECT_FALSE(items.insert(tab(5000, pin(1))));
  EXPECT_FALSE(items.insert_tab(iid(5000), pin(1)));
  expect_invariants(items);
  items.remove(iid(1));
  EXPECT_TRUE(items.insert_tab(iid(5000), pin(1)));
  expect_invariants(items);

  // 64 nested folders give their bottom item 64 ancestors; one level more is refused.
  Items nested;
  ASSERT_TRUE(nested.insert(folder(1, pin(1))));
  for (unsigned i = 2; i <= 64; ++i) ASSERT_TRUE(nested.insert(folder(i, pin(1), i - 1))) << i;
  EXPECT_TRUE(nested.insert(folder(65, pin(1), 64)));
  EXPECT_FALSE(nested.insert(tab(66, pin(1), 65)));
  EXPECT_TRUE(nested.insert(tab(67, pin(1), 64)));
  expect_invariants(nested);
  // Removing the top folder takes the whole chain.
  EXPECT_TRUE(nested.remove(iid(1)).empty());
  EXPECT_EQ(nested.size(), 0u);
  expect_invariants(nested);
}

TEST(Items, Queries) {
  Items items;
  EXPECT_TRUE(items.roots(pin(1)).empty());
  EXPECT_TRUE(items.children(iid(1)).empty());
  ASSERT_TRUE(items.insert(viewed(3, pin(1))));
  ASSERT_TRUE(items.insert(tab(9, pin(1), std::nullopt, PageKind::Settings)));
  ASSERT_TRUE(items.insert(tab(2, today(1), std::nullopt, PageKind::Settings, true)));
  ASSERT_TRUE(items.insert(tab(4, today(1), std::nullopt, PageKind::Source, true)));
  ASSERT_TRUE(items.insert(folder(5, fav(1))));
  ASSERT_TRUE(items.insert(tab(6, fav(1), 5)));

  EXPECT_EQ(items.view_ids(), (std::vector{iid(3)}));  // web tabs only
  EXPECT_EQ(items.retired_settings_tab_ids(), (std::vector{iid(2), iid(9)}));
  EXPECT_EQ(items.children(iid(5)), (std::vector{iid(6)}));
  EXPECT_EQ(items.roots(today(1)), (std::vector{iid(2), iid(4)}));
  EXPECT_FALSE(items.tab(iid(5)).has_value());
  EXPECT_FALSE(items.tab(iid(7)).has_value());
  EXPECT_EQ(items.tab(iid(6))->title, "New Tab");
}

TEST(Items, TabInserts) {
  Items items;
  ASSERT_TRUE(items.insert_tab(iid(1), pin(1)));
  EXPECT_EQ(items.tab(iid(1)), TabState::fresh(PageKind::Web));

  ASSERT_TRUE(items.insert_source_tab(iid(2), pin(1), "view-source\u202E title"));
  EXPECT_EQ(items.tab(iid(2))->kind, PageKind::Source);
  EXPECT_EQ(items.tab(iid(2))->title, "view-source title");
  ASSERT_TRUE(items.insert_source_tab(iid(3), pin(1), "\x01"));
  EXPECT_EQ(items.tab(iid(3))->title, "Untitled");

  const auto page = corvane_url::Url::parse("https://example.com/a");
  ASSERT_TRUE(page.has_value());
  ASSERT_TRUE(items.insert_unloaded_tab(iid(4), today(1), *page, "Example"));
  EXPECT_EQ(items.tab(iid(4))->url, *page);
  EXPECT_EQ(items.tab(iid(4))->title, "Example");
  EXPECT_FALSE(items.tab(iid(4))->has_view);
  const auto file = corvane_url::Url::parse("file:///etc/passwd");
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(items.insert_unloaded_tab(iid(5), today(1), *file, "Passwords"));
  EXPECT_FALSE(items.get(iid(5)).has_value());

  ASSERT_TRUE(items.insert_extension_tab(iid(6), fav(1)));
  EXPECT_EQ(items.tab(iid(6))->title, "Extension");
  EXPECT_FALSE(items.insert_tab(iid(6), fav(1)));
  EXPECT_EQ(render(items), "fav1[6] pin1[1 2 3] today1[4]");
  expect_invariants(items);
}

}  // namespace
}  // namespace corvane_core::items
