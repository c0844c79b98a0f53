#include "corvane_app/api/completions.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/channel.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ports/reply.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_app::api {
namespace {

using namespace std::chrono_literals;
using corvane_core::ids::ItemId;

corvane_base::Deadline far() {
  return corvane_base::deadline_after(1h);
}

corvane_base::Deadline passed() {
  return corvane_base::Clock::now() - 1s;
}

// What a completion's callback heard, shared with the callback so it can be checked after the callback
// is freed.
template <class R>
struct Heard {
  std::mutex mutex;
  std::vector<R> results;
  std::vector<std::thread::id> threads;

  auto callback(std::shared_ptr<Heard> self) {
    return [self = std::move(self)](R result) {
      std::lock_guard lock(self->mutex);
      self->results.push_back(std::move(result));
      self->threads.push_back(std::this_thread::get_id());
    };
  }
};

TEST(Completion, FinishCallsTheCallbackOnceOnTheFinishingThreadAndFreesIt) {
  auto heard = std::make_shared<Heard<std::optional<std::string>>>();
  auto completion = ExportCompletion::create(heard->callback(heard));
  EXPECT_TRUE(completion.is_pending());
  std::thread finisher([&completion] { std::move(completion).finish(std::string("date,title,url\r\n")); });
  const std::thread::id finisher_id = finisher.get_id();
  finisher.join();
  ASSERT_EQ(heard->results.size(), 1U);
  EXPECT_EQ(heard->results[0], "date,title,url\r\n");
  EXPECT_EQ(heard->threads[0], finisher_id);
  EXPECT_EQ(heard.use_count(), 1);  // the callback, and what it owned, is gone
}

TEST(Completion, CopiesShareOneCallbackAndTheSecondResultIsDropped) {
  auto heard = std::make_shared<Heard<ImportOutcome>>();
  auto completion = ImportCompletion::create(heard->callback(heard));
  ImportCompletion copy = completion;  // a cloned command takes another share of the same cell
  std::move(copy).finish(ImportOutcome{.count = 12, .status = ImportStatus::Imported});
  EXPECT_FALSE(completion.is_pending());
  EXPECT_FALSE(copy.is_pending());  // NOLINT(bugprone-use-after-move): a finished copy has no share left
  std::move(completion).finish(ImportOutcome{.count = 0, .status = ImportStatus::Failed});
  ASSERT_EQ(heard->results.size(), 1U);
  EXPECT_EQ(heard->results[0], (ImportOutcome{.count = 12, .status = ImportStatus::Imported}));
}

TEST(Completion, DroppedUnfinishedFreesTheCallbackUncalledAndClosesItsReply) {
  auto heard = std::make_shared<Heard<corvane_core::notes::NoteResponse>>();
  auto [replier, reply] = reply::channel<corvane_core::notes::NoteResponse>();
  {
    auto completion = NoteCompletion::create(
        [replier = std::move(replier), heard](corvane_core::notes::NoteResponse response) mutable {
          heard->results.push_back(response);
          std::move(replier).send(std::move(response));
        });
    const NoteCompletion copy = completion;
  }
  EXPECT_TRUE(heard->results.empty());
  EXPECT_EQ(heard.use_count(), 1);
  const auto outcome = reply.wait_until(far());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
}

TEST(Completion, CopiesRacingOnThreadsAnswerOnce) {
  auto heard = std::make_shared<Heard<std::optional<ImportTarget>>>();
  std::vector<std::thread> threads;
  {
    const auto completion = ImportDestinationCompletion::create(heard->callback(heard));
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([copy = completion]() mutable { std::move(copy).finish(std::nullopt); });
    }
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(heard->results.size(), 1U);
  EXPECT_EQ(heard.use_count(), 1);
}

TEST(Completion, TheCallbackRunsOutsideTheCellSoItMayFinishAnotherCopy) {
  int calls = 0;
  auto completion = ExportCompletion::create([&calls](std::optional<std::string>) { ++calls; });
  ExportCompletion copy = completion;
  auto outer = ExportCompletion::create([&calls, copy = std::move(copy)](std::optional<std::string>) mutable {
    ++calls;
    std::move(copy).finish(std::nullopt);  // would deadlock if the outer cell's lock or this one's were held
  });
  std::move(outer).finish(std::nullopt);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(completion.is_pending());
}

TEST(Completion, MovedFromCopiesFinishNothing) {
  auto heard = std::make_shared<Heard<std::optional<SharedBytes>>>();
  auto completion = CaptureCompletion::create(heard->callback(heard));
  CaptureCompletion taken = std::move(completion);
  std::move(completion).finish(std::nullopt);  // NOLINT(bugprone-use-after-move): a moved-from copy is inert
  EXPECT_TRUE(heard->results.empty());
  const auto png = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0x89, 'P'});
  std::move(taken).finish(png);
  ASSERT_EQ(heard->results.size(), 1U);
  EXPECT_EQ(heard->results[0], png);  // shared, not copied
}

