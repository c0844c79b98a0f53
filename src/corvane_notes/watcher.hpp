#pragma once
// Watcher: a recursive inotify watch of one folder, on a thread of its own.
//
//   auto watcher = Watcher::start("/home/me/.local/share/corvane/notes/01J.../Notes",
//                                 [](const WatchReport& report) { ...; return Followup::Idle; });
//
// Guarantees:
// - Every subfolder is watched: folders created or moved in get watches as they appear (and their content,
//   which may have been filled before the watch existed, is reported), folders removed or moved out lose
//   them.
// - The callback runs on the watcher's thread ("corvane-notes-watcher"), one batch at a time, with absolute
//   paths (the folder as given, made absolute, joined with the names below it), each at most once per batch,
//   in the order first seen. A path is reported for any change of the entry or its content; the watcher does
//   not say which, since its reader looks at the files again anyway.
// - A batch is marked `rescan` when the paths cannot be trusted to be complete: the kernel's queue
// overflowed,
//   a subfolder could not be watched or listed, or the watched folder itself was removed, moved or unmounted.
//   After an overflow the watches are brought back in step with the tree before watching goes on.
// - A failure of the watch itself (reading the kernel's events failed) reaches the callback as an error; the
//   folder is then no longer watched.
// - Destroying the watcher wakes its thread at once and joins it: no callback runs after the destructor
// returns.
//   The callback must therefore not destroy its own watcher.
// - The callback may ask to be called again (Followup::Retry): when no event comes for kRetryInterval, it is
//   called with an empty event (no paths, no rescan mark), and again after each further kRetryInterval for as
//   long as it keeps answering Retry. Real batches are never empty, so an empty event is always such a retry.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"

namespace corvane_notes::watcher {

inline constexpr std::string_view kWatcherThreadName = "corvane-notes-watcher";

// How long the watcher waits before calling back again after a callback answered Followup::Retry.
inline constexpr std::chrono::milliseconds kRetryInterval{100};

// One batch of changes below the folder.
struct WatchEvent {
  std::vector<std::filesystem::path> paths;
  bool rescan = false;  // events were lost: the paths are not the whole story
};

// A batch, or the error that ended the watch.
using WatchReport = corvane_base::Result<WatchEvent, std::error_code>;

// What the callback wants after a report: nothing until the next batch, or a retry after kRetryInterval.
enum class Followup { Idle, Retry };

// Called on the watcher's thread for every report. It must not throw and must not destroy the watcher.
using WatchCallback = std::function<Followup(const WatchReport&)>;

// The watcher could not be made at all (inotify, its wake-up descriptor or its thread).
struct WatcherUnavailable {
  std::error_code error;
};

// The watcher was made, but the folder itself could not be watched.
struct FolderNotWatched {
  std::error_code error;
};

struct WatchError {
  std::variant<WatcherUnavailable, FolderNotWatched> reason;

  // The system's error behind either reason.
  std::error_code system_error() const;
};

// "watcher unavailable" or "folder not watched".
std::string_view to_string(const WatchError& error);

class Watcher {
 public:
  // Watches `folder` and every folder below it (symbolic links are not followed) and starts the thread.
  // Fails with the system's error when inotify cannot be set up, the folder (a directory, not a symbolic
  // link) cannot be watched, or the thread cannot be started. A subfolder that cannot be watched or listed
  // does not fail the start; the first report is then marked `rescan` instead.
  static corvane_base::Result<Watcher, WatchError> start(const std::filesystem::path& folder,
                                                         WatchCallback callback);

  Watcher(Watcher&& other) noexcept;
  Watcher& operator=(Watcher&& other) noexcept;
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  ~Watcher();

 private:
  struct State;  // what the thread works on; it outlives the thread
  Watcher(std::unique_ptr<State> state, std::thread thread);
  void stop() noexcept;

  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace corvane_notes::watcher
