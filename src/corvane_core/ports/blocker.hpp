#pragma once
// The content blocker as the app sees it: BlockerCompiler turns a profile's filter lists into content rules
// and checks the person's own hiding selectors; BlockerCatalog keeps the official filter lists current. One
// managed blocker object implements both, and the app holds it once, as a shared object that it hands out
// under either port.
//
// Compilation runs on the blocker's worker thread: compile and retire_profile return at once with whether the
// worker took the request, and answer their Reply there.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/blocker/failure.hpp"
#include "corvane_core/blocker/rules.hpp"
#include "corvane_core/blocker/sites/preferences.hpp"
#include "corvane_core/blocker/sites/prepared.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/ports/reply.hpp"

namespace corvane_core::ports::blocker {

// Whether the compiler took a compile request. Only an accepted request's reply is answered with a result;
// the others drop it, and it answers compile_dropped().
enum class CompileAdmission : std::uint8_t {
  Accepted = 0,
  // Busy now; the same request may be made again later.
  Refused = 1,
  // This request will never be taken (for example a generation the compiler has already passed).
  RefusedForGood = 2,
  // The compiler's worker is gone.
  Unavailable = 3,
};

// The compiled rules of one profile, or why there are none.
using CompileResult =
    corvane_base::Result<corvane_core::blocker::ContentRules, corvane_core::blocker::ContentBlockerFailure>;

// What a compile reply dropped unanswered stands for: a compiler that went away.
inline CompileResult compile_dropped() {
  return std::unexpected(*corvane_core::blocker::ContentBlockerFailure::of(
      corvane_core::blocker::ContentBlockerFailureKind::CompilerUnavailable));
}

class BlockerCompiler {
 public:
  virtual ~BlockerCompiler() = default;

  // The profile's site preferences as the engine applies them: each site's paused flag and its enabled hides'
  // normalised selectors. None when a selector is not acceptable or the whole exceeds the engine's limits;
  // the shell then reports the change as not applied without asking the engine.
  virtual std::optional<std::shared_ptr<const corvane_core::blocker::sites::PreparedBlockerSites>>
  prepare_site_preferences(const corvane_core::blocker::sites::BlockerSitePreferences& preferences) = 0;

  // A selector picked in a page, normalised as the compiler will use it; none when the compiler refuses it.
  virtual std::optional<std::string> validate_personal_selector(std::string_view selector) = 0;

  // Compiles the profile's rule set for `generation` (filtering on or off as `enabled` says). An accepted
  // request answers `reply` once with the rules or the failure; a refused one drops it.
  virtual CompileAdmission compile(ids::ProfileId profile, std::uint64_t generation, bool enabled,
                                   Reply<CompileResult> reply) = 0;

  // Forgets the profile's compiled state; `reply` hears whether it was forgotten (false when dropped).
  // Answers false, dropping the reply, when the compiler's worker is gone.
  virtual bool retire_profile(ids::ProfileId profile, Reply<bool> reply) = 0;

  // Stops the compiler; true when its worker was proven ended before `deadline`.
  virtual bool shutdown_until(corvane_base::Deadline deadline) = 0;
};

class BlockerCatalog {
 public:
  virtual ~BlockerCatalog() = default;

  // Installs the callback the catalog calls, on its own thread, each time the compiled rules change; it
  // replaces the one installed before.
  virtual void set_change_waker(std::move_only_function<void()> waker) = 0;
};

}  // namespace corvane_core::ports::blocker