// --- Finished by a port callback ------------------------------------------------------------------------

using corvane_core::ports::store::TiroAnswer;

// The store's reply to a tiro call finishes the command's completion, on the store's thread, and the poster
// hears the store's answer.
TEST(CompletionThroughTheStore, TheStoresAnswerReachesThePosterOnce) {
  corvane_base::TempDir dir{"corvane-app-api"};
  auto opened = corvane_store::actor::SqliteStore::open(
      corvane_store::actor::StoreConfig{dir.path(), corvane_store::hub::current_schema()});
  ASSERT_TRUE(opened.has_value()) << to_string(opened.error());
  corvane_store::actor::SqliteStore& store = **opened;

  const auto ask = [&store](const corvane_core::ids::ProfileId& profile) {
    auto [replier, reply] = reply::channel<TiroAnswer>();
    auto completion = TiroCompletion::create([replier = std::move(replier)](TiroAnswer answer) mutable {
      std::move(replier).send(std::move(answer));
    });
    store.tiro_call(profile, corvane_core::tiro::TiroCall{corvane_core::tiro::TiroCall::Read{}},
                    corvane_core::ports::Reply<TiroAnswer>(
                        [completion = std::move(completion)](TiroAnswer answer) mutable {
                          std::move(completion).finish(std::move(answer));
                        },
                        std::unexpected(corvane_core::ports::store::kCallUnavailable)));
    return reply.wait_until(far());
  };

  // No profile is registered in a new store: the store thread answers why.
  const auto answered = ask(corvane_core::ids::ProfileId::generate());
  ASSERT_TRUE(answered.has_value());
  ASSERT_TRUE(answered->has_value());
  ASSERT_FALSE((*answered)->has_value());
  EXPECT_EQ((*answered)->error(), corvane_core::tiro::TiroError::Unavailable);

  // A store that shut down answers the call's refusal at once, through the same completion.
  ASSERT_EQ(store.shutdown_until(corvane_base::deadline_after(8s)),
            corvane_store::actor::ShutdownOutcome::Proven);
  const auto refused = ask(corvane_core::ids::ProfileId::generate());
  ASSERT_TRUE(refused.has_value());
  ASSERT_TRUE(refused->has_value());
  ASSERT_FALSE((*refused)->has_value());
  EXPECT_EQ((*refused)->error(), corvane_core::ports::store::kCallUnavailable);
}

// --- Opening a tab ---------------------------------------------------------------------------------------

const ItemId kTab = ItemId::parse("01HZX5Q3N4K0000000000000AB").value();

// What await_tab gave, as text: "timed out", "none" or the tab's id.
std::string given(const corvane_base::Result<std::optional<ItemId>, reply::WaitError>& outcome) {
  if (!outcome) return std::string(reply::to_string(outcome.error()));
  return *outcome ? (*outcome)->to_string() : "none";
}

TEST(TabReply, AnswersTheFinishedTabUnchanged) {
  const ItemId tab = kTab;
  TabReply opened = tab_reply();
  std::move(opened.completion).finish(tab);
  EXPECT_EQ(given(await_tab(opened.reply, far())), "01HZX5Q3N4K0000000000000AB");
  TabReply refused = tab_reply();
  std::move(refused.completion).finish(std::nullopt);
  EXPECT_EQ(given(await_tab(refused.reply, far())), "none");
}

TEST(TabReply, RefusedCommandAnswersNoneAtOnce) {
  // The queue hands a refused command back and the poster drops it, completion and all.
  struct OpenTab {
    std::string url;
    TabCompletion completion;
  };
  corvane_base::BoundedChannel<OpenTab> queue(1);
  TabReply first = tab_reply();
  ASSERT_TRUE(queue.sender.try_send(OpenTab{"https://a.example/", std::move(first.completion)}).has_value());
  TabReply second = tab_reply();
  auto refused = queue.sender.try_send(OpenTab{"https://b.example/", std::move(second.completion)});
  ASSERT_FALSE(refused.has_value());
  { const OpenTab dropped = std::move(refused.error().value); }
  EXPECT_EQ(given(await_tab(second.reply, far())), "none");

  // The queued one is answered by whoever handles it.
  auto queued = queue.receiver.try_recv();
  ASSERT_TRUE(queued.has_value());
  std::move(queued->completion).finish(kTab);
  EXPECT_EQ(given(await_tab(first.reply, far())), "01HZX5Q3N4K0000000000000AB");
}

TEST(TabReply, NoAnswerByTheDeadlineIsTheCallersTimeOut) {
  TabReply pending = tab_reply();
  EXPECT_EQ(given(await_tab(pending.reply, passed())), "timed out");
}

// --- The fan-in slot -------------------------------------------------------------------------------------

