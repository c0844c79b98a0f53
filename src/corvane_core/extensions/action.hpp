#pragma once
// The toolbar action of each extension for one tab (label, badge, icon and flags), and the snapshot that
// carries all of one tab's actions to the front end. The engine builds them; the constructors check every
// rule and build nothing when one fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_core::extensions::action {

using ids::ExtensionInstallId;
using ids::ItemId;
using ids::ProfileId;

inline constexpr std::size_t kIconSide = 32;
inline constexpr std::size_t kIconBytes = kIconSide * kIconSide * 4;
inline constexpr std::size_t kMaxLabelBytes = 256;
inline constexpr std::size_t kMaxBadgeBytes = 64;
inline constexpr std::size_t kMaxActions = 64;

enum class ExtensionActionError {
  InvalidLabel,
  InvalidBadge,
  InvalidIcon,
  UnreadBadgeWithoutText,
  InvalidPopupAnchor,  // the front end's; never raised by the constructors here
  TooManyActions,
  InvalidSnapshot,
};
std::string_view to_string(ExtensionActionError error);

// Shared immutable pixels: 32 x 32, rows top to bottom, red, green, blue and premultiplied alpha per pixel.
class ExtensionActionIcon {
 public:
  static corvane_base::Result<ExtensionActionIcon, ExtensionActionError> from_rgba(
      std::vector<std::uint8_t> rgba);
  const std::vector<std::uint8_t>& rgba() const { return *pixels_; }
  friend bool operator==(const ExtensionActionIcon& a, const ExtensionActionIcon& b) {
    return a.pixels_ == b.pixels_ || *a.pixels_ == *b.pixels_;
  }

 private:
  explicit ExtensionActionIcon(std::shared_ptr<const std::vector<std::uint8_t>> pixels)
      : pixels_(std::move(pixels)) {}
  std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
};

// One running instance of an extension: a reload starts a new generation of the same installation.
struct ExtensionRuntime {
  ExtensionInstallId install_id;
  std::uint64_t generation = 0;
  friend bool operator==(const ExtensionRuntime&, const ExtensionRuntime&) = default;
};

struct ExtensionActionState {
  std::optional<ItemId> tab;
  std::shared_ptr<const std::string> label;
  std::shared_ptr<const std::string> badge;  // empty when there is no badge
  ProfileId profile;
  ExtensionRuntime runtime;
  std::optional<ExtensionActionIcon> icon;
  std::uint64_t revision = 0;  // changes with label, badge or icon
  bool enabled = false;
  bool presents_popup = false;
  bool unread_badge = false;

  // The label and badge must be within their limits without control characters; an unread mark needs a
  // badge. The icon is released when the state is refused.
  static corvane_base::Result<ExtensionActionState, ExtensionActionError> create(
      ProfileId profile, ExtensionRuntime runtime, std::optional<ItemId> tab, std::uint64_t revision,
      std::string_view label, std::string_view badge, std::optional<ExtensionActionIcon> icon, bool enabled,
      bool presents_popup, bool unread_badge);
};

struct ExtensionActionSnapshot {
  ProfileId profile;
  ItemId tab;
  std::uint64_t projection_revision = 0;  // the shell's request that the snapshot answers
  std::vector<ExtensionActionState> states;

  // At most 64 states, each for this profile and tab, no two of the same running instance.
  static corvane_base::Result<ExtensionActionSnapshot, ExtensionActionError> create(
      ProfileId profile, ItemId tab, std::uint64_t projection_revision,
      std::vector<ExtensionActionState> states);
};

}  // namespace corvane_core::extensions::action
