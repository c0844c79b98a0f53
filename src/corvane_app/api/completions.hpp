#pragma once
// The completions that travel inside the actor's commands, one type per command family, and the fan-in slot
// that joins the parts of one browsing-data clearing into a single answer.
//
// A completion is a one-shot callback taking the command's result. Copies share one cell: when a command is
// cloned the copy shares the callback, never a second one, and whichever copy is finished first runs it; the
// others find the cell empty and their results are dropped. The callback runs on the thread that calls
// finish, never under the cell's lock, so it may take other locks or post commands.
//
// A completion dropped unfinished answers nothing: its callback is freed uncalled. Posters therefore build
// callbacks that own the sending end of what they wait on (a reply::Replier, a channel's sender), so freeing
// the callback closes that end and the waiter learns at once that no answer will come. That is how a command
// refused by the queue, or dropped by the shell, answers.
//
// Built on corvane_base::SharedCompletion (clones race to finish one slot, callbacks run unlocked). Its
// abandon outcome is "no result", on which the boxed callback is released without being called: unlike the
// port completions (corvane_core::downloads::DownloadCompletion, the engine's), which answer a fixed refusal
// when dropped, the actor's completions leave the answer for a dropped command to the poster's closed
// channel.

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_app/reply.hpp"
#include "corvane_app/shell/page_source.hpp"
#include "corvane_base/completion.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_base/guarded.hpp"
#include "corvane_core/browsing_data.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_core/ports/engine.hpp"
#include "corvane_core/ports/store.hpp"
#include "corvane_core/resources/calls.hpp"
#include "corvane_ipc/bookmarks.hpp"
#include "corvane_ipc/history.hpp"
#include "corvane_ipc/time.hpp"
#include "corvane_ipc/zoom.hpp"

namespace corvane_app::api {

// One completion type: the result it carries and a tag that keeps families with equal results apart.
template <class R, class Family>
class BasicCompletion {
 public:
  using Result = R;
  using Callback = std::move_only_function<void(R)>;

  // A completion whose cell holds `callback`.
  template <class F>
  requires std::invocable<F&, R> && std::move_constructible<std::decay_t<F>>
  static BasicCompletion create(F&& callback) { return BasicCompletion(Callback(std::forward<F>(callback))); }

  // Copies share the cell; moving hands this copy's share over.
  BasicCompletion(const BasicCompletion&) = default;
  BasicCompletion& operator=(const BasicCompletion&) = default;
  BasicCompletion(BasicCompletion&&) noexcept = default;
  BasicCompletion& operator=(BasicCompletion&&) noexcept = default;
  ~BasicCompletion() = default;

  // Takes the callback out of the cell and calls it with `result`, outside the lock, then frees it. When the
  // cell is already empty (another copy finished first) the result is dropped. Either way this copy's share
  // of the cell is released.
  void finish(R result) && {
    Shared released = std::move(shared_);
    (void)released.finish(std::optional<R>(std::move(result)));
  }

  // Whether the cell still holds its callback (false on a moved-from copy).
  bool is_pending() const { return shared_.is_pending(); }

 private:
  using Shared = corvane_base::SharedCompletion<std::optional<R>>;

  explicit BasicCompletion(Callback callback)
      : shared_(
            [callback = std::move(callback)](std::optional<R> result) mutable {
              if (result) callback(std::move(*result));
            },
            std::nullopt) {}

