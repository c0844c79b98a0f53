#pragma once
// The general JSON value: null, bool, number (u64 / i64 / f64), string, array, object. An object keeps its
// keys in byte order, one entry per key; where the text repeats a key, the last occurrence wins.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_json/error.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/writer.hpp"

namespace corvane_json {

struct ValueMember;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };
  using Array = std::vector<Value>;
  using Object = std::vector<ValueMember>;  // sorted by key, keys unique

  Value() = default;
  static Value of_bool(bool value);
  static Value of_number(Number value);
  static Value of_string(std::string value);
  static Value of_array(Array items);
  // Sorts the members by key; of equal keys the last one stays.
  static Value of_object(Object members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool as_bool() const { return boolean_; }
  const Number& number() const { return number_; }
  // The string, items or members; empty for a value of another kind.
  const std::string& string() const;
  const Array& array() const;
  const Object& object() const;
  // The member of an object with this key, or nullptr.
  const Value* find(std::string_view key) const;

  Unexpected unexpected() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  Kind kind_ = Kind::Null;
  bool boolean_ = false;
  Number number_;
  std::variant<std::monostate, std::string, Array, Object> payload_;
};

struct ValueMember {
  std::string key;
  Value value;
  friend bool operator==(const ValueMember&, const ValueMember&) = default;
};

// One value from the reader (nesting counted against the reader's limit).
Result<Value> read_value(TextReader& reader);
// A whole text holding one value, whitespace around it allowed.
Result<Value> parse_value(std::string_view text, std::uint32_t depth_limit = kDefaultDepthLimit);

void write_value(Writer& writer, const Value& value);
std::string to_json(const Value& value);

}  // namespace corvane_json
