// The reader thread on a real thread against the real store: outcomes arrive in the order the reads are
// taken, a quiesce waits for the read in flight (whose outcome is still posted), and a close ends the thread.

#include "corvane_app/store_reads/reader.hpp"

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/store_reads/reads_test_support.hpp"
#include "corvane_base/channel.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_ipc::BookmarkCall;
using corvane_ipc::HistoryCall;
using corvane_ipc::HistoryRange;

constexpr auto kOutcomeWait = std::chrono::seconds(20);

// The reader thread over the fixture's store, posting into a channel as the actor's handle would.
struct RunningReader : ReadsStore {
  std::shared_ptr<ReadQueue> queue = ReadQueue::create();
  corvane_base::BoundedChannel<StoreReadOutcome> posted{64};
  std::thread thread;

  explicit RunningReader(bool actor_alive = true) {
    if (!store) return;
    // A gone actor still lets the test see what was offered, but answers that nothing was posted.
    PostOutcome post = [sender = posted.sender, actor_alive](StoreReadOutcome outcome) mutable {
      return sender.try_send(std::move(outcome)).has_value() && actor_alive;
    };
    thread = std::thread([queue = queue, store = store, post = std::move(post)]() mutable {
      run_reader(std::move(queue), std::move(store), std::move(post));
    });
  }
  ~RunningReader() {
    queue->close();
    if (thread.joinable()) thread.join();
  }

  StoreReadOutcome next() {
    auto outcome = posted.receiver.recv_for(kOutcomeWait);
    EXPECT_TRUE(outcome.has_value());
    return outcome ? std::move(*outcome) : StoreReadOutcome{};
  }
};

TEST(StoreReader, PostsEachOutcomeInTheOrderReadsAreTaken) {
  RunningReader f;
  ASSERT_TRUE(f.store);
  f.queue->set_interest(f.profile, ExtensionInterest{false, true, false});
  ASSERT_TRUE(
      f.queue->submit_bookmarks(BookmarksRead{1, f.profile, BookmarkCall{BookmarkCall::AddFolder{{}, "F"}}}));
  ASSERT_TRUE(
      f.queue->submit_history(2, f.profile, HistoryCall{HistoryCall::Page{"", HistoryRange::Day, {}, 5}}));
  ASSERT_TRUE(f.queue->submit_export(ExportRead{3, f.profile, ExportKind::BookmarksHtml}));

  // The folder's result, then its change for the listening extensions, then the others in turn.
  const std::vector<std::uint8_t> kinds = {6, 10, 4, 8};
  for (const auto kind : kinds) EXPECT_EQ(result_kind(f.next()), kind);
  // The reader keeps taking reads as they come.
  ASSERT_TRUE(f.queue->submit_suggestions(SuggestionsRead{false, true, 9, f.profile, "F", ""}));
  const auto suggestions = f.next();
  EXPECT_EQ(std::get<SuggestionsResult>(suggestions.value).generation, 9U);
  EXPECT_TRUE(f.queue->quiesce_until(corvane_base::deadline_after(kOutcomeWait)));
}

TEST(StoreReader, QuiesceWaitsForTheReadInFlightWhoseOutcomeIsStillPosted) {
  RunningReader f;
  ASSERT_TRUE(f.store);
  // Hold the store thread so the reader's next store call waits inside the read.
  std::promise<void> entered;
  std::promise<void> release;
  ASSERT_TRUE(f.store->post_task(corvane_store::actor::HubTask{
      [&entered, held = release.get_future().share()](corvane_store::hub::Hub&) {
        entered.set_value();
        held.wait();
      }}));
  entered.get_future().wait();
  ASSERT_TRUE(f.queue->submit_export(ExportRead{1, f.profile, ExportKind::BookmarksHtml}));
  ASSERT_TRUE(f.queue->submit_export(ExportRead{2, f.profile, ExportKind::BookmarksHtml}));
  // Wait until the reader has taken the first read (it stays in flight while the store is held).
  const auto give_up = corvane_base::deadline_after(kOutcomeWait);
  while (!f.queue->busy() && corvane_base::Clock::now() < give_up) std::this_thread::yield();
  ASSERT_TRUE(f.queue->busy());

  EXPECT_FALSE(f.queue->quiesce_until(corvane_base::deadline_after(std::chrono::milliseconds(2))));
  EXPECT_EQ(f.queue->pending(), 0U);  // the second read is dropped
  release.set_value();
  EXPECT_TRUE(f.queue->quiesce_until(corvane_base::deadline_after(kOutcomeWait)));
  const auto outcome = f.next();
  const auto& export_result = std::get<ExportResult>(outcome.value);
  EXPECT_EQ(export_result.sequence, 1U);
  EXPECT_TRUE(export_result.text.has_value());
  // Nothing else follows, and nothing more is admitted.
  EXPECT_FALSE(f.posted.receiver.try_recv().has_value());
  EXPECT_FALSE(f.queue->submit_export(ExportRead{3, f.profile, ExportKind::BookmarksHtml}));
}

TEST(StoreReader, AnOutcomeThatIsNotPostedDoesNotStopTheReader) {
  RunningReader f(false);
  ASSERT_TRUE(f.store);
  ASSERT_TRUE(f.queue->submit_export(ExportRead{1, f.profile, ExportKind::BookmarksHtml}));
  ASSERT_TRUE(f.queue->submit_export(ExportRead{2, f.profile, ExportKind::HistoryCsv}));
  EXPECT_EQ(std::get<ExportResult>(f.next().value).sequence, 1U);
  EXPECT_EQ(std::get<ExportResult>(f.next().value).sequence, 2U);
}

TEST(StoreReader, CloseEndsTheThread) {
  RunningReader f;
  ASSERT_TRUE(f.store);
  f.queue->close();
  f.thread.join();
  EXPECT_FALSE(f.queue->submit_export(ExportRead{1, f.profile, ExportKind::HistoryCsv}));
}

}  // namespace
}  // namespace corvane_app::store_reads
