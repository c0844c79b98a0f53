#include "corvane_json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace corvane_json {

namespace {

// For each byte: 0 written raw, otherwise the letter of its short escape, or 'u' for \u00xx.
constexpr std::array<char, 256> kEscapeTable = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

// Where the first byte of text that needs an escape is, or its end.
const char* find_escape(const char* p, const char* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  // Eight bytes at a time while none needs an escape.
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t stop =
        ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w);
    if ((stop & kHigh) != 0) break;
    p += 8;
  }
  while (p != end && kEscapeTable[static_cast<unsigned char>(*p)] == 0) ++p;
  return p;
}

}  // namespace

std::size_t format_real(double value, char* buffer) {
  char* out = buffer;
  if (std::signbit(value)) {
    *out++ = '-';
    value = -value;
  }
  if (value == 0) {
    std::memcpy(out, "0.0", 3);
    return static_cast<std::size_t>(out - buffer) + 3;
  }
  // Shortest digits in scientific form: d[.ddd]e±XX.
  char sci[40];
  const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  char digits[24];
  int length = 0;
  const char* p = sci;
  while (*p != 'e') {
    if (*p != '.') digits[length++] = *p;
    ++p;
  }
  ++p;  // 'e'
  int exponent = 0;
  std::from_chars(*p == '+' ? p + 1 : p, result.ptr, exponent);
  const int kk = exponent + 1;  // 10^(kk-1) <= value < 10^kk
  const int k = kk - length;
  auto put = [&](const char* from, int count) {
    std::memcpy(out, from, static_cast<std::size_t>(count));
    out += count;
  };
  if (k >= 0 && kk <= 16) {
    put(digits, length);
    for (int i = 0; i < k; ++i) *out++ = '0';
    put(".0", 2);
  } else if (kk > 0 && kk <= 16) {
    put(digits, kk);
    *out++ = '.';
    put(digits + kk, length - kk);
  } else if (kk > -5 && kk <= 0) {
    put("0.", 2);
    for (int i = 0; i < -kk; ++i) *out++ = '0';
    put(digits, length);
  } else {
    *out++ = digits[0];
    if (length > 1) {
      *out++ = '.';
      put(digits + 1, length - 1);
    }
    *out++ = 'e';
    out = std::to_chars(out, out + 8, kk - 1).ptr;
  }
  return static_cast<std::size_t>(out - buffer);
}

void Writer::u64(std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void Writer::i64(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  put(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

void Writer::f64(double value) {
  if (!std::isfinite(value)) {
    null();
    return;
  }
  char buffer[40];
  put(std::string_view(buffer, format_real(value, buffer)));
}

void Writer::string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* run = text.data();
  const char* const end = run + text.size();
  const char* p = find_escape(run, end);
  if (p == end) {  // the common case: the text between its quotes as it stands
    append(text.size() + 2, [text](char* at) {
      at[0] = '"';
      __builtin_memcpy(at + 1, text.data(), text.size());
      at[text.size() + 1] = '"';
    });
    return;
  }
  put('"');
  for (;;) {
    put(std::string_view(run, static_cast<std::size_t>(p - run)));
    if (p == end) break;
    const char escape = kEscapeTable[static_cast<unsigned char>(*p)];
    if (escape == 'u') {
      const auto c = static_cast<unsigned char>(*p);
      const char seq[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      put(std::string_view(seq, 6));
    } else {
      const char seq[2] = {'\\', escape};
      put(std::string_view(seq, 2));
    }
    run = ++p;
    p = find_escape(p, end);
  }
  put('"');
}

}  // namespace corvane_json
