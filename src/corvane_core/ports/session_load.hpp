#pragma once
// What loading the stored session answers: nothing stored, the session (with the profiles whose own
// databases cannot be read, when there are any), the reason the store runs in session recovery mode, or a
// failure (the load failed, could not be queued or was not answered in time).

#include <string>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"

namespace corvane_core::ports {

struct SessionLoad {
  // No session stored and none to assemble: a first start.
  struct Absent {
    friend bool operator==(const Absent&, const Absent&) = default;
  };
  struct Restored {
    session::SessionState session;
    friend bool operator==(const Restored&, const Restored&) = default;
  };
  // The session, and the profiles (sorted, never empty) whose databases are degraded and read-disabled.
  struct RestoredWithDegraded {
    session::SessionState session;
    std::vector<ids::ProfileId> degraded;
    friend bool operator==(const RestoredWithDegraded&, const RestoredWithDegraded&) = default;
  };
  // The stored session cannot be trusted; the text is the recovery reason the store keeps.
  struct Recovery {
    std::string reason;
    friend bool operator==(const Recovery&, const Recovery&) = default;
  };
  struct Failed {
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Absent, Restored, RestoredWithDegraded, Recovery, Failed> value;

  friend bool operator==(const SessionLoad&, const SessionLoad&) = default;
};

}  // namespace corvane_core::ports