using Succeeded = BrowsingDataOutcome::Succeeded;
using Failed = BrowsingDataOutcome::Failed;

// Checks what a slot must hold between reports: the completion is there until the last part reported.
void expect_slot(const SharedSlot& slot, std::uint64_t pending, bool holds_completion) {
  auto state = slot->lock_ignoring_poison();
  EXPECT_EQ(state->pending, pending);
  EXPECT_EQ(state->completion.has_value(), holds_completion);
}

TEST(SharedSlot, FinishesOnceWhenTheLastPartReports) {
  struct Case {
    std::vector<std::uint8_t> statuses;
    BrowsingDataOutcome outcome;
  };
  const Case cases[] = {
      {{5, 6, 5}, {Succeeded{.flagged = true}}},
      {{5, 2, 3}, {Failed{.status = 2}}},
      {{5, 5}, {Succeeded{.flagged = false}}},
      {{6, 1}, {Failed{.status = 1}}},  // a failure outweighs the flag
      {{0}, {Failed{.status = 0}}},
      {{7, 5, 4}, {Failed{.status = 7}}},  // any byte other than 5 and 6 is a failure
      {{kPartRefused, 6, 6}, {Failed{.status = 3}}},
  };
  for (const Case& c : cases) {
    auto heard = std::make_shared<Heard<BrowsingDataOutcome>>();
    const SharedSlot slot =
        new_shared_slot(c.statuses.size(), BrowsingDataCompletion::create(heard->callback(heard)));
    expect_slot(slot, c.statuses.size(), true);
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      report_shared_part(slot, c.statuses[i]);
      const bool last = i + 1 == c.statuses.size();
      expect_slot(slot, c.statuses.size() - i - 1, !last);
      EXPECT_EQ(heard->results.size(), last ? 1U : 0U);
    }
    ASSERT_EQ(heard->results.size(), 1U);
    EXPECT_EQ(heard->results[0], c.outcome);
    EXPECT_EQ(slot->lock_ignoring_poison()->first_failure, kPartSucceeded);
  }
}

TEST(SharedSlot, LateReportsChangeNothingVisible) {
  auto heard = std::make_shared<Heard<BrowsingDataOutcome>>();
  const SharedSlot slot = new_shared_slot(1, BrowsingDataCompletion::create(heard->callback(heard)));
  report_shared_part(slot, 6);
  report_shared_part(slot, 2);
  report_shared_part(slot, 5);
  expect_slot(slot, 0, false);
  ASSERT_EQ(heard->results.size(), 1U);
  EXPECT_EQ(heard->results[0], (BrowsingDataOutcome{Succeeded{.flagged = true}}));
}

TEST(SharedSlot, WithoutPartsTheFirstReportFinishes) {
  auto heard = std::make_shared<Heard<BrowsingDataOutcome>>();
  const SharedSlot slot = new_shared_slot(0, BrowsingDataCompletion::create(heard->callback(heard)));
  report_shared_part(slot, 4);
  expect_slot(slot, 0, false);
  ASSERT_EQ(heard->results.size(), 1U);
  EXPECT_EQ(heard->results[0], (BrowsingDataOutcome{Failed{.status = 4}}));
}

TEST(SharedSlot, PartsReportingFromTheirOwnThreadsAnswerTheWaiterOnce) {
  auto [replier, reply] = reply::channel<BrowsingDataOutcome>();
  std::atomic<int> calls = 0;
  SharedSlot slot = new_shared_slot(
      3,
      BrowsingDataCompletion::create([&calls, replier = std::move(replier)](BrowsingDataOutcome o) mutable {
        ++calls;
        std::move(replier).send(std::move(o));
      }));
  std::vector<std::thread> parts;
  for (const std::uint8_t status : {kPartSucceeded, kPartSucceededFlagged, kPartSucceeded}) {
    parts.emplace_back([slot, status] { report_shared_part(slot, status); });
  }
  for (auto& part : parts) part.join();
  const auto outcome = reply.wait_until(far());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, (BrowsingDataOutcome{Succeeded{.flagged = true}}));
  EXPECT_EQ(calls.load(), 1);
}

TEST(SharedSlot, ASlotLeftUnfinishedClosesTheWaitersReply) {
  auto [replier, reply] = reply::channel<BrowsingDataOutcome>();
  {
    const SharedSlot slot = new_shared_slot(
        2, BrowsingDataCompletion::create([replier = std::move(replier)](BrowsingDataOutcome o) mutable {
          std::move(replier).send(std::move(o));
        }));
    report_shared_part(slot, 5);  // the other part never reports: its callback was dropped
  }
  const auto outcome = reply.wait_until(far());
  ASSERT_TRUE(outcome.has_value());
  EXPECT_FALSE(outcome->has_value());
}

}  // namespace
}  // namespace corvane_app::api
