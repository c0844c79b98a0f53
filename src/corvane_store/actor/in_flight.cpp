#include "corvane_store/actor/in_flight.hpp"

#include <utility>

namespace corvane_store::actor {

InFlightSlot& InFlightSlot::operator=(InFlightSlot&& other) noexcept {
  if (this != &other) {
    release();
    counter_ = std::move(other.counter_);
  }
  return *this;
}

void InFlightSlot::release() noexcept {
  if (auto counter = std::exchange(counter_, nullptr)) counter->give_back();
}

std::optional<InFlightSlot> InFlightCounter::try_acquire() {
  std::uint64_t current = count_.load(std::memory_order_acquire);
  while (current < limit_) {
    if (count_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      return InFlightSlot(shared_from_this());
    }
  }
  return std::nullopt;
}

void InFlightCounter::give_back() noexcept {
  std::uint64_t current = count_.load(std::memory_order_acquire);
  while (true) {
    // Zero, or already broken: the count cannot be trusted any more, so admissions stop for good.
    const std::uint64_t next = current == 0 || current == kBrokenCount ? kBrokenCount : current - 1;
    if (count_.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
      return;
    }
  }
}

void release_port_handle(InFlightSlot& slot) {
  slot.release();
}

AdmissionGate::Permit::~Permit() {
  if (auto gate = std::exchange(gate_, nullptr)) gate->give_back(bytes_);
}

std::optional<AdmissionGate::Permit> AdmissionGate::try_admit(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  if (counts_.count == kBrokenCount) return std::nullopt;
  if (counts_.count + 1 > max_count_) return std::nullopt;
  if (bytes > max_bytes_ || counts_.bytes > max_bytes_ - bytes) return std::nullopt;
  counts_.count += 1;
  counts_.bytes += bytes;
  return Permit(shared_from_this(), bytes);
}

AdmissionGate::Counts AdmissionGate::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void AdmissionGate::give_back(std::uint64_t bytes) noexcept {
  std::lock_guard lock(mutex_);
  if (counts_.count == kBrokenCount || counts_.count == 0 || counts_.bytes < bytes) {
    counts_ = Counts{kBrokenCount, kBrokenCount};
    return;
  }
  counts_.count -= 1;
  counts_.bytes -= bytes;
}

}  // namespace corvane_store::actor
