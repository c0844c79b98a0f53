#pragma once
// The runtime status the chrome shows: whether a restart is required and why, whether the saved session
// was set aside at this start, how many user-content scopes are degraded, and the runtime's security
// advisories. Each snapshot is complete; "corvane:runtime-status" replaces what the chrome showed.

#include <vector>

#include "corvane_app/shell/projection/revision.hpp"
#include "corvane_core/runtime_security.hpp"
#include "corvane_ipc/runtime_status.records.hpp"

namespace corvane_app::shell::projection {

// The degraded-scope count never goes above this.
inline constexpr std::uint16_t kMaxDegradedScopeCount = 65;

// The advisories of the set in their fixed order, each with the target its maintenance lies with.
std::vector<corvane_ipc::RuntimeSecurityAdvisory> advisory_list(
    corvane_core::runtime_security::RuntimeSecurityAdvisories advisories);

// The status now; the advisories are read from the engine each time.
corvane_ipc::RuntimeStatus runtime_status(Shell& shell);
void publish_runtime_status(Shell& shell);

// Asks the engine whether the runtime needs a restart, until it once says so; then the flag stays set for
// the rest of the run and the status is published. Answers whether it became set by this call.
bool check_restart_required(Shell& shell);

}  // namespace corvane_app::shell::projection
