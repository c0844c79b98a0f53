#pragma once
// application/x-www-form-urlencoded: the name-value lists of HTML forms and URL queries.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane_url::form_urlencoded {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" (empty pieces skipped), then at the first "="; "+" means a space and escapes are decoded.
// Bytes that do not form UTF-8 after decoding become U+FFFD.
Pairs parse(std::string_view input);

// Appends one name or value: ASCII letters, digits, "*", "-", "." and "_" stay, a space becomes "+", every
// other byte "%XX".
void append_encoded(std::string& out, std::string_view text);

// Appends "name=value", preceded by "&" when `out` is not empty.
void append_pair(std::string& out, std::string_view name, std::string_view value);

std::string serialize(const Pairs& pairs);

}  // namespace corvane_url::form_urlencoded
