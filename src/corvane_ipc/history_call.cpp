#include "corvane_ipc/history_call.hpp"

#include <charconv>
#include <type_traits>
#include <variant>

#include "corvane_core/navigation.hpp"
#include "corvane_core/ulid.hpp"

namespace corvane_ipc {

std::optional<std::int64_t> read_decimal_i64(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read the magnitude as unsigned so the most negative value, whose magnitude has no signed form, reads
  // too.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t kMaxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (!negative) {
    if (magnitude > kMaxPositive) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive + 1) return std::nullopt;
  if (magnitude == kMaxPositive + 1) return INT64_MIN;
  return -static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> range_seconds(HistoryRange range) {
  switch (range) {
    case HistoryRange::Hour:
      return 3'600;
    case HistoryRange::Day:
      return 86'400;
    case HistoryRange::Week:
      return 604'800;
    case HistoryRange::Everything:
      return std::nullopt;
  }
  return std::nullopt;
}

bool validate(const HistoryCall& call) {
  return std::visit(
      [](const auto& variant) {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, HistoryCall::Page>) {
          if (variant.query.size() > kMaxHistoryQueryBytes) return false;
          if (variant.limit < 1 || variant.limit > kMaxHistoryPageLimit) return false;
          if (!variant.before) return true;
          const auto before = read_decimal_i64(*variant.before);
          return before.has_value() && *before > 0;
        } else if constexpr (std::is_same_v<T, HistoryCall::Forget>) {
          if (variant.urls.empty() || variant.urls.size() > kMaxForgetUrls) return false;
          for (const auto& url : variant.urls) {
            if (!corvane_core::navigation::is_allowed_str(url)) return false;
          }
          return true;
        } else if constexpr (std::is_same_v<T, HistoryCall::ClearSince>) {
          return variant.since > 0;
        } else if constexpr (std::is_same_v<T, HistoryCall::ReopenClosed>) {
          return corvane_core::Ulid::parse_canonical(variant.id).has_value();
        } else {
          // Clear (every range that reads is valid) and ClosedTabs.
          return true;
        }
      },
      call.value);
}

}  // namespace corvane_ipc
