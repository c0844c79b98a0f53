#include "corvane_core/items.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace corvane_core::items {
namespace {

using item::Folder;
using item::ItemKind;
using item::MediaCapture;
using item::NavigationFailure;
using item::PageRequest;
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

// Tab page state.

corvane_url::Url url(std::string_view text) {
  auto parsed = corvane_url::Url::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return *parsed;
}

ViewEffect create(std::string address, unsigned id) {
  return ViewEffect{ViewEffect::Create{std::move(address), iid(id)}};
}
ViewEffect navigate_effect(std::string address, std::uint64_t serial, unsigned id) {
  return ViewEffect{ViewEffect::Navigate{std::move(address), serial, iid(id)}};
}

// A pinned web tab 1, a folder 2, a page-source tab 3 and an extension tab 4 in space 1.
Items page_tree() {
  Items items;
  EXPECT_TRUE(items.insert_tab(iid(1), pin(1)));
  EXPECT_TRUE(items.insert(folder(2, pin(1))));
  EXPECT_TRUE(items.insert_source_tab(iid(3), pin(1), "Source"));
  EXPECT_TRUE(items.insert_extension_tab(iid(4), pin(1)));
  return items;
}

TEST(TabPages, NavigateCreatesTheViewThenNavigatesIt) {
  Items items = page_tree();
  EXPECT_EQ(items.navigate(iid(1), "example.com"), std::vector{create("https://example.com/", 1)});
  EXPECT_TRUE(items.tab(iid(1))->has_view);
  EXPECT_EQ(items.views().at(iid(1)), url("https://example.com/"));
  EXPECT_EQ(items.pending_navigation_request(iid(1)), 1u);

  EXPECT_EQ(items.navigate(iid(1), "https://example.org/b"),
            std::vector{navigate_effect("https://example.org/b", 2, 1)});
  EXPECT_EQ(items.pending().at(iid(1)), (PendingNavigation{url("https://example.org/b"), 2}));
  EXPECT_EQ(items.views().at(iid(1)), url("https://example.com/"));  // the address the view was made for
  expect_invariants(items);

  // Refused text, and tabs of other kinds, take no serial.
  EXPECT_TRUE(items.navigate(iid(1), "file:///etc/passwd").empty());
  for (const unsigned other : {2u, 3u, 4u, 9u})
    EXPECT_TRUE(items.navigate(iid(other), "example.com").empty());
  EXPECT_EQ(items.serial(), 2u);
  EXPECT_EQ(items.pending().size(), 1u);

  // The engine commits: the bookkeeping of the navigation is done with.
  EXPECT_TRUE(items.set_committed_url_str(iid(1), "https://example.org/b"));
  EXPECT_EQ(items.tab(iid(1))->url, url("https://example.org/b"));
  EXPECT_TRUE(items.pending().empty());
  EXPECT_TRUE(items.views().empty());
  EXPECT_FALSE(items.set_committed_url_str(iid(1), "not a url"));
  EXPECT_FALSE(items.set_committed_url_str(iid(1), "https://user:pw@example.org/"));
  EXPECT_FALSE(items.set_committed_url(iid(3), url("https://example.org/")));
  EXPECT_EQ(items.tab(iid(1))->url, url("https://example.org/b"));
  expect_invariants(items);
}

TEST(TabPages, AnOlderNavigationsFailureIsIgnored) {
  Items items = page_tree();
  (void)items.navigate(iid(1), "https://a.example/");
  (void)items.navigate(iid(1), "https://b.example/");
  EXPECT_FALSE(items.navigation_failed(iid(1), 1));
  EXPECT_EQ(items.pending_navigation_request(iid(1)), 2u);
  EXPECT_TRUE(items.navigation_failed(iid(1), 2));
  EXPECT_EQ(items.pending_navigation_request(iid(1)), std::nullopt);
  EXPECT_FALSE(items.navigation_failed(iid(1), 2));
}

TEST(TabPages, DeferredAdoptedAndEnsuredViews) {
  Items items = page_tree();
  EXPECT_EQ(items.reserve_deferred_navigation(iid(1)), 1u);
  EXPECT_EQ(items.pending().at(iid(1)), (PendingNavigation{std::nullopt, 1}));
  EXPECT_EQ(items.reserve_deferred_navigation(iid(3)), std::nullopt);

  EXPECT_TRUE(items.adopt_native_view(iid(1)));
  EXPECT_TRUE(items.tab(iid(1))->adopted);
  EXPECT_FALSE(items.adopt_native_view(iid(1)));  // it has a view now
  EXPECT_EQ(items.reserve_deferred_navigation(iid(1)), std::nullopt);
  EXPECT_FALSE(items.adopt_native_view(iid(4)));
  EXPECT_TRUE(items.adopt_extension_view(iid(4)));
  EXPECT_TRUE(items.tab(iid(4))->has_view);
  EXPECT_FALSE(items.tab(iid(4))->adopted);

  // An unloaded tab gets its view on demand, once.
  ASSERT_TRUE(items.insert_unloaded_tab(iid(5), today(1), url("https://example.com/x"), "X"));
  EXPECT_EQ(items.ensure_view(iid(5)), std::vector{create("https://example.com/x", 5)});
  EXPECT_TRUE(items.ensure_view(iid(5)).empty());
  EXPECT_TRUE(items.ensure_view(iid(1)).empty());  // no address
  EXPECT_EQ(items.view_ids().size(), 2u);

  // Hibernation retires the view but keeps the page, and the next ensure_view brings it back.
  EXPECT_EQ(items.hibernate(iid(5)), std::vector{ViewEffect{ViewEffect::Retire{iid(5)}}});
  EXPECT_FALSE(items.tab(iid(5))->has_view);
  EXPECT_EQ(items.tab(iid(5))->view_state, item::kViewStateDiscarded);
  EXPECT_TRUE(items.hibernate(iid(5)).empty());
  EXPECT_TRUE(items.hibernate(iid(4)).empty());  // extension pages are not hibernated
  EXPECT_EQ(items.ensure_view(iid(5)), std::vector{create("https://example.com/x", 5)});

  EXPECT_TRUE(items.forget_unloaded_page(iid(5)));
  EXPECT_EQ(items.tab(iid(5))->url, std::nullopt);
  EXPECT_EQ(items.tab(iid(5))->title, "New Tab");
  expect_invariants(items);
}

TEST(TabPages, AFailureCoveringThePageLastsUntilACommitOrDiscard) {
  Items items = page_tree();
  (void)items.navigate(iid(1), "https://a.example/");
  EXPECT_TRUE(items.record_navigation_failure(iid(1), std::nullopt, 2, 0, true));
  const NavigationFailure covering{url("https://a.example/"), 2, 0, true, false};
  EXPECT_EQ(items.tab(iid(1))->failure, covering);

  (void)items.navigate(iid(1), "https://b.example/");
  EXPECT_EQ(items.tab(iid(1))->failure, covering);
  EXPECT_TRUE(items.set_committed_url(iid(1), url("https://b.example/")));
  EXPECT_EQ(items.tab(iid(1))->failure, std::nullopt);

  EXPECT_TRUE(items.record_failure_at(iid(1), 3, 0, url("https://c.example/")));
  (void)items.navigate(iid(1), "https://d.example/");  // a failure that does not cover the page goes
  EXPECT_EQ(items.tab(iid(1))->failure, std::nullopt);

  EXPECT_TRUE(items.record_navigation_failure(iid(1), url("https://e.example/"), 1, 0, true));
  EXPECT_TRUE(items.tab(iid(1))->failure->covers_page);
  EXPECT_TRUE(items.mark_view_discarded(iid(1)));
  EXPECT_EQ(items.tab(iid(1))->failure, std::nullopt);
  EXPECT_TRUE(items.pending().empty());

  // Nothing was loading and the failure would not cover a page: refused.
  EXPECT_FALSE(items.record_navigation_failure(iid(1), url("https://f.example/"), 1, 0, false));
  EXPECT_FALSE(items.record_navigation_failure(iid(1), std::nullopt, 1, 0, true));
  EXPECT_EQ(items.tab(iid(1))->failure, std::nullopt);
  EXPECT_FALSE(items.clear_navigation_failure(iid(1)));
  EXPECT_TRUE(items.record_failure_at(iid(1), 1, 0, url("https://g.example/")));
  EXPECT_TRUE(items.clear_navigation_failure(iid(1)));
  expect_invariants(items);
}

TEST(TabPages, TheBlankStandInOfARefusedPageIsNotCommitted) {
  Items items = page_tree();
  (void)items.navigate(iid(1), "https://ads.example/");
  EXPECT_FALSE(items.record_refusal(iid(1), 3, url("https://ads.example/"), true, 7, true));  // stale serial
  EXPECT_EQ(items.tab(iid(1))->failure, std::nullopt);
  EXPECT_TRUE(items.record_refusal(iid(1), 3, url("https://ads.example/"), false, 0, true));
  EXPECT_EQ(items.tab(iid(1))->failure,
            (NavigationFailure{url("https://ads.example/"), item::kReasonRefused, 3, true, true}));
  EXPECT_TRUE(items.pending().empty());

  const auto blank = url("about:blank");
  EXPECT_TRUE(items.is_refused_stand_in(iid(1), blank));
  EXPECT_FALSE(items.set_committed_url(iid(1), blank));
  EXPECT_EQ(items.tab(iid(1))->url, std::nullopt);

  // The person asks for the blank page: it commits.
  (void)items.navigate(iid(1), "about:blank");
  EXPECT_FALSE(items.is_refused_stand_in(iid(1), blank));
  EXPECT_TRUE(items.set_committed_url(iid(1), blank));
  EXPECT_EQ(items.tab(iid(1))->url, blank);
  EXPECT_EQ(items.tab(iid(1))->failure, std::nullopt);
  expect_invariants(items);
}

TEST(TabPages, ASignInQuestionStaysUntilAnswered) {
  Items items = page_tree();
  const PageRequest auth{PageRequest::HttpAuth{}};
  const PageRequest download{PageRequest::Download{}};
  const PageRequest popup{PageRequest::Popup{url("https://popup.example/")}};
  EXPECT_TRUE(items.set_page_request(iid(1), popup));
  EXPECT_TRUE(items.set_page_request(iid(1), auth));
  EXPECT_FALSE(items.set_page_request(iid(1), download));
  EXPECT_FALSE(items.clear_blocked_popup(iid(1)));
  EXPECT_TRUE(items.set_page_request(iid(1), auth));
  EXPECT_EQ(items.tab(iid(1))->page_request_serial, 3u);

  EXPECT_EQ(items.take_page_request(iid(1)), auth);
  EXPECT_EQ(items.take_page_request(iid(1)), std::nullopt);
  EXPECT_TRUE(items.set_page_request(iid(1), download));
  EXPECT_TRUE(items.set_page_request(iid(1), popup));
  EXPECT_TRUE(items.clear_blocked_popup(iid(1)));
  EXPECT_EQ(items.tab(iid(1))->page_request, std::nullopt);
  EXPECT_EQ(items.tab(iid(1))->page_request_serial, 5u);

  EXPECT_FALSE(items.set_page_request(iid(3), download));
  EXPECT_FALSE(items.set_page_request(iid(2), download));
}

TEST(TabPages, SoundLingersUntilItSettles) {
  Items items = page_tree();
  const audio::Instant start = audio::Instant{} + std::chrono::hours(1);
  EXPECT_FALSE(items.observe_audio(iid(1), true, start));  // no view
  (void)items.navigate(iid(1), "https://music.example/");
  EXPECT_TRUE(items.observe_audio(iid(1), true, start));
  EXPECT_FALSE(items.observe_audio(iid(1), true, start));

  const audio::Instant quiet = start + std::chrono::seconds(30);
  EXPECT_FALSE(items.observe_audio(iid(1), false, quiet));  // still audible
  EXPECT_TRUE(is_audible(*items.tab(iid(1))));
  EXPECT_FALSE(items.settle_audio(iid(1), quiet + std::chrono::milliseconds(1900)));
  EXPECT_TRUE(is_audible(*items.tab(iid(1))));
  EXPECT_TRUE(items.settle_audio(iid(1), quiet + std::chrono::seconds(2)));
  EXPECT_FALSE(is_audible(*items.tab(iid(1))));
  EXPECT_FALSE(items.settle_audio(iid(1), quiet + std::chrono::seconds(3)));

  EXPECT_TRUE(items.observe_audio(iid(1), true, quiet));
  EXPECT_TRUE(items.silence_audio(iid(1)));
  EXPECT_FALSE(items.silence_audio(iid(1)));
  EXPECT_FALSE(items.observe_audio(iid(1), false, quiet));  // was not playing: no quiet instant
  EXPECT_EQ(items.tab(iid(1))->quiet_since, std::nullopt);

  EXPECT_TRUE(items.set_muted(iid(1), true));
  EXPECT_FALSE(items.set_muted(iid(1), true));
  EXPECT_FALSE(items.set_muted(iid(4), true));
}

TEST(TabPages, CaptureFlagsAndTitles) {
  Items items = page_tree();
  const MediaCapture camera{0x2a, true, false};
  EXPECT_FALSE(items.set_media_capture(iid(1), std::nullopt));
  EXPECT_TRUE(items.set_media_capture(iid(1), camera));
  EXPECT_FALSE(items.set_media_capture(iid(1), camera));
  EXPECT_TRUE(items.set_media_capture(iid(1), MediaCapture{0x2a, true, true}));
  EXPECT_TRUE(items.set_media_capture(iid(1), std::nullopt));

  items.set_nav_flags(iid(1), true, false);
  EXPECT_TRUE(items.tab(iid(1))->can_go_back);
  EXPECT_FALSE(items.tab(iid(1))->can_go_forward);

  EXPECT_TRUE(items.set_title(iid(1), "\x01\x02\u200F"));
  EXPECT_EQ(items.tab(iid(1))->title, "Untitled");
  EXPECT_FALSE(items.set_title(iid(1), "Untitled"));
  std::string long_title;
  for (int i = 0; i < 600; ++i) long_title += "\u00e9";
  EXPECT_TRUE(items.set_title(iid(3), long_title));
  EXPECT_EQ(items.tab(iid(3))->title, long_title.substr(0, 1024));  // 512 two-byte characters
  EXPECT_TRUE(item::page_title_is_sanitized(items.tab(iid(3))->title));
  EXPECT_FALSE(items.set_title(iid(2), "Folder"));
}

TEST(TabPages, AViewThatCannotBeCreatedShowsWhereItWasGoing) {
  Items items = page_tree();
  (void)items.navigate(iid(1), "https://new.example/path");
  ASSERT_TRUE(items.observe_audio(iid(1), true, audio::Instant{}));
  items.view_creation_failed(iid(1));
  const TabState state = *items.tab(iid(1));
  EXPECT_EQ(state.failure, (NavigationFailure{url("https://new.example/path"), item::kReasonViewNotCreated, 0,
                                              false, false}));
  EXPECT_EQ(state.title, "new.example");
  EXPECT_FALSE(state.has_view);
  EXPECT_FALSE(state.playing);
  EXPECT_EQ(state.view_state, item::kViewStateDiscarded);
  EXPECT_TRUE(items.pending().empty());
  EXPECT_TRUE(items.views().empty());

  // A committed tab keeps its title and fails at its own address; a tab with nothing to show records none.
  ASSERT_TRUE(items.insert_unloaded_tab(iid(5), today(1), url("https://kept.example/"), "Kept"));
  items.view_creation_failed(iid(5));
  EXPECT_EQ(items.tab(iid(5))->failure->url, url("https://kept.example/"));
  EXPECT_EQ(items.tab(iid(5))->title, "Kept");
  ASSERT_TRUE(items.insert_tab(iid(6), today(1)));
  items.view_creation_failed(iid(6));
  EXPECT_EQ(items.tab(iid(6))->failure, std::nullopt);
  EXPECT_EQ(items.tab(iid(6))->title, "New Tab");
  expect_invariants(items);
}

TEST(TabPages, OperationsOnFoldersAndAbsentItemsChangeNothing) {
  Items items = page_tree();
  const Items before = items;
  const auto page = url("https://example.com/");
  const audio::Instant now{};
  const std::vector<std::function<bool(Items&)>> operations = {
      [&](Items& i) { return !i.navigate(iid(2), "example.com").empty(); },
      [&](Items& i) { return !i.ensure_view(iid(2)).empty(); },
      [&](Items& i) { return i.reserve_deferred_navigation(iid(2)).has_value(); },
      [&](Items& i) { return i.set_committed_url(iid(2), page); },
      [&](Items& i) { return i.adopt_native_view(iid(2)); },
      [&](Items& i) { return i.mark_view_discarded(iid(2)); },
      [&](Items& i) { return !i.hibernate(iid(9)).empty(); },
      [&](Items& i) { return i.forget_unloaded_page(iid(3)); },
      [&](Items& i) { return i.record_navigation_failure(iid(2), page, 1, 0, true); },
      [&](Items& i) { return i.record_refusal(iid(9), 0, page, false, 0, false); },
      [&](Items& i) { return i.record_failure_at(iid(2), 1, 0, page); },
      [&](Items& i) { return i.set_page_request(iid(4), PageRequest{PageRequest::Unresponsive{}}); },
      [&](Items& i) { return i.take_page_request(iid(2)).has_value(); },
      [&](Items& i) { return i.observe_audio(iid(2), true, now); },
      [&](Items& i) { return i.silence_audio(iid(9)); },
      [&](Items& i) { return i.set_media_capture(iid(2), MediaCapture{}); },
      [&](Items& i) { return i.set_muted(iid(3), true); },
      [&](Items& i) { return i.set_title(iid(9), "T"); },
  };
  for (std::size_t n = 0; n < operations.size(); ++n) {
    EXPECT_FALSE(operations[n](items)) << "operation " << n;
    items.view_creation_failed(iid(2));
    items.set_nav_flags(iid(9), true, true);
    EXPECT_EQ(items.all(), before.all()) << "operation " << n;
    EXPECT_EQ(items.serial(), 0u) << "operation " << n;
  }
}

}  // namespace
}  // namespace corvane_core::items
