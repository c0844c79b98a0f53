#pragma once
// IPv6 addresses: the textual form with "::" compression and a trailing dotted IPv4 part, and the canonical
// serialisation (lower-case hexadecimal, the first longest run of two or more zero pieces compressed).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane_url::ipv6 {

using Address = std::array<std::uint16_t, 8>;

// The address written without brackets, or none.
std::optional<Address> parse(std::string_view text);

// Appends the canonical text, without brackets.
void serialize(const Address& address, std::string& out);

}  // namespace corvane_url::ipv6
