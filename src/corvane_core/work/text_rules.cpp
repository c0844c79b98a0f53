#include "corvane_core/work/text_rules.hpp"

#include <limits>

#include "corvane_base/error.hpp"
#include "corvane_base/text.hpp"

namespace corvane_core::work {

namespace {

constexpr std::size_t kMaxKeyBytes = 32;
constexpr std::size_t kMaxBytesPerChar = 4;

constexpr bool is_ascii_letter(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

}  // namespace

corvane_base::Result<void, WorkFault> validate_text(std::string_view text, std::size_t max_bytes) {
  namespace text_ns = corvane_base::text;
  if (text.size() > max_bytes) return std::unexpected(WorkFault::Invalid);
  if (text_ns::trim_white_space(text).empty()) return std::unexpected(WorkFault::Invalid);
  if (text_ns::has_control(text, /*allow_tab_and_line_feed=*/true))
    return std::unexpected(WorkFault::Invalid);
  return {};
}

corvane_base::Result<void, WorkFault> charge_text(TextBudget& budget, std::string_view text) {
  TRY(validate_text(text, kTextBudgetBytes));
  // Saturating, so a budget that has passed the limit stays past it.
  if (__builtin_add_overflow(budget.used, text.size(), &budget.used))
    budget.used = std::numeric_limits<std::size_t>::max();
  if (budget.used > kTextBudgetBytes) return std::unexpected(WorkFault::Capacity);
  return {};
}

corvane_base::Result<void, WorkFault> validate_line(TextBudget& budget, std::string_view text,
                                                    std::size_t max_chars) {
  std::size_t max_bytes = 0;
  if (__builtin_mul_overflow(max_chars, kMaxBytesPerChar, &max_bytes))
    max_bytes = std::numeric_limits<std::size_t>::max();
  TRY(validate_text(text, max_bytes));
  if (corvane_base::text::char_count(text) > max_chars) return std::unexpected(WorkFault::Invalid);
  if (text.find('\n') != std::string_view::npos) return std::unexpected(WorkFault::Invalid);
  return charge_text(budget, text);
}

bool valid_key(std::string_view text) noexcept {
  if (text.empty() || text.size() > kMaxKeyBytes || !is_ascii_letter(text.front())) return false;
  for (const char c : text) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '_') return false;
  }
  return true;
}

}  // namespace corvane_core::work
