#include "corvane_app/shell/blocker.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_app/actor/timers.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"
#include "corvane_app/shell/view_lifecycle/rules.hpp"
#include "corvane_base/log.hpp"
#include "corvane_core/layout.hpp"

namespace corvane_app::shell::blocker {
namespace {

constexpr std::string_view kBlockerLog = "corvane_app::shell::blocker";

using Create = ViewEffect::Create;
using Navigate = ViewEffect::Navigate;
using Retire = ViewEffect::Retire;

ItemId effect_tab(const ViewEffect& effect) {
  return std::visit([](const auto& value) { return value.item; }, effect.value);
}

corvane_core::profiles::ProfileKind kind_of(const Shell& shell, ProfileId profile) {
  const auto record = shell.profiles.get(profile);
  return record ? record->kind : corvane_core::profiles::ProfileKind::Default;
}

// The profile deletion quarantine: nothing is created or navigated for a profile being deleted.
std::vector<ViewEffect> quarantine_pass(Shell& shell, std::vector<ViewEffect> effects, std::uint32_t& flags) {
  std::vector<ViewEffect> kept;
  for (auto& effect : effects) {
    const ItemId tab = effect_tab(effect);
    const auto profile = tab_profile(shell, tab);
    const bool quarantined = profile && shell.profiles_being_deleted.contains(*profile);
    if (quarantined && std::holds_alternative<Create>(effect.value)) {
      shell.items.view_creation_failed(tab);
      corvane_base::log::warn(kBlockerLog, "view-create: profile deletion quarantine");
      flags |= kFailed;
      continue;
    }
    if (const auto* navigate = std::get_if<Navigate>(&effect.value); quarantined && navigate) {
      (void)shell.items.navigation_failed(tab, navigate->serial);
      corvane_base::log::warn(kBlockerLog,
                              "profile deletion: refused native navigation for quarantined profile");
      flags |= kFailed;
      continue;
    }
    kept.push_back(std::move(effect));
  }
  return kept;
}

bool holds_create_for(const std::deque<ViewEffect>& held, ItemId tab) {
  return std::any_of(held.begin(), held.end(), [&](const ViewEffect& effect) {
    const auto* create = std::get_if<Create>(&effect.value);
    return create != nullptr && create->item == tab;
  });
}

// Holds the effect in the profile's queue; answers the refusal reason when it cannot be held.
std::optional<std::string_view> hold(ProfilePolicy* policy, ViewEffect effect, std::uint32_t& flags) {
  if (policy == nullptr) return "profile-absent";
  if (std::holds_alternative<PolicyState::Retired>(policy->state.value)) return "profile-retired";
  auto& held = policy->held;
  const ItemId tab = effect_tab(effect);
  if (std::holds_alternative<Create>(effect.value)) {
    if (!holds_create_for(held, tab)) {
      if (held.size() >= kMaxHeldEffects) return "hold-capacity";
      held.push_back(std::move(effect));
    }
    flags |= kChanged;
    return std::nullopt;
  }
  auto& navigate = std::get<Navigate>(effect.value);
  for (auto& waiting : held) {
    // A held creation simply opens the later address; the navigation's serial is not kept.
    if (auto* create = std::get_if<Create>(&waiting.value); create != nullptr && create->item == tab) {
      create->address = std::move(navigate.address);
      flags |= kChanged;
      return std::nullopt;
    }
  }
  std::erase_if(held, [&](const ViewEffect& waiting) {
    const auto* older = std::get_if<Navigate>(&waiting.value);
    return older != nullptr && older->item == tab;
  });
  if (held.size() >= kMaxHeldEffects) return "hold-capacity";
  held.push_back(std::move(effect));
  flags |= kChanged;
  return std::nullopt;
}

// The content policy: effects of a profile whose policy admits views go on; the others wait in its queue.
std::vector<ViewEffect> policy_pass(Shell& shell, std::vector<ViewEffect> effects, std::uint32_t& flags) {
  auto& state = shell.blocker;
  std::vector<ViewEffect> ready;
  for (auto& effect : effects) {
    const ItemId tab = effect_tab(effect);
    if (std::holds_alternative<Retire>(effect.value)) {
      bool withdrew_create = false;
      for (auto& [profile, policy] : state.profiles) {
        std::erase_if(policy.held, [&](const ViewEffect& waiting) {
          if (effect_tab(waiting) != tab) return false;
          withdrew_create = withdrew_create || std::holds_alternative<Create>(waiting.value);
          return true;
        });
      }
      // The view never existed: nothing to close.
      if (withdrew_create) {
        flags |= kChanged;
      } else {
        ready.push_back(std::move(effect));
      }
      continue;
    }
    const auto profile = tab_profile(shell, tab);
    if (!profile) {
      flags |= kFailed;
      continue;
    }
    auto found = state.profiles.find(*profile);
    if (found != state.profiles.end() &&
        std::holds_alternative<PolicyState::Initial>(found->second.state.value) &&
        !ensure_profile_policy(shell, *profile)) {
      corvane_base::log::warn(kBlockerLog,
                              "content blocker: profile policy compilation was not admitted; views remain "
                              "unavailable");
    }
    ProfilePolicy* policy = found == state.profiles.end() ? nullptr : &found->second;
    if (policy != nullptr && admits_views(*policy) && !policy->startup_protection) {
      if (policy->protection_expired && std::holds_alternative<Create>(effect.value) &&
          state.opened_unprotected_total != std::numeric_limits<std::uint64_t>::max()) {
        ++state.opened_unprotected_total;
      }
      ready.push_back(std::move(effect));
      continue;
    }
    const auto refused = hold(policy, std::move(effect), flags);
    if (!refused) continue;
    corvane_base::log::warn(kBlockerLog, "view-create: content policy hold refused",
                            {{"reason", std::string(*refused)}});
    shell.items.view_creation_failed(tab);
    flags |= kFailed;
  }
  return ready;
}

corvane_core::split::Rect initial_frame(const Shell& shell) {
  const auto focused = shell.windows.focused();
  if (!focused) return {};
  const auto layout = corvane_core::layout::compute(*focused, true, focused->width, focused->height);
  if (!layout.content) return {};
  const auto& content = *layout.content;
  return {std::max(content.x, 0.0), std::max(content.y, 0.0), std::max(content.width, 0.0),
          std::max(content.height, 0.0)};
}

// The tab is shown in the focused window: its active tab, or a pane of its split.
bool shown_in_focused(const Shell& shell, ItemId tab) {
  const auto focused = shell.windows.focused();
  return focused && (focused->active == tab || (focused->split && focused->split->contains(tab)));
}

struct Dispatch {
  std::size_t live = 0;
  corvane_core::split::Rect frame;
  std::set<ItemId> failed;
  std::set<ItemId> handled;
};

void dispatch_create(Shell& shell, Create create, Dispatch& pass, std::uint32_t& flags) {
  auto& views = shell.views;
  const ItemId tab = create.item;
  auto* timers = view_lifecycle::timers_of(shell);
  const auto now = view_lifecycle::now_of(shell);
  if (pass.live < view_lifecycle::kResidentCeiling) {
    views.parked.erase(tab);
    std::erase_if(views.deferred_creations, [&](const auto& record) { return record.tab == tab; });
    if (timers != nullptr) actor::timers::cancel_tab_deadline_b(*timers, tab.ulid());
    std::optional<ProfileId> profile = tab_profile(shell, tab);
    if (!profile) {
      if (const auto focused = shell.windows.focused()) profile = focused->profile;
    }
    if (!profile) profile = shell.profiles.default_profile();
    const bool accepted = profile && shell.ports.engine &&
                          shell.ports.engine->create_view(tab, kind_of(shell, *profile), *profile,
                                                          std::move(create.address), pass.frame);
    if (!accepted) {
      corvane_base::log::warn(kBlockerLog, "view-create: native dispatch refused");
      shell.items.view_creation_failed(tab);
      pass.failed.insert(tab);
      flags |= kFailed;
      return;
    }
    view_lifecycle::note_view_created(shell, tab);
    if (const auto page = shell.items.tab(tab); page && page->muted) {
      (void)shell.ports.engine->set_muted(tab, true);
    }
    ++pass.live;
    flags |= kChanged;
    return;
  }
  corvane_base::log::warn(
      kBlockerLog, "view-create: resident ceiling",
      {{"live", std::to_string(pass.live)}, {"limit", std::to_string(view_lifecycle::kResidentCeiling)}});
  pass.handled.insert(tab);
  const auto profile = tab_profile(shell, tab);
  const auto focused = shell.windows.focused();
  bool deferred = false;
  if (focused && profile && shown_in_focused(shell, tab)) {
    view_lifecycle::DeferredCreation record{tab,
                                            *profile,
                                            focused->id,
                                            focused->space,
                                            focused->profile,
                                            now + view_lifecycle::kDeferredCreationWait,
                                            create.address};
    const auto existing = std::find_if(views.deferred_creations.begin(), views.deferred_creations.end(),
                                       [&](const auto& waiting) { return waiting.tab == tab; });
    if (existing != views.deferred_creations.end()) {
      *existing = std::move(record);
      deferred = true;
    } else if (views.deferred_creations.size() < view_lifecycle::kMaxDeferredCreations) {
      views.deferred_creations.push_back(std::move(record));
      deferred = true;
    }
  }
  (void)shell.items.mark_view_discarded(tab);
  if (deferred) {
    views.parked.erase(tab);
    if (timers != nullptr) {
      actor::timers::arm_view_deadline(*timers, tab.ulid(), now + view_lifecycle::kDeferredCreationWait);
    }
    flags |= kChanged;
    return;
  }
  views.parked.insert_or_assign(tab, std::move(create.address));
  flags |= kFailed;
}

void dispatch(Shell& shell, std::vector<ViewEffect> effects, std::uint32_t& flags) {
  Dispatch pass;
  pass.live = view_lifecycle::live_view_count(shell);
  // Creations of this list are already counted as views by the tree; they are not live yet.
  for (const auto& effect : effects) {
    const auto* create = std::get_if<Create>(&effect.value);
    if (create != nullptr && view_lifecycle::has_native_view(shell, create->item) && pass.live > 0)
      --pass.live;
  }
  pass.frame = initial_frame(shell);
  for (auto& effect : effects) {
    if (auto* create = std::get_if<Create>(&effect.value)) {
      dispatch_create(shell, std::move(*create), pass, flags);
    } else if (auto* navigate = std::get_if<Navigate>(&effect.value)) {
      if (pass.failed.contains(navigate->item) || pass.handled.contains(navigate->item)) continue;
      if (shell.ports.engine &&
          shell.ports.engine->navigate(navigate->item, std::move(navigate->address), navigate->serial)) {
        flags |= kChanged;
      } else {
        (void)shell.items.navigation_failed(navigate->item, navigate->serial);
        flags |= kFailed;
      }
    } else {
      const ItemId tab = std::get<Retire>(effect.value).item;
      view_lifecycle::forget_tab(shell, tab);
      const auto status =
          shell.ports.engine ? shell.ports.engine->close(tab) : corvane_core::ports::engine::Status::Refused;
      switch (status) {
        case corvane_core::ports::engine::Status::Accepted:
          flags |= kChanged;
          break;
        case corvane_core::ports::engine::Status::Refused:
          flags |= kFailed;
          break;
        default:
          flags |= kThirdResult;
          break;
      }
    }
  }
}

}  // namespace

std::optional<std::uint64_t> retained_generation(const PolicyState& state) {
  return std::visit(
      [](const auto& value) -> std::optional<std::uint64_t> {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, PolicyState::Installed>) {
          return value.generation;
        } else if constexpr (std::is_same_v<T, PolicyState::Initial> ||
                             std::is_same_v<T, PolicyState::Retired>) {
          return std::nullopt;
        } else {
          return value.retained_generation;
        }
      },
      state.value);
}

