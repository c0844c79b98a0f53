#pragma once
// The four rules with which every validator of the work data model checks a text it is given. Pure: they
// neither trim nor change the text, they only accept or refuse it. Lengths are UTF-8 bytes unless a name says
// chars (Unicode scalar values).

#include <cstddef>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/work/fault.hpp"

namespace corvane_core::work {

// All texts of one record together may hold at most this many bytes; one text too.
inline constexpr std::size_t kTextBudgetBytes = 32'768;

// The running byte count of the texts of one record, shared by every charge_text / validate_line call made
// while that record is checked.
struct TextBudget {
  std::size_t used = 0;
};

// Invalid when the text is longer than `max_bytes` (counted before any trimming), empty or only white space,
// or holds a control character other than tab and line feed (carriage return is refused).
corvane_base::Result<void, WorkFault> validate_text(std::string_view text, std::size_t max_bytes);

// validate_text with kTextBudgetBytes, then adds the text's bytes to `budget`; Capacity once the budget
// passes kTextBudgetBytes.
corvane_base::Result<void, WorkFault> charge_text(TextBudget& budget, std::string_view text);

// A one-line text: validate_text with 4 bytes per allowed character, at most `max_chars` characters and no
// line feed (else Invalid), then charge_text.
corvane_base::Result<void, WorkFault> validate_line(TextBudget& budget, std::string_view text,
                                                    std::size_t max_chars);

// A key: 1 to 32 bytes, an ASCII letter first, then ASCII letters, digits and underscores (no hyphen).
bool valid_key(std::string_view text) noexcept;

}  // namespace corvane_core::work
