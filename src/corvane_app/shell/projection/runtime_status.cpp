#include "corvane_app/shell/projection/runtime_status.hpp"

#include <algorithm>

#include "corvane_app/shell/shell.hpp"

namespace corvane_app::shell::projection {
namespace {

using Kind = corvane_ipc::RuntimeSecurityAdvisoryKind;
using Target = corvane_ipc::RuntimeSecurityUpdateTarget;

Target target_of(corvane_core::runtime_security::RuntimeUpdateTarget target) {
  switch (target) {
    case corvane_core::runtime_security::RuntimeUpdateTarget::Corvane:
      return Target::Corvane;
    case corvane_core::runtime_security::RuntimeUpdateTarget::OperatingSystem:
      return Target::OperatingSystem;
    case corvane_core::runtime_security::RuntimeUpdateTarget::BrowserRuntime:
      break;
  }
  return Target::BrowserRuntime;
}

corvane_ipc::RuntimeSecurityAdvisory view_of(
    const corvane_core::runtime_security::RuntimeSecurityAdvisory& advisory) {
  using Core = corvane_core::runtime_security::RuntimeSecurityAdvisory;
  if (const auto* update = std::get_if<Core::UpdateRecommended>(&advisory.value)) {
    return {Kind::UpdateRecommended, target_of(update->target)};
  }
  if (std::holds_alternative<Core::UnreviewedRuntime>(advisory.value))
    return {Kind::UnreviewedRuntime, Target::Corvane};
  if (std::holds_alternative<Core::CleanupOverdue>(advisory.value)) {
    return {Kind::CleanupOverdue, Target::OperatingSystem};
  }
  return {Kind::ReviewOverdue, Target::Corvane};
}

}  // namespace

std::vector<corvane_ipc::RuntimeSecurityAdvisory> advisory_list(
    corvane_core::runtime_security::RuntimeSecurityAdvisories advisories) {
  std::vector<corvane_ipc::RuntimeSecurityAdvisory> list;
  for (const auto& advisory : advisories.to_list()) list.push_back(view_of(advisory));
  return list;
}

corvane_ipc::RuntimeStatus runtime_status(Shell& shell) {
  const auto& facts = shell.projection;
  corvane_ipc::RuntimeStatus status;
  status.restart_required = shell.runtime_restart_required;
  if (status.restart_required) {
    status.restart_reason = facts.profiles_needing_restart.empty()
                                ? corvane_ipc::RuntimeRestartReason::RuntimeUpdate
                                : corvane_ipc::RuntimeRestartReason::Profile;
  }
  status.session_set_aside = shell.session_set_aside;
  // The sum saturates before the cap, so a huge count cannot wrap below it.
  const std::uint64_t count =
      std::uint64_t{facts.degraded_user_content_scopes} + (facts.user_content_over_capacity ? 1 : 0);
  status.user_content_degraded_scope_count =
      static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMaxDegradedScopeCount));
  if (shell.ports.engine)
    status.security_advisories = advisory_list(shell.ports.engine->runtime_security_advisories());
  return status;
}

void publish_runtime_status(Shell& shell) {
  notify(shell, api::RuntimeStatusNotice{runtime_status(shell)});
}

bool check_restart_required(Shell& shell) {
  if (shell.runtime_restart_required || !shell.ports.engine) return false;
  if (!shell.ports.engine->runtime_restart_required()) return false;
  shell.runtime_restart_required = true;
  publish_runtime_status(shell);
  return true;
}

}  // namespace corvane_app::shell::projection