bool admits_views(const ProfilePolicy& policy) {
  return retained_generation(policy.state).has_value() && policy.applied_enabled != 2;
}

std::optional<std::uint64_t> take_generation(BlockerState& state) {
  if (!state.generation) return std::nullopt;
  const std::uint64_t value = *state.generation;
  if (value == std::numeric_limits<std::uint64_t>::max()) {
    state.generation.reset();
  } else {
    state.generation = value + 1;
  }
  if (value == 0) return std::nullopt;
  return value;
}

bool add_profile_policy(Shell& shell, ProfileId profile) {
  auto& profiles = shell.blocker.profiles;
  if (profiles.size() >= kMaxPolicies || profiles.contains(profile)) return false;
  profiles.emplace(profile, ProfilePolicy{});
  return true;
}

bool ensure_profile_policy(Shell& shell, ProfileId profile) {
  if (shell.ports.engine) shell.ports.engine->prepare_profile(kind_of(shell, profile), profile);
  const auto found = shell.blocker.profiles.find(profile);
  if (found == shell.blocker.profiles.end()) return false;
  auto& policy = found->second;
  if (!std::holds_alternative<PolicyState::Initial>(policy.state.value)) return true;
  const auto generation = take_generation(shell.blocker);
  if (!generation) return false;
  // No compiler is wired in yet: the allow-everything policy stands installed at once, blocking nothing, so
  // the profile's pages load without waiting for a policy that would never come.
  policy.state.value = PolicyState::Installed{*generation};
  policy.placeholder = true;
  policy.applied_enabled = 0;
  return true;
}

