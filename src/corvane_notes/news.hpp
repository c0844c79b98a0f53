#pragma once
// The watcher's news of one open library: what the folder watcher saw change, gathered on the watcher's
// thread until the notes thread looks at it, and the one wake-up that tells the notes thread to look.
//
//   auto news = std::make_shared<LibraryNews>();
//   auto watcher = watcher::Watcher::start(folder, watch_callback(offer, profile, news));
//   ... notes thread, on Changed for `profile`: news->wake_up_taken(); arm the 250 ms deadline
//   ... at the deadline:                       PendingChanges changes = news->take();
//
// Guarantees:
// - At most kMaxPendingPaths paths are kept; a report that would go beyond turns the news into `rescan`, and
//   while `rescan` is set no path is kept.
// - However many reports arrive, at most one Changed message per library is outstanding: the wake flag is set
//   by one atomic exchange before the offer, and only the notes thread (taking the message) or a refused
//   offer clears it.
// - The watcher's thread never waits for the notes thread: the offer is a non-blocking send. A refused offer
//   (queue full or closed) loses nothing: the news stays, and the callback asks the watcher to call again
//   after its retry interval, offering again as long as news is pending and no wake-up is outstanding, so a
//   full queue delays the wake-up but never drops it until the next file event.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "corvane_base/guarded.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_notes/watcher.hpp"

namespace corvane_notes::news {

inline constexpr std::size_t kMaxPendingPaths = 256;

// What changed in the folder since the notes thread last looked.
struct PendingChanges {
  std::vector<std::filesystem::path> paths;  // absolute, as the watcher reported them; at most 256
  bool rescan = false;  // the paths are not trusted: rescan the whole folder; paths empty

  bool operator==(const PendingChanges&) const = default;
};

// Offers the Changed message for a profile to the notes thread without waiting; false when its queue is full
// or closed. The notes service plugs in its channel's try_send.
using OfferChanged = std::function<bool(corvane_core::ids::ProfileId)>;

// Shared by the library (on the notes thread) and its watcher's callback (on the watcher's thread).
class LibraryNews {
 public:
  LibraryNews() = default;
  LibraryNews(const LibraryNews&) = delete;
  LibraryNews& operator=(const LibraryNews&) = delete;

  // The watcher's callback for one report (see watch_callback). Answers Followup::Retry when a wake-up is
  // due but could not be offered.
  watcher::Followup record(const watcher::WatchReport& report, corvane_core::ids::ProfileId profile,
                           const OfferChanged& offer);

  // Notes thread, on taking the Changed message: the next report offers a new one.
  void wake_up_taken();

  // Notes thread, at the deadline: the news so far, leaving none (no paths, rescan false).
  PendingChanges take();

  // The news as it stands, for looking without taking.
  PendingChanges peek() const;
  bool wake_up_outstanding() const;

 private:
  // Folds one report into the news (steps under the lock); false when nothing is pending afterwards.
  bool fold(const watcher::WatchReport& report);

  mutable corvane_base::Guarded<PendingChanges> pending_;
  std::atomic<bool> wake_up_{false};
};

// The callback a library gives its watcher: records every report in `news` and offers Changed for `profile`.
watcher::WatchCallback watch_callback(OfferChanged offer, corvane_core::ids::ProfileId profile,
                                      std::shared_ptr<LibraryNews> news);

}  // namespace corvane_notes::news
