#include "corvane_notes/news.hpp"

#include <new>
#include <utility>

namespace corvane_notes::news {

bool LibraryNews::fold(const watcher::WatchReport& report) {
  auto news = pending_.lock_ignoring_poison();
  // An empty event is the watcher's retry: it adds nothing, and only news already pending needs a wake-up.
  if (report && report->paths.empty() && !report->rescan) return !news->paths.empty() || news->rescan;

  if (!report || report->rescan || news->paths.size() + report->paths.size() > kMaxPendingPaths) {
    // Lost events, or more than the list may hold: only a full rescan is sure to see everything.
    news->rescan = true;
    news->paths.clear();
  } else if (!news->rescan) {
    try {
      news->paths.insert(news->paths.end(), report->paths.begin(), report->paths.end());
    } catch (const std::bad_alloc&) {
      // The callback never fails: a path list that cannot grow becomes a rescan, which needs none.
      news->rescan = true;
      news->paths.clear();
    }
  }
  return true;
}

watcher::Followup LibraryNews::record(const watcher::WatchReport& report,
                                      corvane_core::ids::ProfileId profile, const OfferChanged& offer) {
  if (!fold(report)) return watcher::Followup::Idle;
  // Set before the offer, so that reports racing with this one never offer a second message.
  if (wake_up_.exchange(true, std::memory_order_acq_rel)) return watcher::Followup::Idle;
  if (offer(profile)) return watcher::Followup::Idle;
  // Refused: the news stays where it is, and the next report or the watcher's retry offers again.
  wake_up_.store(false, std::memory_order_release);
  return watcher::Followup::Retry;
}

void LibraryNews::wake_up_taken() {
  wake_up_.store(false, std::memory_order_release);
}

PendingChanges LibraryNews::take() {
  auto news = pending_.lock_ignoring_poison();
  return std::exchange(*news, PendingChanges{});
}

PendingChanges LibraryNews::peek() const {
  auto news = pending_.lock_ignoring_poison();
  return *news;
}

bool LibraryNews::wake_up_outstanding() const {
  return wake_up_.load(std::memory_order_acquire);
}

watcher::WatchCallback watch_callback(OfferChanged offer, corvane_core::ids::ProfileId profile,
                                      std::shared_ptr<LibraryNews> news) {
  return [offer = std::move(offer), profile, news = std::move(news)](const watcher::WatchReport& report) {
    return news->record(report, profile, offer);
  };
}

}  // namespace corvane_notes::news
