#pragma once
// The history surfaces' call and its answer (history.records), and the check every call passes twice: in the
// command wrapper before the call is queued to the actor, and in the shell before it acts. A call that fails
// it is answered with the error "invalid" and changes nothing.

#include <cstddef>

#include "corvane_ipc/history.records.hpp"  // IWYU pragma: export
#include "corvane_ipc/icon.hpp"
#include "corvane_ipc/tabs.hpp"

namespace corvane_ipc {

inline constexpr std::size_t kMaxHistoryQueryBytes = 512;
inline constexpr std::uint16_t kMaxHistoryPageLimit = 200;
inline constexpr std::size_t kMaxForgottenUrls = 100;

// Whether the call may be carried out: a page's query of at most 512 bytes, a limit of 1 to 200 and a
// "before" cursor (when given) that is a signed 64-bit decimal above zero; 1 to 100 navigable addresses to
// forget; a positive start to clear since; a canonical identifier to reopen. Stops at the first failing
// check.
bool validate(const HistoryCall& call);

}  // namespace corvane_ipc
