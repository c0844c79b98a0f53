#include "corvane_store/work_capacity.hpp"

#include <algorithm>
#include <array>

namespace corvane_store::work_capacity {

namespace {

constexpr std::array<std::string_view, 8> kWorkCapacityMessages = {
    "Work capacity exceeded",
    "Work plan capacity exceeded",
    "Work event capacity exceeded",
    "Active Work capacity exceeded",
    "Work command capacity exceeded",
    "Work execution capacity exceeded",
    "Work authoring command capacity exceeded",
    "CHECK constraint failed: work_payload_budget",
};

}  // namespace

std::string_view to_string(WorkWriteFailure failure) {
  switch (failure) {
    case WorkWriteFailure::Capacity:
      return "capacity";
    case WorkWriteFailure::Storage:
      return "storage";
  }
  return "storage";
}

WorkWriteFailure classify_work_failure(const StoreError& error) {
  const corvane_sqlite::Error* sqlite = error.sqlite();
  if (sqlite == nullptr) return WorkWriteFailure::Storage;
  const bool capacity =
      std::ranges::find(kWorkCapacityMessages, sqlite->message) != kWorkCapacityMessages.end();
  return capacity ? WorkWriteFailure::Capacity : WorkWriteFailure::Storage;
}

}  // namespace corvane_store::work_capacity
