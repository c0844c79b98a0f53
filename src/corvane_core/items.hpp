#pragma once
// The item tree: every tab and folder of every space's sidebar, in three sections per space (favorites,
// pinned, today). The app shell owns one tree for all profiles and spaces and changes it only through these
// operations, each of which applies fully or refuses and changes nothing. Operations that need the engine
// answer with view effects, which the shell carries out.
//
// Invariants: every item is listed exactly once, in the root list of its placement when it has no parent,
// else in its parent's list of children; a parent is a folder with its child's placement; an item has at
// most 64 ancestors; there are at most 1024 items.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/item.hpp"

namespace corvane_core::items {

using corvane_url::Url;
using ids::ItemId;
using ids::ProfileId;
using ids::SpaceId;
using item::Item;
using item::ItemDraft;
using item::PageKind;
using item::Placement;
using item::TabState;

inline constexpr std::size_t kMaxItems = 1024;
inline constexpr std::size_t kMaxAncestors = 64;

// What the shell must do with the engine after an operation.
struct ViewEffect {
  // Create the tab's page view and load the address.
  struct Create {
    std::string address;
    ItemId item;
    friend bool operator==(const Create&, const Create&) = default;
  };
  // Load the address in the tab's existing view; the serial names this navigation.
  struct Navigate {
    std::string address;
    std::uint64_t serial = 0;
    ItemId item;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };
  // The tab's view is no longer wanted.
  struct Retire {
    ItemId item;
    friend bool operator==(const Retire&, const Retire&) = default;
  };

  std::variant<Create, Navigate, Retire> value;

  friend bool operator==(const ViewEffect&, const ViewEffect&) = default;
};

// The navigation a tab waits for: its address (none while deferred) and its serial.
struct PendingNavigation {
  std::optional<Url> address;
  std::uint64_t serial = 0;

  friend bool operator==(const PendingNavigation&, const PendingNavigation&) = default;
};

class Items {
 public:
  using RootLists = std::map<Placement, std::vector<ItemId>, item::PlacementLess>;
  using ChildLists = std::map<ItemId, std::vector<ItemId>>;

  std::optional<Item> get(ItemId id) const;
  // Nothing for an absent item or a folder.
  std::optional<TabState> tab(ItemId id) const;
  std::vector<ItemId> roots(const Placement& placement) const;
  std::vector<ItemId> children(ItemId id) const;
  // Every web tab that has a view, in no defined order.
  std::vector<ItemId> view_ids() const;
  // Every settings tab, by identifier ascending: the shell closes them at start-up, since settings live in a
  // panel of their own.
  std::vector<ItemId> retired_settings_tab_ids() const;

  // Refuses a 1025th item, an identifier already present, and a parent that is absent, not a folder, of
  // another placement, or with 64 ancestors already.
  bool insert(ItemDraft draft);
  // A root web tab with a fresh page state.
  bool insert_tab(ItemId id, Placement placement);
  bool insert_source_tab(ItemId id, Placement placement, std::string_view title);
  // A root web tab with a committed address and a title but no view yet; refuses an address no tab may load.
  bool insert_unloaded_tab(ItemId id, Placement placement, const Url& address, std::string_view title);
  bool insert_extension_tab(ItemId id, Placement placement);

  // Removes the item and everything below it; retires the views of removed tabs, the item first, then depth
  // first with each folder's last child first.
  std::vector<ViewEffect> remove(ItemId id);
  // Removes every item of the removed spaces (the answer of Spaces::remove_for_profile); retires their
  // views in identifier order.
  std::vector<ViewEffect> remove_for_profile(const std::pair<ProfileId, std::vector<SpaceId>>& removed);
  // Moves a tab to the root list of `target`, just before `before` (a root item there) or at the end. Web
  // tabs go anywhere; the browser's own pages only between the sections of their space; extension pages
  // nowhere else. With `before` equal to `id`: whether the tab already stands at the root of `target`.
  bool move_tab_to_root(ItemId id, const Placement& target, std::optional<ItemId> before);

  std::size_t size() const { return items_.size(); }
  // The whole tree, for checks and for writing the session.
  const std::map<ItemId, Item>& all() const { return items_; }
  const RootLists& root_lists() const { return roots_; }
  const ChildLists& child_lists() const { return children_; }
  const std::map<ItemId, PendingNavigation>& pending() const { return pending_; }
  const std::map<ItemId, Url>& views() const { return views_; }

 private:
  bool insert_root_tab(ItemId id, Placement placement, TabState state);
  // Takes the identifier out of the list it stands in (its parent's or its placement's root list).
  void unlist(const Item& item);

  std::map<ItemId, Item> items_;
  RootLists roots_;
  ChildLists children_;
  std::map<ItemId, PendingNavigation> pending_;
  std::map<ItemId, Url> views_;  // the address each tab's view was created for
  std::uint64_t serial_ = 0;     // the last navigation serial given
};

}  // namespace corvane_core::items
