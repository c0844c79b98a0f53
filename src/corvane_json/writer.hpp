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

  void null() { out_.append("null", 4); }
  void boolean(bool value) {
    if (value) {
      out_.append("true", 4);
    } else {
      out_.append("false", 5);
    }
  }
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);
  void string(std::string_view text);

  void begin_object() { out_.push_back('{'); }
  void end_object() { out_.push_back('}'); }
  void begin_array() { out_.push_back('['); }
  void end_array() { out_.push_back(']'); }
  void comma() { out_.push_back(','); }
  void colon() { out_.push_back(':'); }
  // A key and its colon; a comma first unless first is true.
  void key(std::string_view name, bool first) {
    if (!first) out_.push_back(',');
    string(name);
    out_.push_back(':');
  }
  // Text that is already JSON.
  void raw(std::string_view text) { out_.append(text); }

  std::string& out() { return out_; }

 private:
  std::string& out_;
};

}  // namespace corvane_json