std::uint32_t create_views_gated(Shell& shell, std::vector<ViewEffect> effects) {
  std::uint32_t flags = 0;
  auto remaining = policy_pass(shell, quarantine_pass(shell, std::move(effects), flags), flags);
  if (!remaining.empty()) dispatch(shell, std::move(remaining), flags);
  return flags;
}

void release_held_views(Shell& shell, ProfileId profile) {
  const auto found = shell.blocker.profiles.find(profile);
  if (found == shell.blocker.profiles.end() || found->second.held.empty()) return;
  auto held = std::exchange(found->second.held, {});
  (void)create_views_gated(shell, std::vector<ViewEffect>(std::make_move_iterator(held.begin()),
                                                          std::make_move_iterator(held.end())));
  auto& hooks = shell.views.hooks;
  if (hooks.apply_layout) hooks.apply_layout(shell);
  view_lifecycle::enforce_residency(shell);
  if (hooks.publish_items) hooks.publish_items(shell);
}

void startup_protection_expired(Shell& shell, ProfileId profile, std::uint64_t token) {
  const auto found = shell.blocker.profiles.find(profile);
  if (found == shell.blocker.profiles.end() || found->second.startup_protection != token) return;
  auto& policy = found->second;
  policy.startup_protection.reset();
  policy.protection_expired = true;
  const auto waiting = std::count_if(policy.held.begin(), policy.held.end(), [](const ViewEffect& effect) {
    return std::holds_alternative<Create>(effect.value);
  });
  if (admits_views(policy)) release_held_views(shell, profile);
  // Written after the release, so the total includes the views just opened.
  if (waiting != 0) {
    corvane_base::log::warn(
        kBlockerLog, "content blocker: startup protection was not ready in time",
        {{"views_waiting", std::to_string(waiting)},
         {"opened_unprotected_total", std::to_string(shell.blocker.opened_unprotected_total)}});
  }
}

}  // namespace corvane_app::shell::blocker
