#pragma once
// One event of the engine host as the app actor's command queue sees it. The engine host reports what happens
// in the web views as events of 70 kinds (0 to 69); the desktop's engine sink posts each as one `EngineEvent`
// command. The queue decides by the kind whether the command must be delivered, and by the fields below
// whether a newer event replaces a queued one (coalescing) or a retained one.
//
// This record holds only the kind and those key fields. The payload of each kind (committed addresses,
// titles, split trees, boxed extension records) joins it when the engine host is built; until then nothing
// reads more than this.

#include <cstdint>
#include <optional>

#include "corvane_core/ulid.hpp"

namespace corvane_core::ports::engine_event {

inline constexpr std::uint8_t kEventKindCount = 70;

struct EngineEventRecord {
  // 0 to 69.
  std::uint8_t kind = 0;
  // The identifier the event is about: the tab for the tab events, the profile for the profile events, the
  // settlement owner's profile for kind 3 (none for the global owner).
  std::optional<Ulid> subject;
  // The second key field: the generation of kind 2, the window of kind 68.
  std::uint64_t number = 0;

  friend bool operator==(const EngineEventRecord&, const EngineEventRecord&) = default;
};

}  // namespace corvane_core::ports::engine_event
