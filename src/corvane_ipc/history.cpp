#include "corvane_ipc/history.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "corvane_core/navigation.hpp"
#include "corvane_core/ulid.hpp"

namespace corvane_ipc {
namespace {

// A signed 64-bit decimal: an optional leading "+" or "-", then one or more ASCII digits and nothing else.
std::optional<std::int64_t> read_decimal_i64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct HistoryValidator {
  bool operator()(const HistoryCall::Page& page) const {
    if (page.query.size() > kMaxHistoryQueryBytes) return false;
    if (page.limit < 1 || page.limit > kMaxHistoryPageLimit) return false;
    if (!page.before) return true;
    const std::optional<std::int64_t> before = read_decimal_i64(*page.before);
    return before && *before > 0;
  }
  bool operator()(const HistoryCall::Forget& forget) const {
    if (forget.urls.empty() || forget.urls.size() > kMaxForgottenUrls) return false;
    for (const auto& url : forget.urls) {
      if (!corvane_core::navigation::is_allowed_str(url)) return false;
    }
    return true;
  }
  bool operator()(const HistoryCall::Clear&) const { return true; }
  bool operator()(const HistoryCall::ClearSince& clear) const { return clear.since > 0; }
  bool operator()(const HistoryCall::ClosedTabs&) const { return true; }
  bool operator()(const HistoryCall::ReopenClosed& reopen) const {
    return corvane_core::Ulid::parse_canonical(reopen.id).has_value();
  }
};

}  // namespace

bool validate(const HistoryCall& call) {
  return std::visit(HistoryValidator{}, call.value);
}

}  // namespace corvane_ipc
