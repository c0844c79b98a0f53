#pragma once
// The history call of the front end (declared in history_call.records) and the check every call passes
// before it is carried out: the command wrapper runs it before the call reaches the app actor, and the shell
// and the store reader run it again.

#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane_ipc/history_call.records.hpp"

namespace corvane_ipc {

// The longest query of a page call, the most visits one page asks for, the most addresses one forget names.
inline constexpr std::size_t kMaxHistoryQueryBytes = 512;
inline constexpr std::uint16_t kMaxHistoryPageLimit = 200;
inline constexpr std::size_t kMaxForgetUrls = 100;

// Whether the call may be carried out: a page's query of at most 512 bytes, a limit of 1 to 200 and a
// "before" cursor, when given, that reads as a decimal number above zero; 1 to 100 addresses to forget, each
// one the navigation rules allow; a positive start to clear from; the canonical text of the closed tab to
// reopen. A range needs no check.
bool validate(const HistoryCall& call);

// A decimal text read as a signed 64-bit number: an optional leading "+" or "-", then one or more ASCII
// digits and nothing else; none when it does not read or does not fit.
std::optional<std::int64_t> read_decimal_i64(std::string_view text);

// How far back the range reaches, in seconds; none for "everything".
std::optional<std::int64_t> range_seconds(HistoryRange range);

}  // namespace corvane_ipc
