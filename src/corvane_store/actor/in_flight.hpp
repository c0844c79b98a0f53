#pragma once
// Admission counters that bound what callers can have in flight at once. A slot or permit is taken before a
// request is posted and travels inside it; whatever happens to the request (answered, refused by a full
// queue, dropped with the queue at shutdown), destroying it gives the share back.
//
// Accounting fails closed: a release that finds a count already at zero (or a gate already broken) repairs
// nothing; it marks the gate broken, and the gate refuses every admission for the rest of the run. Broken
// accounting must never wrap around into extra capacity.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace corvane_store::actor {

// The all-bits-set count of a gate whose accounting was lost.
inline constexpr std::uint64_t kBrokenCount = ~std::uint64_t{0};

class InFlightCounter;

// One held slot of an InFlightCounter. Move-only; destroying it (or release_port_handle) gives the slot back.
class InFlightSlot {
 public:
  InFlightSlot(InFlightSlot&& other) noexcept : counter_(std::move(other.counter_)) {}
  InFlightSlot& operator=(InFlightSlot&& other) noexcept;
  InFlightSlot(const InFlightSlot&) = delete;
  InFlightSlot& operator=(const InFlightSlot&) = delete;
  ~InFlightSlot() { release(); }

 private:
  friend class InFlightCounter;
  friend void release_port_handle(InFlightSlot& slot);
  explicit InFlightSlot(std::shared_ptr<InFlightCounter> counter) : counter_(std::move(counter)) {}
  void release() noexcept;

  std::shared_ptr<InFlightCounter> counter_;
};

// A shared count of requests in flight, taken by compare-and-swap while below the limit.
class InFlightCounter : public std::enable_shared_from_this<InFlightCounter> {
 public:
  static std::shared_ptr<InFlightCounter> create(std::uint64_t limit) {
    return std::shared_ptr<InFlightCounter>(new InFlightCounter(limit));
  }

  // A slot, or none when `limit` are held or the accounting is broken.
  std::optional<InFlightSlot> try_acquire();
  std::uint64_t in_flight() const { return count_.load(std::memory_order_acquire); }
  std::uint64_t limit() const { return limit_; }

 private:
  friend class InFlightSlot;
  explicit InFlightCounter(std::uint64_t limit) : limit_(limit) {}
  void give_back() noexcept;

  const std::uint64_t limit_;
  std::atomic<std::uint64_t> count_{0};
};

// Gives the slot back now and drops its reference to the counter; later releases do nothing.
void release_port_handle(InFlightSlot& slot);

// A gate that admits at most `max_count` requests holding at most `max_bytes` bytes in all, under one
// mutex. Its permits (UserscriptMutationPermit, PagePermissionMutationPermit) give their share back when
// destroyed.
class AdmissionGate : public std::enable_shared_from_this<AdmissionGate> {
 public:
  class Permit {
   public:
    Permit(Permit&& other) noexcept : gate_(std::move(other.gate_)), bytes_(other.bytes_) {}
    Permit& operator=(Permit&&) = delete;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

    std::uint64_t bytes() const { return bytes_; }

   private:
    friend class AdmissionGate;
    Permit(std::shared_ptr<AdmissionGate> gate, std::uint64_t bytes)
        : gate_(std::move(gate)), bytes_(bytes) {}

    std::shared_ptr<AdmissionGate> gate_;
    std::uint64_t bytes_;
  };

  static std::shared_ptr<AdmissionGate> create(std::uint64_t max_count, std::uint64_t max_bytes) {
    return std::shared_ptr<AdmissionGate>(new AdmissionGate(max_count, max_bytes));
  }

  // A permit for one request of `bytes`, or none when it would pass a limit or the gate is broken.
  std::optional<Permit> try_admit(std::uint64_t bytes);

  struct Counts {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
  };
  Counts counts() const;
  bool broken() const { return counts().count == kBrokenCount; }

 private:
  AdmissionGate(std::uint64_t max_count, std::uint64_t max_bytes)
      : max_count_(max_count), max_bytes_(max_bytes) {}
  void give_back(std::uint64_t bytes) noexcept;

  const std::uint64_t max_count_;
  const std::uint64_t max_bytes_;
  mutable std::mutex mutex_;
  Counts counts_;
};

// Userscript catalog mutations: 4 in flight with 8 MiB of source in all.
inline constexpr std::uint64_t kUserscriptMutationsInFlight = 4;
inline constexpr std::uint64_t kUserscriptSourceBytesInFlight = 8 * 1024 * 1024;
// Page-permission catalog mutations: 16 in flight.
inline constexpr std::uint64_t kPagePermissionMutationsInFlight = 16;

using UserscriptMutationPermit = AdmissionGate::Permit;
using PagePermissionMutationPermit = AdmissionGate::Permit;

}  // namespace corvane_store::actor