  Shared shared_;
};

// --- What the completions carry that has no record elsewhere ---------------------------------------------

// The profile and space an import goes into: the focused window's.
struct ImportTarget {
  corvane_core::ids::ProfileId profile;
  corvane_core::ids::SpaceId space;
  friend bool operator==(const ImportTarget&, const ImportTarget&) = default;
};

enum class ImportStatus : std::uint8_t {
  Imported = 0,  // the import ran; `count` says how many entries it stored
  Failed = 1,    // the import failed or was refused; nothing is known to be stored
};

constexpr std::string_view to_string(ImportStatus status) {
  switch (status) {
    case ImportStatus::Imported:
      return "imported";
    case ImportStatus::Failed:
      return "failed";
  }
  return "failed";
}

// The outcome of a browser import.
struct ImportOutcome {
  std::uint64_t count = 0;
  ImportStatus status = ImportStatus::Failed;
  friend bool operator==(const ImportOutcome&, const ImportOutcome&) = default;
};

// The statuses the parts of a browsing-data clearing report (report_shared_part). Bytes 0 to 4 are failures
// and number the front end's browsing-data errors ("invalid", "unavailable", "capacity", "failed",
// "private"); every byte that is neither 5 nor 6 counts as a failure.
inline constexpr std::uint8_t kPartSucceeded = 5;
inline constexpr std::uint8_t kPartSucceededFlagged = 6;
inline constexpr std::uint8_t kPartRefused = 3;  // a store request that was refused

// The answer of a browsing-data call.
struct BrowsingDataOutcome {
  // Every part succeeded; `flagged` when at least one reported status 6.
  struct Succeeded {
    bool flagged = false;
    friend bool operator==(const Succeeded&, const Succeeded&) = default;
  };
  // The first failing status reported.
  struct Failed {
    std::uint8_t status = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // The engine's list of the sites that hold data (the listing call).
  struct Listed {
    corvane_core::browsing_data::EngineDataOutcome::WebsiteData sites;
    friend bool operator==(const Listed&, const Listed&) = default;
  };
  std::variant<Succeeded, Failed, Listed> value;
  friend bool operator==(const BrowsingDataOutcome&, const BrowsingDataOutcome&) = default;
};

// Image bytes shared between the engine's answer and whoever reads them.
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// A Page Source tab's document, shared with the shell's source queue.
using SharedPageSource = std::shared_ptr<const shell::page_source::PageSourceDocument>;

// --- The completions, by command family --------------------------------------------------------------------

namespace detail {
struct TabFamily;
struct ResourceFamily;
struct BrowsingDataFamily;
struct SourceFamily;
struct HistoryListFamily;
struct ExportFamily;
struct TiroFamily;
struct TiroLibraryFamily;
struct CaptureFamily;
struct ImageVisibilityFamily;
struct ImportDestinationFamily;
struct ImportFamily;
struct NoteFamily;
struct ZoomFamily;
struct HistoryFamily;
struct BookmarkFamily;
struct TimeFamily;
}  // namespace detail

// OpenTab: the new tab's id, or none.
using TabCompletion = BasicCompletion<std::optional<corvane_core::ids::ItemId>, detail::TabFamily>;
// ResourceCall, ImportMedia: the answer to a resource call or to a media import.
using ResourceCompletion = BasicCompletion<corvane_core::resources::ResourceResponse, detail::ResourceFamily>;
// HistoryCall: the answer to a history surface's call.
using HistoryCompletion = BasicCompletion<corvane_ipc::HistoryResponse, detail::HistoryFamily>;
// BrowsingDataCall.
using BrowsingDataCompletion = BasicCompletion<BrowsingDataOutcome, detail::BrowsingDataFamily>;
// BookmarkCall: the answer to a bookmark surface's call.
using BookmarkCompletion = BasicCompletion<corvane_ipc::BookmarkResponse, detail::BookmarkFamily>;
// PageSource: the tab's kept page source, or none.
using SourceCompletion = BasicCompletion<std::optional<SharedPageSource>, detail::SourceFamily>;
// TabHistoryList: the tab's back and forward entries.
using HistoryListCompletion =
    BasicCompletion<corvane_core::ports::engine::HistoryEntries, detail::HistoryListFamily>;
// ExportBrowserData: the exported text, or none.
using ExportCompletion = BasicCompletion<std::optional<std::string>, detail::ExportFamily>;
// TiroCall, TiroCallResult.
using TiroCompletion = BasicCompletion<corvane_core::ports::store::TiroAnswer, detail::TiroFamily>;
// TiroLibraryCall, TiroLibraryCallResult.
using TiroLibraryCompletion =
    BasicCompletion<corvane_core::ports::store::TiroLibraryAnswer, detail::TiroLibraryFamily>;
// CapturePage, CapturePageResult: the captured image, or none.
using CaptureCompletion = BasicCompletion<std::optional<SharedBytes>, detail::CaptureFamily>;
// ImageVisibilityCall, ImageVisibilityCallResult.
using ImageVisibilityCompletion =
    BasicCompletion<corvane_core::ports::store::ImageVisibilityAnswer, detail::ImageVisibilityFamily>;
// TimeCall, TimeCallResult: the answer to a time-tracking call.
using TimeCompletion = BasicCompletion<corvane_ipc::time::TimeResponse, detail::TimeFamily>;
// ZoomCall: the answer to a zoom-list call.
using ZoomCompletion = BasicCompletion<corvane_ipc::zoom::ZoomResponse, detail::ZoomFamily>;
// ImportDestination: where an import goes, or none.
using ImportDestinationCompletion =
    BasicCompletion<std::optional<ImportTarget>, detail::ImportDestinationFamily>;
// ImportIntoSpace.
using ImportCompletion = BasicCompletion<ImportOutcome, detail::ImportFamily>;
// NoteCall: the answer to a note call.
using NoteCompletion = BasicCompletion<corvane_core::notes::NoteResponse, detail::NoteFamily>;

// --- The reply side of opening a tab
// -------------------------------------------------------------------------

// What a handle that opens a tab needs: the TabCompletion to put into the OpenTab command, whose callback
// sends into the Reply's channel. Dropping the completion (a refused or unhandled command) closes the Reply.
struct TabReply {
  TabCompletion completion;
  reply::Reply<std::optional<corvane_core::ids::ItemId>> reply;
};

TabReply tab_reply();

// The new tab's id as the reply gives it: the answer unchanged, none when the reply closed without one;
// TimedOut when the deadline passed first (the caller bounds the wait).
corvane_base::Result<std::optional<corvane_core::ids::ItemId>, reply::WaitError> await_tab(
    reply::Reply<std::optional<corvane_core::ids::ItemId>>& reply, corvane_base::Deadline deadline);

// --- The fan-in slot of a browsing-data clearing -----------------------------------------------------------

struct BrowsingDataSlot {
  // Parts that have not reported yet.
  std::uint64_t pending = 0;
  // Taken by the report that finishes it.
  std::optional<BrowsingDataCompletion> completion;
  // The first failing status reported; kPartSucceeded while none was.
  std::uint8_t first_failure = kPartSucceeded;
  // Whether any part reported kPartSucceededFlagged.
  bool flagged = false;
};

// Shared by every part's callback.
using SharedSlot = std::shared_ptr<corvane_base::Guarded<BrowsingDataSlot>>;

// A slot waiting for `parts` reports before it finishes `completion`.
SharedSlot new_shared_slot(std::uint64_t parts, BrowsingDataCompletion completion);

// Called once by each part when it ends. The report that brings pending from 1 to 0 (or the first one on a
// slot made with no parts) finishes the completion: Succeeded (flagged or not) when no failure was reported,
// else Failed with the first failing status. The completion is finished under the slot's lock, so its
// callback must not report into the same slot. A report after that changes nothing visible.
void report_shared_part(const SharedSlot& slot, std::uint8_t status);

}  // namespace corvane_app::api
