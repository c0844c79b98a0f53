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

#include "corvane_core/audio.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/item.hpp"

namespace corvane_core::items {

using corvane_url::Url;
using ids::ItemId;
using ids::ProfileId;
using ids::SpaceId;
using item::Item;
using item::ItemDraft;
using item::MediaCapture;
using item::NavigationFailure;
using item::PageKind;
using item::PageRequest;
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

// A tab is audible while its page plays sound and for the settle delay after it went quiet, so that the
// sound indicator lingers.
bool is_audible(const TabState& state);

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

  // Tab page state. Every operation below answers false, nothing or no effect, and changes nothing, for an
  // absent item, a folder, or a tab of another page kind than the one it needs.

  // Loads the text typed for a web tab (through the navigation rules) under a new serial: Navigate in its
  // view, or Create when it has none. A failure that stands in for the page survives until a commit.
  std::vector<ViewEffect> navigate(ItemId id, std::string_view text);
  // Creates the view of a web tab that has a committed address but no view.
  std::vector<ViewEffect> ensure_view(ItemId id);
  // A serial for the first navigation of a web tab with neither view nor address, whose address comes later.
  std::optional<std::uint64_t> reserve_deferred_navigation(ItemId id);
  std::optional<std::uint64_t> pending_navigation_request(ItemId id) const;
  // Ends the pending navigation when it has exactly this serial: an older navigation's failure is ignored.
  bool navigation_failed(ItemId id, std::uint64_t serial);
  // The engine committed an address: it becomes the tab's, and the pending navigation, its view address,
  // failure and page request are done with. The blank stand-in for a refused page is not committed.
  bool set_committed_url(ItemId id, const Url& address);
  bool set_committed_url_str(ItemId id, std::string_view text);
  // Whether the address is the blank page the engine shows in place of a page the filter lists refused
  // (and not a blank page the person navigated to).
  bool is_refused_stand_in(ItemId id, const Url& address) const;
  // A web tab with neither view nor address takes a view the engine created itself.
  bool adopt_native_view(ItemId id);
  bool adopt_extension_view(ItemId id);
  // The engine dropped the tab's view: the tab keeps its address and title and loads again on demand.
  bool mark_view_discarded(ItemId id);
  // Discards a web tab's view and retires it.
  std::vector<ViewEffect> hibernate(ItemId id);
  // The view could not be created: the tab shows a failure (reason 7) for the address it was loading.
  void view_creation_failed(ItemId id);
  bool forget_unloaded_page(ItemId id);

  // A failure of the navigation the tab was loading; with `keep`, one that stands in for the page.
  bool record_navigation_failure(ItemId id, const std::optional<Url>& address, std::uint8_t reason,
                                 std::uint8_t detail, bool keep);
  // The filter lists refused a navigation; a refusal of an older navigation than the pending one is ignored.
  bool record_refusal(ItemId id, std::uint8_t detail, const Url& address, bool by_serial,
                      std::uint64_t serial, bool can_continue);
  bool record_failure_at(ItemId id, std::uint8_t reason, std::uint8_t detail, const Url& address);
  bool clear_navigation_failure(ItemId id);

  // Stores what a web page asks of the person; a sign-in question stays until it is answered.
  bool set_page_request(ItemId id, PageRequest request);
  std::optional<PageRequest> take_page_request(ItemId id);
  bool clear_blocked_popup(ItemId id);

  // Whether the tab's audibility (playing, or quiet for less than the settle delay) changed; needs a view.
  bool observe_audio(ItemId id, bool playing, audio::Instant now);
  // Answers whether the tab was audible.
  bool silence_audio(ItemId id);
  // Ends the lingering sound indicator once the settle delay has passed since the page went quiet.
  bool settle_audio(ItemId id, audio::Instant now);
  // Answers whether the value changed.
  bool set_media_capture(ItemId id, std::optional<MediaCapture> capture);
  void set_nav_flags(ItemId id, bool can_go_back, bool can_go_forward);
  bool set_muted(ItemId id, bool muted);
  bool set_title(ItemId id, std::string_view text);

  std::uint64_t serial() const { return serial_; }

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
  // The tab's state, none for an absent item or a folder; with a kind, none for a tab of another kind.
  TabState* tab_state(ItemId id, std::optional<PageKind> kind = std::nullopt);
  const TabState* tab_state(ItemId id) const;
  std::uint64_t next_serial();

  std::map<ItemId, Item> items_;
  RootLists roots_;
  ChildLists children_;
  std::map<ItemId, PendingNavigation> pending_;
  std::map<ItemId, Url> views_;  // the address each tab's view was created for
  std::uint64_t serial_ = 0;     // the last navigation serial given
};

}  // namespace corvane_core::items
