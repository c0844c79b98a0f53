#pragma once
// IPv4 addresses as the URL host parser reads them: one to four parts, each decimal, octal ("0" prefix) or
// hexadecimal ("0x" prefix), the last part filling the remaining bytes ("0x7f.1" is 127.0.0.1).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_url::ipv4 {

// The address, or none when the text is not an IPv4 address in any of the number forms.
std::optional<std::uint32_t> parse(std::string_view text);

// Whether a domain's last label (ignoring one trailing ".") is a number, which makes the host parser read
// the whole domain as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Appends the dotted-decimal form.
void serialize(std::uint32_t address, std::string& out);

// Strict form: exactly four decimal numbers from 0 to 255 joined by ".", without leading zeros.
std::optional<std::uint32_t> parse_dotted_decimal(std::string_view text);

}  // namespace corvane_url::ipv4
