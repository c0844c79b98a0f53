#pragma once
// Admission of the time and focus writes. Every such write is one request carrying an ActivityWritePermit,
// admitted against shared bounds so that a caller producing time records faster than the disk takes them
// cannot grow the queue's memory: at most 64 unwritten batches, 4,096 entry slots and 1,036,288 bytes of
// site names in all, and 16 unwritten writes per key. A key whose last write failed takes no new batch (its
// failed one is being retried) except a clear.
//
// Accounting fails closed: a permit's release that would take a count below zero, or finds its key without
// an entry, marks the registry broken (all counts at all bits set), and it admits nothing for the rest of
// the run.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "corvane_core/ids.hpp"

namespace corvane_store::actor::activity {

inline constexpr std::uint64_t kMaxPendingBatches = 64;
inline constexpr std::uint64_t kMaxPendingEntries = 4096;
inline constexpr std::uint64_t kMaxPendingSiteBytes = 0xFD000;
inline constexpr std::uint64_t kMaxWritesPerKey = 16;
inline constexpr std::uint64_t kMaxSiteNameBytes = 253;
inline constexpr std::uint64_t kBrokenActivityCount = ~std::uint64_t{0};

// A time batch or clear is keyed by (false, its profile); every focus record shares (true, none).
struct ActivityKey {
  bool is_focus = false;
  std::optional<corvane_core::ids::ProfileId> profile;

  friend auto operator<=>(const ActivityKey&, const ActivityKey&) = default;
  friend bool operator==(const ActivityKey&, const ActivityKey&) = default;
};

class ActivityRegistry;

class ActivityWritePermit {
 public:
  ActivityWritePermit(ActivityWritePermit&& other) noexcept
      : registry_(std::move(other.registry_)),
        key_(other.key_),
        entries_(other.entries_),
        site_bytes_(other.site_bytes_) {}
  // Assigning over a held permit gives its share back first.
  ActivityWritePermit& operator=(ActivityWritePermit&& other) noexcept;
  ActivityWritePermit(const ActivityWritePermit&) = delete;
  ActivityWritePermit& operator=(const ActivityWritePermit&) = delete;
  ~ActivityWritePermit();

  const ActivityKey& key() const { return key_; }

 private:
  friend class ActivityRegistry;
  ActivityWritePermit(std::shared_ptr<ActivityRegistry> registry, ActivityKey key, std::uint64_t entries,
                      std::uint64_t site_bytes)
      : registry_(std::move(registry)), key_(std::move(key)), entries_(entries), site_bytes_(site_bytes) {}

  std::shared_ptr<ActivityRegistry> registry_;
  ActivityKey key_;
  std::uint64_t entries_;
  std::uint64_t site_bytes_;
};

class ActivityRegistry : public std::enable_shared_from_this<ActivityRegistry> {
 public:
  static std::shared_ptr<ActivityRegistry> create() {
    return std::shared_ptr<ActivityRegistry>(new ActivityRegistry());
  }

  // A permit for one write of `entries` slots and `site_bytes` of site names; none when a bound would be
  // passed, the key is failing (unless `is_clear`), or the accounting is broken.
  std::optional<ActivityWritePermit> try_admit(const ActivityKey& key, std::uint64_t entries,
                                               std::uint64_t site_bytes, bool is_clear);

  // The store thread marks a key whose write failed and is held for retry, and clears it once written.
  void set_failing(const ActivityKey& key, bool failing);

  struct Counts {
    std::uint64_t batches = 0;
    std::uint64_t entries = 0;
    std::uint64_t site_bytes = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };
  Counts counts() const;
  std::uint64_t writes_for(const ActivityKey& key) const;

 private:
  friend class ActivityWritePermit;
  ActivityRegistry() = default;
  void release(const ActivityKey& key, std::uint64_t entries, std::uint64_t site_bytes) noexcept;
  void break_accounting() noexcept;

  mutable std::mutex mutex_;
  Counts counts_;
  std::map<ActivityKey, std::uint64_t> per_key_;
  std::set<ActivityKey> failing_;
};

}  // namespace corvane_store::actor::activity
