#include "corvane_app/shell/shell.hpp"

#include <utility>

namespace corvane_app::shell {

Shell::Shell(Ports ports_in, ActorLink actor_in, settings::ShellSettings settings_in)
    : ports(std::move(ports_in)), actor(std::move(actor_in)), settings(std::move(settings_in)) {}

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
