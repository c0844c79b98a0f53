#pragma once
// ReadQueue: the reads waiting for the store-reader thread, shared by the shell (which submits), the reader
// (which takes them one at a time) and the shutdown path. One mutex guards all of it and is never held during
// a store call; one condition variable wakes the reader on a submission or a close, and a quiesce when the
// read in flight ends.
//
// Each kind waits in its own bounded place (see the bounds below); a newer suggestion read or icon batch
// replaces the pending one, and a tab's newer icon read replaces its pending one in place. A submission that
// finds no room, a closed queue or one that no longer admits reads is refused and keeps nothing.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "corvane_app/store_reads/read.hpp"
#include "corvane_base/deadline.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_app::store_reads {

// How many reads of each kind may wait.
inline constexpr std::size_t kMaxOrdinaryReads = 8;  // history, bookmarks, imports and exports together
inline constexpr std::size_t kMaxTabIconReads = 64;  // one per tab
inline constexpr std::size_t kMaxExtensionReads = 16;
inline constexpr std::size_t kMaxSiteIconReads = 8;

// Which changes a profile's web extensions listen for.
struct ExtensionInterest {
  bool history = false;
  bool bookmarks = false;
  bool other = false;  // a third kind of change, which the reader does not consult
  friend bool operator==(const ExtensionInterest&, const ExtensionInterest&) = default;
};

class ReadQueue;

// Marks the read in flight: while a Lease lives, the queue is busy. Releasing it (or destroying it, also
// when a read unwinds midway) clears busy and wakes every waiter.
class Lease {
 public:
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease(Lease&& other) noexcept;
  Lease& operator=(Lease&& other) noexcept;
  ~Lease();

  void release();

 private:
  friend class ReadQueue;
  explicit Lease(std::shared_ptr<ReadQueue> queue);

  std::shared_ptr<ReadQueue> queue_;
};

// A read taken by the reader thread, with the lease that marks it in flight.
struct TakenRead {
  StoreRead read;
  Lease lease;
};

class ReadQueue : public std::enable_shared_from_this<ReadQueue> {
 public:
  // Every place empty, admitted set, closed and busy clear.
  static std::shared_ptr<ReadQueue> create();

  ReadQueue(const ReadQueue&) = delete;
  ReadQueue& operator=(const ReadQueue&) = delete;

  // --- Submitting (the shell) ------------------------------------------------------------------------------

  // Replaces the pending suggestion read, if any.
  bool submit_suggestions(SuggestionsRead read);
  // Replaces the tab's pending icon read in place, keeping its turn; a 65th waiting tab is refused.
  bool submit_tab_icon(TabIconRead read);
  // Replaces the pending batch, if any; refused for more than kMaxIconKeys keys.
  bool submit_icon_batch(IconBatchRead read);
  // Refused for more than kMaxIconKeys addresses.
  bool submit_site_icons(SiteIconsRead read);
  // Refused unless the call passes corvane_ipc::validate, and for the calls the shell answers itself
  // (ClosedTabs, ReopenClosed).
  bool submit_history(Sequence sequence, corvane_core::ids::ProfileId profile, corvane_ipc::HistoryCall call);
  // A front-end call is refused unless it passes corvane_ipc::validate; the shell's own bookmark of a tab is
  // not checked.
  bool submit_bookmarks(BookmarksRead read);
  bool submit_import(ImportRead read);
  bool submit_export(ExportRead read);
  bool submit_extension_data(Sequence sequence, corvane_core::ids::ProfileId profile,
                             ExtensionDataRequest request);
  // Any read, by its kind.
  bool submit(StoreRead read);

  // Forgets the tab's pending icon read and its turn.
  void cancel_tab_icon(const corvane_core::ids::ItemId& tab);

  // --- Extension interest (mirrored by the shell) ----------------------------------------------------------

  // A profile with any flag set is kept, one with none is removed.
  void set_interest(const corvane_core::ids::ProfileId& profile, ExtensionInterest interest);
  std::optional<ExtensionInterest> interest(const corvane_core::ids::ProfileId& profile) const;

  // --- Stopping --------------------------------------------------------------------------------------------

  // Stops admitting reads for good and drops every pending one, then waits until the read in flight, if
  // any, has ended or `deadline` passes. True when no read is in flight at return.
  bool quiesce_until(corvane_base::Deadline deadline);
  // Stops admitting reads, drops every pending one and tells the reader thread to end at its next wake.
  void close();

  // --- The reader thread -----------------------------------------------------------------------------------

  // Waits for the next read in turn and marks it in flight; none once the queue is closed. Reads are taken
  // only while admitted and none is in flight, in this order: the suggestion read, the ordinary reads, the
  // extension reads, the icon batch, the tab icons in the order their tabs asked, the site icons.
  std::optional<TakenRead> take();

  // How many reads wait, over every place.
  std::size_t pending() const;
  bool busy() const;

 private:
  ReadQueue() = default;
  friend class Lease;

  struct TabIconSlot {
    TabIconRead read;
    std::uint64_t turn = 0;  // the order in which tabs asked
  };

  bool admits() const;  // under the mutex
  void drop_pending();  // under the mutex
  bool push_ordinary(StoreRead read);
  std::optional<StoreRead> next_read();  // under the mutex
  void end_lease();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<SuggestionsRead> suggestion_;
  std::deque<StoreRead> ordinary_;
  std::unordered_map<corvane_core::ids::ItemId, TabIconSlot> tab_icons_;
  std::map<std::uint64_t, corvane_core::ids::ItemId> tab_icon_turns_;
  std::uint64_t next_turn_ = 0;
  std::deque<ExtensionDataRead> extension_;
  std::optional<IconBatchRead> batch_;
  std::deque<SiteIconsRead> site_icons_;
  std::unordered_map<corvane_core::ids::ProfileId, ExtensionInterest> interest_;
  bool admitted_ = true;
  bool closed_ = false;
  bool busy_ = false;
};

}  // namespace corvane_app::store_reads
