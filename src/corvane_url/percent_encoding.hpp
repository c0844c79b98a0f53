#pragma once
// Percent-encoding and -decoding of URL components. Every set holds the bytes from 0x80 up (the parts of
// multi-byte UTF-8 sequences) and some ASCII bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane_url {

class PercentEncodeSet {
 public:
  constexpr bool contains(unsigned char byte) const { return table_[byte]; }
  // This set plus every byte of `bytes`.
  constexpr PercentEncodeSet with(std::string_view bytes) const {
    PercentEncodeSet out = *this;
    for (char c : bytes) out.table_[static_cast<unsigned char>(c)] = true;
    return out;
  }
  // The C0 controls (0x00 to 0x1F) and everything above U+007E.
  static constexpr PercentEncodeSet c0_control() {
    PercentEncodeSet s;
    for (int b = 0; b < 256; ++b) s.table_[static_cast<std::size_t>(b)] = b < 0x20 || b > 0x7E;
    return s;
  }

 private:
  std::array<bool, 256> table_{};  // a lookup per byte: the encoders' inner loop
};

namespace encode_sets {
inline constexpr PercentEncodeSet kC0Control = PercentEncodeSet::c0_control();
inline constexpr PercentEncodeSet kFragment = kC0Control.with(" \"<>`");
inline constexpr PercentEncodeSet kQuery = kC0Control.with(" \"#<>");
inline constexpr PercentEncodeSet kSpecialQuery = kQuery.with("'");
inline constexpr PercentEncodeSet kPath = kQuery.with("?^`{}");
inline constexpr PercentEncodeSet kUserinfo = kPath.with("/:;=@[\\]|");
inline constexpr PercentEncodeSet kComponent = kUserinfo.with("$%&+,");
inline constexpr PercentEncodeSet kFormUrlencoded = kComponent.with("!'()~");
}  // namespace encode_sets

// Appends `bytes` to `out`, each byte in `set` written as "%" and two upper-case hexadecimal digits.
void percent_encode_append(std::string& out, std::string_view bytes, const PercentEncodeSet& set);
// Whether percent_encode_append would change anything.
bool needs_percent_encoding(std::string_view bytes, const PercentEncodeSet& set);
// Appends "%XX" for one byte.
void append_percent_byte(std::string& out, unsigned char byte);

// Replaces every "%" followed by two hexadecimal digits by the byte they name; other bytes are kept.
std::string percent_decode(std::string_view text);

constexpr bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

}  // namespace corvane_url
