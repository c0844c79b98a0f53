#pragma once
// The records of the sidebar's item tree: where a root item lives, what a tab shows and the page state it
// carries, and the rule for page titles. The tree itself is corvane_core::items.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_core/ids.hpp"
#include "corvane_core/item.records.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::item {

using corvane_url::Url;
using ids::ItemId;
using ids::SpaceId;

// Placements are map keys of the tree: ordered by variant, then space, then section.
struct PlacementLess {
  bool operator()(const Placement& a, const Placement& b) const;
};
Placement favorites(SpaceId space);
Placement in_space(SpaceId space, SpaceSection section);
// Whether the placement is a section (not the favorites) of a space, and which space it names.
bool is_space_section(const Placement& placement);
SpaceId space_of(const Placement& placement);

// What a tab shows. The first three are the browser's own pages, in the order of BrowserOwnedTab.
enum class PageKind : std::uint8_t { Settings, Extensions, Source, Web, ExtensionOwned };

PageKind page_kind_of(BrowserOwnedTab page);
// The browser page a kind shows, none for web and extension pages.
std::optional<BrowserOwnedTab> browser_page(PageKind kind);
// "Settings", "Extensions", "Page Source", "New Tab", "Extension".
std::string_view default_title(PageKind kind);

inline constexpr std::size_t kMaxTitleChars = 512;
inline constexpr std::string_view kUntitled = "Untitled";

// The title without control and bidirectional-formatting characters, cut to 512 characters; "Untitled" when
// nothing is left. Not trimmed.
std::string sanitize_page_title(std::string_view text);
// Not empty, at most 512 characters, none of them dropped by sanitize_page_title.
bool page_title_is_sanitized(std::string_view text);

// A page's use of camera or microphone.
struct MediaCapture {
  std::uint64_t id = 0;
  bool camera = false;
  bool microphone = false;

  friend bool operator==(const MediaCapture&, const MediaCapture&) = default;
};

inline constexpr std::uint8_t kReasonCertificate = 5;
inline constexpr std::uint8_t kReasonRefused = 6;  // the filter lists refused the page
inline constexpr std::uint8_t kReasonViewNotCreated = 7;

// Why the last navigation failed. Reasons 0 to 5 come from the caller's classification (5 a refused
// certificate), 6 the filter lists refused the page, 7 the page's view could not be created.
struct NavigationFailure {
  Url url;
  std::uint8_t reason = 0;
  std::uint8_t detail = 0;  // the certificate problem for 5, the block reason for 6
  bool covers_page = false;
  bool can_continue = false;

  friend bool operator==(const NavigationFailure&, const NavigationFailure&) = default;
};

// What a page asks of the person. The code that raises a request owns its payload.
struct PageRequest {
  struct ExternalApp {
    friend bool operator==(const ExternalApp&, const ExternalApp&) = default;
  };
  struct Popup {
    std::optional<Url> address;
    friend bool operator==(const Popup&, const Popup&) = default;
  };
  struct HttpAuth {
    friend bool operator==(const HttpAuth&, const HttpAuth&) = default;
  };
  struct Download {
    friend bool operator==(const Download&, const Download&) = default;
  };
  struct InsecureAutofill {
    friend bool operator==(const InsecureAutofill&, const InsecureAutofill&) = default;
  };
  struct Unresponsive {
    friend bool operator==(const Unresponsive&, const Unresponsive&) = default;
  };

  std::variant<ExternalApp, Popup, HttpAuth, Download, InsecureAutofill, Unresponsive> value;

  friend bool operator==(const PageRequest&, const PageRequest&) = default;
};

inline constexpr std::uint8_t kViewStateFresh = 1;
inline constexpr std::uint8_t kViewStateDiscarded = 2;

// A tab's page state.
struct TabState {
  std::optional<std::uint64_t> last_active_ms;  // wall-clock Unix milliseconds, set by the shell
  std::string title;
  std::optional<Url> url;  // the committed address
  std::optional<std::chrono::steady_clock::time_point> quiet_since;
  bool muted = false;
  bool playing = false;
  std::optional<MediaCapture> capture;
  std::optional<PageRequest> page_request;
  double zoom = 1.0;
  std::optional<NavigationFailure> failure;
  std::uint32_t page_request_serial = 0;
  bool adopted = false;  // the engine created the view and the tab took it
  bool can_go_back = false;
  bool can_go_forward = false;
  bool has_view = false;  // a page view exists or is being created
  std::uint8_t view_state = kViewStateFresh;
  PageKind kind = PageKind::Web;

  // A fresh tab of this kind: its default title, no address, zoom 1.0, everything else empty.
  static TabState fresh(PageKind kind);

  friend bool operator==(const TabState&, const TabState&) = default;
};

// A folder of the sidebar, or a tab.
struct Folder {
  std::string name;
  friend bool operator==(const Folder&, const Folder&) = default;
};
struct ItemKind {
  std::variant<Folder, TabState> value;
  friend bool operator==(const ItemKind&, const ItemKind&) = default;
};

struct Item {
  std::optional<ItemId> parent;  // present only inside a folder
  ItemKind kind;
  Placement placement;
  ItemId id;

  bool is_folder() const { return std::holds_alternative<Folder>(kind.value); }
  const TabState* tab() const { return std::get_if<TabState>(&kind.value); }
  TabState* tab() { return std::get_if<TabState>(&kind.value); }

  friend bool operator==(const Item&, const Item&) = default;
};

// The fields of an item given to the tree's insert.
using ItemDraft = Item;

}  // namespace corvane_core::item
