#include "corvane_core/work/revision.hpp"

#include <array>
#include <charconv>
#include <cstddef>

namespace corvane_core::work {

namespace {

constexpr std::size_t kMaxU64Digits = 20;

// Writes the decimal digits of `value` into `buffer` and returns them.
std::string_view write_decimal(std::uint64_t value, std::array<char, kMaxU64Digits>& buffer) noexcept {
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

}  // namespace

std::string WorkRevision::to_string() const {
  std::array<char, kMaxU64Digits> buffer{};
  return std::string(write_decimal(value_, buffer));
}

std::optional<WorkRevision> WorkRevision::parse(std::string_view text) noexcept {
  // 1. Empty, or a lone sign.
  if (text.empty() || text == "+" || text == "-") return std::nullopt;
  // 2. One leading "+" is dropped, then the rest must be decimal digits fitting in 64 unsigned bits.
  std::string_view digits = text;
  if (digits.front() == '+') digits.remove_prefix(1);
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  // 3. As a signed 64-bit number the value must be at least 1: zero and 2^63 and above are refused.
  if (value == 0 || value > kMax) return std::nullopt;
  // 4. Only the canonical spelling: written back, it must be the whole input ("+5" and "05" are refused).
  std::array<char, kMaxU64Digits> buffer{};
  if (write_decimal(value, buffer) != text) return std::nullopt;
  return WorkRevision(value);
}

}  // namespace corvane_core::work
