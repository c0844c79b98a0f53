#pragma once
// The notes service: one thread, "corvane-notes", owns the notes of every profile. It alone opens the
// profiles' note folders and indexes, answers note calls, follows the folder watchers' news and tells the
// desktop what changed. Callers on any thread hand it calls and releases without waiting; every call is
// answered exactly once.
//
// The desktop reaches in through the `Notes` port and is reached back through a `Host`.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_notes/legacy.hpp"

namespace corvane_notes::service {

inline constexpr std::string_view kThreadName = "corvane-notes";
// How many messages (calls, watcher wake-ups, release wake-ups) may wait for the notes thread.
inline constexpr std::size_t kRequestCapacity = 64;
// How long the thread lets a burst of file events settle before it looks at a library's news.
inline constexpr std::chrono::milliseconds kWatcherDebounce{250};

// The desktop side of the service. The service calls it only on the notes thread, and each operation holds
// up everything behind it, so an implementation returns promptly; it must be safe to call while other
// threads hold the host.
class Host {
 public:
  virtual ~Host() = default;

  // Delivers a change notice to the front end.
  virtual void changed(corvane_core::notes::NoteChanges changes) = 0;

  // Shows an absolute path (a note file or a notes folder) in the system file manager. The service neither
  // waits for nor looks at the outcome.
  virtual void reveal(const std::filesystem::path& path) = 0;

  // The profile's notes of the older rich-text form; absent when they cannot be had now.
  virtual std::optional<std::vector<legacy::LegacyNote>> legacy_notes(
      corvane_core::ids::ProfileId profile) = 0;

  // Asks the older store to give up the named notes; true once it has.
  virtual bool retire_legacy_notes(corvane_core::ids::ProfileId profile, std::vector<std::string> ids) = 0;
};

}  // namespace corvane_notes::service
