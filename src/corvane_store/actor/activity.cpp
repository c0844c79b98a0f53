#include "corvane_store/actor/activity.hpp"

namespace corvane_store::actor::activity {

ActivityWritePermit::~ActivityWritePermit() {
  if (auto registry = std::exchange(registry_, nullptr)) registry->release(key_, entries_, site_bytes_);
}

ActivityWritePermit& ActivityWritePermit::operator=(ActivityWritePermit&& other) noexcept {
  if (this != &other) {
    if (auto registry = std::exchange(registry_, nullptr)) registry->release(key_, entries_, site_bytes_);
    registry_ = std::move(other.registry_);
    key_ = other.key_;
    entries_ = other.entries_;
    site_bytes_ = other.site_bytes_;
  }
  return *this;
}

std::optional<ActivityWritePermit> ActivityRegistry::try_admit(const ActivityKey& key, std::uint64_t entries,
                                                               std::uint64_t site_bytes, bool is_clear) {
  if (entries > kMaxPendingEntries) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto found = per_key_.find(key);
  const std::uint64_t for_key = found == per_key_.end() ? 0 : found->second;
  if (for_key == kBrokenActivityCount || for_key + 1 > kMaxWritesPerKey) return std::nullopt;
  if (!is_clear && failing_.contains(key)) return std::nullopt;
  if (counts_.batches == kBrokenActivityCount || counts_.batches + 1 > kMaxPendingBatches)
    return std::nullopt;
  if (counts_.entries > kMaxPendingEntries - entries) return std::nullopt;
  if (site_bytes > kMaxPendingSiteBytes || counts_.site_bytes > kMaxPendingSiteBytes - site_bytes) {
    return std::nullopt;
  }
  counts_.batches += 1;
  counts_.entries += entries;
  counts_.site_bytes += site_bytes;
  per_key_[key] = for_key + 1;
  return ActivityWritePermit(shared_from_this(), key, entries, site_bytes);
}

void ActivityRegistry::set_failing(const ActivityKey& key, bool failing) {
  std::lock_guard lock(mutex_);
  if (failing) {
    failing_.insert(key);
  } else {
    failing_.erase(key);
  }
}

ActivityRegistry::Counts ActivityRegistry::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

std::uint64_t ActivityRegistry::writes_for(const ActivityKey& key) const {
  std::lock_guard lock(mutex_);
  const auto found = per_key_.find(key);
  return found == per_key_.end() ? 0 : found->second;
}

void ActivityRegistry::break_accounting() noexcept {
  counts_ = Counts{kBrokenActivityCount, kBrokenActivityCount, kBrokenActivityCount};
}

void ActivityRegistry::release(const ActivityKey& key, std::uint64_t entries,
                               std::uint64_t site_bytes) noexcept {
  std::lock_guard lock(mutex_);
  if (counts_.batches == kBrokenActivityCount) return;
  const auto found = per_key_.find(key);
  if (counts_.batches == 0 || counts_.entries < entries || counts_.site_bytes < site_bytes ||
      found == per_key_.end() || found->second == 0 || found->second == kBrokenActivityCount) {
    break_accounting();
    return;
  }
  counts_.batches -= 1;
  counts_.entries -= entries;
  counts_.site_bytes -= site_bytes;
  if (--found->second == 0) per_key_.erase(found);
}

}  // namespace corvane_store::actor::activity
