#include "corvane_url/percent_encoding.hpp"

namespace corvane_url {

void append_percent_byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char triple[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
  out.append(triple, 3);
}

void percent_encode_append(std::string& out, std::string_view bytes, const PercentEncodeSet& set) {
  // Copy runs that need no encoding in one go: most components have none at all.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (!set.contains(b)) continue;
    out.append(bytes.data() + run, i - run);
    append_percent_byte(out, b);
    run = i + 1;
  }
  out.append(bytes.data() + run, bytes.size() - run);
}

bool needs_percent_encoding(std::string_view bytes, const PercentEncodeSet& set) {
  for (char c : bytes) {
    if (set.contains(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace corvane_url
