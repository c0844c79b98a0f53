#pragma once
// The resource calls: the one request family of the front end and the agent's personal tools, and the check
// every call passes, at the desktop when it arrives and again at the store, before anything is read or
// written. A call that fails is answered with "invalid" and touches nothing; every other error comes from
// carrying the call out in the store.

#include <cstddef>
#include <cstdint>

#include "corvane_core/resources/calls.records.hpp"

namespace corvane_core::resources {

inline constexpr std::uint8_t kResourceCommandVersion = 1;
inline constexpr std::size_t kMaxSearchBytes = 512;
inline constexpr std::uint16_t kMaxPageLimit = 100;
inline constexpr std::size_t kMaxResourceCursorBytes = 64;
inline constexpr std::size_t kMaxTaskCursorBytes = 2'048;
inline constexpr std::size_t kMaxTaskListTitleBytes = 256;

// Whether the call may be carried out, kind by kind: client request ids, canonical ids and revisions, real
// days, bounded searches, pages and cursors, usable titles, valid drafts, and update lists that are bounded
// and name each property once ("set" never empty). A caller's "create" or "replace" may carry a note, a task
// or an object without provenance: media content and provenance are minted by the core alone.
bool validate(const ResourceCall& call);

}  // namespace corvane_core::resources
