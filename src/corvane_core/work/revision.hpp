#pragma once
// The small values every work record shares: the ordered revision, and (from the schema revision.records,
// with their JSON codecs) the lifecycle of a work, the author of a change and the review level an output asks
// for.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/work/fault.hpp"
#include "corvane_core/work/revision.records.hpp"

namespace corvane_core::work {

// SQLite- and JavaScript-safe ordered revision. It travels as a string of decimal digits, never as a JSON
// number, so the front end's number type cannot round a large revision. Revisions stay within the signed
// 64-bit range because the store keeps them in SQLite integer columns.
class WorkRevision {
 public:
  static constexpr std::uint64_t kMax = 9'223'372'036'854'775'807ULL;  // 2^63 - 1
  static constexpr std::string_view kInvalidMessage = "invalid Work revision";

  constexpr WorkRevision() noexcept = default;
  constexpr explicit WorkRevision(std::uint64_t value) noexcept : value_(value) {}

  constexpr std::uint64_t value() const noexcept { return value_; }

  // One higher; Capacity when that would pass kMax.
  constexpr corvane_base::Result<WorkRevision, WorkFault> next() const noexcept {
    if (value_ >= kMax) return std::unexpected(WorkFault::Capacity);
    return WorkRevision(value_ + 1);
  }

  // Decimal digits, no sign, no leading zeros.
  std::string to_string() const;

  // The reader's rule: only the canonical decimal spelling of 1 to kMax. "+5", "05", " 1", "0" and
  // "9223372036854775808" are refused.
  static std::optional<WorkRevision> parse(std::string_view text) noexcept;

  friend constexpr bool operator==(const WorkRevision&, const WorkRevision&) = default;
  friend constexpr std::strong_ordering operator<=>(const WorkRevision&, const WorkRevision&) = default;

 private:
  std::uint64_t value_ = 0;
};

}  // namespace corvane_core::work
