#include "corvane_app/shell/shell.hpp"

#include <utility>

#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/present.hpp"
#include "corvane_app/shell/projection/items.hpp"
#include "corvane_app/shell/projection/tab_view.hpp"
#include "corvane_app/shell/session_save.hpp"
#include "corvane_app/shell/settle.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"

namespace corvane_app::shell {

Shell::Shell(Ports ports_in, ActorLink actor_in, settings::ShellSettings settings_in)
    : ports(std::move(ports_in)), actor(std::move(actor_in)), settings(std::move(settings_in)) {
  // The areas reach each other through these; a test may put an observer in place of one.
  views.hooks.apply_layout = [](Shell& shell) { (void)present_focused_window(shell); };
  views.hooks.publish_tab = [](Shell& shell, ItemId tab) { projection::publish_tab(shell, tab); };
  views.hooks.publish_items = [](Shell& shell) { projection::publish_items(shell); };
  views.hooks.settle = [](Shell& shell) { (void)settle(shell, {}); };
  views.hooks.schedule_session_save = [](Shell& shell) { schedule_session_save(shell); };
  settled.create_views = [](Shell& shell, std::vector<corvane_core::items::ViewEffect> effects) {
    return blocker::create_views_gated(shell, std::move(effects));
  };
  settled.residency_pass = [](Shell& shell) { view_lifecycle::enforce_residency(shell); };
  tabs.seams.note_tab_activation = [this](ItemId tab) { view_lifecycle::note_tab_activation(*this, tab); };
  tabs.seams.cancel_tab_hold = [this](ItemId tab) { view_lifecycle::cancel_tab_hold(*this, tab); };
  tabs.seams.activation_time = [this](ItemId tab) -> std::optional<view_lifecycle::Instant> {
    auto it = views.activation_times.find(tab);
    if (it == views.activation_times.end()) return std::nullopt;
    return it->second;
  };
  tabs.seams.forget_tab_state = [this](ItemId tab) { view_lifecycle::forget_tab(*this, tab); };
  tabs.seams.profile_deleting = [this](ProfileId profile) {
    return profiles_being_deleted.contains(profile);
  };
}

Shell::~Shell() = default;

void report_terminal_failure(Shell& shell, api::ShellTerminalFailure failure) {
  auto reporter = std::exchange(shell.ports.terminal, nullptr);
  if (reporter) reporter(failure);
}

void notify(Shell& shell, api::UiNotice notice) {
  if (shell.ports.ui) shell.ports.ui->notify(std::move(notice));
}

std::optional<ProfileId> tab_profile(const Shell& shell, ItemId tab) {
  auto item = shell.items.get(tab);
  if (!item) return std::nullopt;
  auto record = shell.spaces.get(corvane_core::item::space_of(item->placement));
  if (!record) return std::nullopt;
  return record->profile;
}

}  // namespace corvane_app::shell
