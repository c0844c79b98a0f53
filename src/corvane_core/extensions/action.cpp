#include "corvane_core/extensions/action.hpp"

#include "corvane_base/text.hpp"

namespace corvane_core::extensions::action {

namespace {

// Within the limit and free of control characters (U+0000 to U+001F, U+007F to U+009F; tab and line feed
// included). The engine hands in UTF-8, so a broken sequence is refused too.
bool clean(std::string_view text, std::size_t max_bytes) {
  return text.size() <= max_bytes && corvane_base::text::is_valid_utf8(text) &&
         !corvane_base::text::has_control(text);
}

}  // namespace

std::string_view to_string(ExtensionActionError error) {
  switch (error) {
    case ExtensionActionError::InvalidLabel:
      return "invalid label";
    case ExtensionActionError::InvalidBadge:
      return "invalid badge";
    case ExtensionActionError::InvalidIcon:
      return "invalid icon";
    case ExtensionActionError::UnreadBadgeWithoutText:
      return "unread badge without text";
    case ExtensionActionError::InvalidPopupAnchor:
      return "invalid popup anchor";
    case ExtensionActionError::TooManyActions:
      return "too many actions";
    case ExtensionActionError::InvalidSnapshot:
      return "invalid snapshot";
  }
  return "invalid label";
}

corvane_base::Result<ExtensionActionIcon, ExtensionActionError> ExtensionActionIcon::from_rgba(
    std::vector<std::uint8_t> rgba) {
  if (rgba.size() != kIconBytes) return std::unexpected(ExtensionActionError::InvalidIcon);
  return ExtensionActionIcon(std::make_shared<const std::vector<std::uint8_t>>(std::move(rgba)));
}

corvane_base::Result<ExtensionActionState, ExtensionActionError> ExtensionActionState::create(
    ProfileId profile, ExtensionRuntime runtime, std::optional<ItemId> tab, std::uint64_t revision,
    std::string_view label, std::string_view badge, std::optional<ExtensionActionIcon> icon, bool enabled,
    bool presents_popup, bool unread_badge) {
  if (!clean(label, kMaxLabelBytes)) return std::unexpected(ExtensionActionError::InvalidLabel);
  if (!clean(badge, kMaxBadgeBytes)) return std::unexpected(ExtensionActionError::InvalidBadge);
  if (unread_badge && badge.empty()) return std::unexpected(ExtensionActionError::UnreadBadgeWithoutText);
  ExtensionActionState state;
  state.tab = tab;
  state.label = std::make_shared<const std::string>(label);
  state.badge = std::make_shared<const std::string>(badge);
  state.profile = profile;
  state.runtime = runtime;
  state.icon = std::move(icon);
  state.revision = revision;
  state.enabled = enabled;
  state.presents_popup = presents_popup;
  state.unread_badge = unread_badge;
  return state;
}

corvane_base::Result<ExtensionActionSnapshot, ExtensionActionError> ExtensionActionSnapshot::create(
    ProfileId profile, ItemId tab, std::uint64_t projection_revision,
    std::vector<ExtensionActionState> states) {
  if (states.size() > kMaxActions) return std::unexpected(ExtensionActionError::TooManyActions);
  for (std::size_t i = 0; i < states.size(); ++i) {
    const auto& state = states[i];
    if (state.profile != profile || state.tab != tab)
      return std::unexpected(ExtensionActionError::InvalidSnapshot);
    for (std::size_t j = i + 1; j < states.size(); ++j)
      if (states[j].runtime == state.runtime) return std::unexpected(ExtensionActionError::InvalidSnapshot);
  }
  return ExtensionActionSnapshot{profile, tab, projection_revision, std::move(states)};
}

}  // namespace corvane_core::extensions::action
