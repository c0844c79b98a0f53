#include "corvane_app/store_reads/queue.hpp"

#include <type_traits>
#include <utility>

namespace corvane_app::store_reads {

// --- Lease -------------------------------------------------------------------------------------------------

Lease::Lease(std::shared_ptr<ReadQueue> queue) : queue_(std::move(queue)) {}

Lease::Lease(Lease&& other) noexcept : queue_(std::move(other.queue_)) {}

Lease& Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    release();
    queue_ = std::move(other.queue_);
  }
  return *this;
}

Lease::~Lease() {
  release();
}

void Lease::release() {
  if (!queue_) return;
  auto queue = std::move(queue_);
  queue_.reset();
  queue->end_lease();
}

// --- ReadQueue ---------------------------------------------------------------------------------------------

std::shared_ptr<ReadQueue> ReadQueue::create() {
  return std::shared_ptr<ReadQueue>(new ReadQueue());
}

bool ReadQueue::admits() const {
  return admitted_ && !closed_;
}

void ReadQueue::drop_pending() {
  suggestion_.reset();
  ordinary_.clear();
  tab_icons_.clear();
  tab_icon_turns_.clear();
  extension_.clear();
  batch_.reset();
  site_icons_.clear();
}

bool ReadQueue::submit_suggestions(SuggestionsRead read) {
  {
    std::lock_guard lock(mutex_);
    if (!admits()) return false;
    suggestion_ = std::move(read);
  }
  changed_.notify_one();
  return true;
}

bool ReadQueue::submit_tab_icon(TabIconRead read) {
  {
    std::lock_guard lock(mutex_);
    if (!admits()) return false;
    if (auto found = tab_icons_.find(read.tab); found != tab_icons_.end()) {
      found->second.read = std::move(read);
    } else {
      if (tab_icons_.size() >= kMaxTabIconReads) return false;
      const std::uint64_t turn = next_turn_++;
      tab_icon_turns_.emplace(turn, read.tab);
      const auto tab = read.tab;
      tab_icons_.emplace(tab, TabIconSlot{std::move(read), turn});
    }
  }
  changed_.notify_one();
  return true;
}

bool ReadQueue::submit_icon_batch(IconBatchRead read) {
  if (read.keys.size() > kMaxIconKeys) return false;
  {
    std::lock_guard lock(mutex_);
    if (!admits()) return false;
    batch_ = std::move(read);
  }
  changed_.notify_one();
  return true;
}

bool ReadQueue::submit_site_icons(SiteIconsRead read) {
  if (read.urls.size() > kMaxIconKeys) return false;
  {
    std::lock_guard lock(mutex_);
    if (!admits() || site_icons_.size() >= kMaxSiteIconReads) return false;
    site_icons_.push_back(std::move(read));
  }
  changed_.notify_one();
  return true;
}

bool ReadQueue::push_ordinary(StoreRead read) {
  {
    std::lock_guard lock(mutex_);
    if (!admits() || ordinary_.size() >= kMaxOrdinaryReads) return false;
    ordinary_.push_back(std::move(read));
  }
  changed_.notify_one();
  return true;
}

bool ReadQueue::submit_history(Sequence sequence, corvane_core::ids::ProfileId profile,
                               corvane_ipc::HistoryCall call) {
  if (!corvane_ipc::validate(call)) return false;
  if (std::holds_alternative<corvane_ipc::HistoryCall::ClosedTabs>(call.value) ||
      std::holds_alternative<corvane_ipc::HistoryCall::ReopenClosed>(call.value)) {
    return false;
  }
  return push_ordinary(StoreRead{HistoryRead{sequence, profile, std::move(call)}});
}

bool ReadQueue::submit_bookmarks(BookmarksRead read) {
  if (const auto* call = std::get_if<corvane_ipc::BookmarkCall>(&read.call);
      call != nullptr && !corvane_ipc::validate(*call)) {
    return false;
  }
  return push_ordinary(StoreRead{std::move(read)});
}

bool ReadQueue::submit_import(ImportRead read) {
  return push_ordinary(StoreRead{std::move(read)});
}

bool ReadQueue::submit_export(ExportRead read) {
  return push_ordinary(StoreRead{std::move(read)});
}

bool ReadQueue::submit_extension_data(Sequence sequence, corvane_core::ids::ProfileId profile,
                                      ExtensionDataRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (!admits() || extension_.size() >= kMaxExtensionReads) return false;
    extension_.push_back(ExtensionDataRead{sequence, profile, std::move(request)});
  }
  changed_.notify_one();
  return true;
}

