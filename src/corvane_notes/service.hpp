#pragma once
// The notes service: one thread, "corvane-notes", owns the notes of every profile. It alone opens the
// profiles' note folders and indexes, answers note calls, follows the folder watchers' news and tells the
// desktop what changed. Callers on any thread hand it calls and releases without waiting.
//
//   auto notes = NoteService::start(root, host);      // the desktop's setup
//   notes->call(profile, call, reply);                 // any thread; never waits
//   notes->release(profile, done);                     // before the profile's data is deleted
//   notes.reset();                                     // shutdown: stops and joins the thread
//
// Guarantees:
// - Every call is answered exactly once: "invalid" at once on the caller's thread for a call that does not
//   validate, "capacity" at once when kRequestCapacity messages are waiting, "unavailable" at once once the
//   thread has ended; otherwise on the notes thread.
// - Every release is answered exactly once: true on the notes thread once the profile's library is closed
//   (or at once after the thread has ended), false at once when kMaxPendingReleases are already waiting.
//   Releases go before any further message, and a release is never answered while the profile's index or
//   watcher is still open. A released profile stays released for the run: its calls answer "unavailable".
// - A watcher's wake-up that finds the queue full is not lost: the watcher offers it again on its retry
//   timer (news.hpp), and the thread arms the library's 250 ms deadline when the wake-up gets through.
// - Destroying the service handles what was queued before, in order, then ends and joins the thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_core/ports/notes.hpp"
#include "corvane_notes/library/library.hpp"
#include "corvane_notes/news.hpp"

namespace corvane_notes::service {

inline constexpr std::string_view kThreadName = "corvane-notes";
// How many messages (calls, watcher wake-ups, release wake-ups) may wait for the notes thread.
inline constexpr std::size_t kRequestCapacity = 64;
inline constexpr std::size_t kMaxPendingReleases = corvane_core::ports::notes::kMaxPendingReleases;
// How long the thread lets a burst of file events settle before it looks at a library's news.
inline constexpr std::chrono::milliseconds kWatcherDebounce{250};

// The desktop side of the service: change notices, revealing files and the notes of the older rich-text
// form. The service calls it only on the notes thread, and each operation holds up everything behind it, so
// an implementation returns promptly; it must be safe to call while other threads hold the host.
using Host = library::LibraryHost;

// What the notes thread does with one profile's library: open it on the profile's first call, serve a
// call, and look at the watcher's news when the library's deadline has passed. Each gets the time now from
// now_millis and reports changes through report_changes.
struct LibraryOperations {
  std::function<library::LibraryResult<library::Library>(
      const std::filesystem::path& root, corvane_core::ids::ProfileId profile, Host& host, std::int64_t now,
      news::OfferChanged offer, const library::ReportChanges& report)>
      open;
  std::function<corvane_core::notes::NoteResponse(library::Library& library, Host& host,
                                                  const corvane_core::notes::NoteCall& call, std::int64_t now,
                                                  const library::ReportChanges& report)>
      serve;
  std::function<void(library::Library& library, std::int64_t now, const library::ReportChanges& report)>
      check_news;
};

// The library's own operations (open_library, serve_call, check_news).
LibraryOperations library_operations();

class NoteService final : public corvane_core::ports::notes::Notes {
 public:
  // Starts the notes thread for the profiles' notes below `root`; the system's error when the thread
  // cannot be started.
  static corvane_base::Result<std::unique_ptr<NoteService>, std::error_code> start(
      std::filesystem::path root, std::shared_ptr<Host> host);
  // The same with other operations on each library: the shell's own tests give libraries whose calls they
  // answer themselves, to hold the thread busy where they need it.
  static corvane_base::Result<std::unique_ptr<NoteService>, std::error_code> start(
      std::filesystem::path root, std::shared_ptr<Host> host, LibraryOperations operations);

  // Stops the thread after what is already queued and waits for it to end.
  ~NoteService() override;
  NoteService(const NoteService&) = delete;
  NoteService& operator=(const NoteService&) = delete;

  void call(corvane_core::ids::ProfileId profile, corvane_core::notes::NoteCall call,
            corvane_core::ports::Reply<corvane_core::notes::NoteResponse> reply) override;
  bool release(corvane_core::ids::ProfileId profile, corvane_core::ports::Reply<bool> done) override;

  // The request channel's sending end, the release queue shared with the thread, and the thread.
  struct Running;

 private:
  explicit NoteService(std::unique_ptr<Running> running);

  std::unique_ptr<Running> running_;
};

// Sends the change notice for a library's changes to the host: nothing when they name no note and do not
// reset the listing (link keys alone are no news); otherwise each named note with the revision of its index
// row now (absent when it has none or the lookup fails), the reset flag and the link keys.
void report_changes(Host& host, corvane_core::ids::ProfileId profile, library::Library& library,
                    const library::PendingChanges& changes);

// Milliseconds since the Unix epoch at `time`: 0 before the epoch, capped at the largest 64-bit value.
std::int64_t millis_since_epoch(std::chrono::system_clock::time_point time);
// The wall clock now, as calls and scans take it.
std::int64_t now_millis();

}  // namespace corvane_notes::service
