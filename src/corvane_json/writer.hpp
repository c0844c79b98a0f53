#pragma once
// The compact JSON writer: appends to one std::string, no blanks, keys in the order the caller gives them.
// Strings escape only the quote, the backslash and U+0000-U+001F (\b \t \n \f \r by name, the rest as
// \u00xx in lower case); everything else, the solidus and non-ASCII included, is written raw. Integers are
// plain decimal; reals are the shortest text that reads back to the same double, laid out like ryu's
// formatting (1.0, 0.1, 1e-7, 1e21, 1.5e300); a real that is not finite is written as null.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane_json {

// Writes the shortest round-trip text of a finite double into buffer (at least 32 bytes); returns its size.
std::size_t format_real(double value, char* buffer);

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  void null() { put("null"); }
  void boolean(bool value) { put(value ? std::string_view("true") : std::string_view("false")); }
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);
  void string(std::string_view text);

  void begin_object() { put('{'); }
  void end_object() { put('}'); }
  void begin_array() { put('['); }
  void end_array() { put(']'); }
  void comma() { put(','); }
  void colon() { put(':'); }
  // A key and its colon; a comma first unless first is true.
  void key(std::string_view name, bool first) {
    if (!first) put(',');
    string(name);
    put(':');
  }
  // Text that is already JSON.
  void raw(std::string_view text) { put(text); }

 private:
  // Appends `size` bytes that fill(at) writes. g++ 12 does not inline std::string's own appends (push_back
  // above all), which cost the writer a third of its time; resize_and_overwrite is inlined. Its callback
  // ignores the size it is given: when libstdc++ 12 grows the string there, it passes the grown capacity
  // instead of the size asked for.
  template <class Fill>
  void append(std::size_t size, Fill&& fill) {
    const std::size_t old = out_.size();
    out_.resize_and_overwrite(old + size, [&](char* data, std::size_t) {
      fill(data + old);
      return old + size;
    });
  }
  void put(char c) {
    append(1, [c](char* at) { *at = c; });
  }
  void put(std::string_view text) {
    append(text.size(), [text](char* at) { __builtin_memcpy(at, text.data(), text.size()); });
  }

  std::string& out_;
};

}  // namespace corvane_json