bool ReadQueue::submit(StoreRead read) {
  return std::visit(
      [this](auto&& value) -> bool {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SuggestionsRead>) {
          return submit_suggestions(std::move(value));
        } else if constexpr (std::is_same_v<T, TabIconRead>) {
          return submit_tab_icon(std::move(value));
        } else if constexpr (std::is_same_v<T, IconBatchRead>) {
          return submit_icon_batch(std::move(value));
        } else if constexpr (std::is_same_v<T, SiteIconsRead>) {
          return submit_site_icons(std::move(value));
        } else if constexpr (std::is_same_v<T, HistoryRead>) {
          return submit_history(value.sequence, value.profile, std::move(value.call));
        } else if constexpr (std::is_same_v<T, BookmarksRead>) {
          return submit_bookmarks(std::move(value));
        } else if constexpr (std::is_same_v<T, ImportRead>) {
          return submit_import(std::move(value));
        } else if constexpr (std::is_same_v<T, ExportRead>) {
          return submit_export(std::move(value));
        } else {
          return submit_extension_data(value.sequence, value.profile, std::move(value.request));
        }
      },
      std::move(read.value));
}

void ReadQueue::cancel_tab_icon(const corvane_core::ids::ItemId& tab) {
  std::lock_guard lock(mutex_);
  const auto found = tab_icons_.find(tab);
  if (found == tab_icons_.end()) return;
  tab_icon_turns_.erase(found->second.turn);
  tab_icons_.erase(found);
}

void ReadQueue::set_interest(const corvane_core::ids::ProfileId& profile, ExtensionInterest interest) {
  std::lock_guard lock(mutex_);
  if (interest.history || interest.bookmarks || interest.other) {
    interest_.insert_or_assign(profile, interest);
  } else {
    interest_.erase(profile);
  }
}

std::optional<ExtensionInterest> ReadQueue::interest(const corvane_core::ids::ProfileId& profile) const {
  std::lock_guard lock(mutex_);
  const auto found = interest_.find(profile);
  if (found == interest_.end()) return std::nullopt;
  return found->second;
}

bool ReadQueue::quiesce_until(corvane_base::Deadline deadline) {
  std::unique_lock lock(mutex_);
  admitted_ = false;
  drop_pending();
  return changed_.wait_until(lock, deadline, [this] { return !busy_; });
}

void ReadQueue::close() {
  {
    std::lock_guard lock(mutex_);
    admitted_ = false;
    closed_ = true;
    drop_pending();
  }
  changed_.notify_all();
}

std::optional<StoreRead> ReadQueue::next_read() {
  if (suggestion_) {
    StoreRead read{std::move(*suggestion_)};
    suggestion_.reset();
    return read;
  }
  if (!ordinary_.empty()) {
    StoreRead read = std::move(ordinary_.front());
    ordinary_.pop_front();
    return read;
  }
  if (!extension_.empty()) {
    StoreRead read{std::move(extension_.front())};
    extension_.pop_front();
    return read;
  }
  if (batch_) {
    StoreRead read{std::move(*batch_)};
    batch_.reset();
    return read;
  }
  if (!tab_icon_turns_.empty()) {
    const auto first = tab_icon_turns_.begin();
    const auto slot = tab_icons_.find(first->second);
    StoreRead read{std::move(slot->second.read)};
    tab_icons_.erase(slot);
    tab_icon_turns_.erase(first);
    return read;
  }
  if (!site_icons_.empty()) {
    StoreRead read{std::move(site_icons_.front())};
    site_icons_.pop_front();
    return read;
  }
  return std::nullopt;
}

std::optional<TakenRead> ReadQueue::take() {
  std::unique_lock lock(mutex_);
  while (true) {
    if (closed_) return std::nullopt;
    if (admitted_ && !busy_) {
      if (auto read = next_read()) {
        busy_ = true;
        return TakenRead{std::move(*read), Lease(shared_from_this())};
      }
    }
    changed_.wait(lock);
  }
}

void ReadQueue::end_lease() {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  changed_.notify_all();
}

std::size_t ReadQueue::pending() const {
  std::lock_guard lock(mutex_);
  return (suggestion_ ? 1U : 0U) + ordinary_.size() + tab_icons_.size() + extension_.size() +
         (batch_ ? 1U : 0U) + site_icons_.size();
}

bool ReadQueue::busy() const {
  std::lock_guard lock(mutex_);
  return busy_;
}

}  // namespace corvane_app::store_reads
