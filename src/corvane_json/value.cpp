#include "corvane_json/value.hpp"

#include <algorithm>

#include "corvane_base/error.hpp"

namespace corvane_json {

Value Value::of_bool(bool value) {
  Value v;
  v.kind_ = Kind::Boolean;
  v.boolean_ = value;
  return v;
}

Value Value::of_number(Number value) {
  Value v;
  v.kind_ = Kind::Number;
  v.number_ = value;
  return v;
}

Value Value::of_string(std::string value) {
  Value v;
  v.kind_ = Kind::String;
  v.payload_ = std::move(value);
  return v;
}

Value Value::of_array(Array items) {
  Value v;
  v.kind_ = Kind::Array;
  v.payload_ = std::move(items);
  return v;
}

Value Value::of_object(Object members) {
  Value v;
  v.kind_ = Kind::Object;
  const auto strictly_less = [](const ValueMember& a, const ValueMember& b) { return a.key < b.key; };
  if (std::adjacent_find(members.begin(), members.end(), [&](const ValueMember& a, const ValueMember& b) {
        return !strictly_less(a, b);
      }) == members.end()) {
    v.payload_ = std::move(members);
    return v;
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const ValueMember& a, const ValueMember& b) { return a.key < b.key; });
  // Of a run of equal keys, keep the last.
  std::size_t out = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
  v.payload_ = std::move(members);
  return v;
}

const std::string& Value::string() const {
  static const std::string empty;
  const auto* s = std::get_if<std::string>(&payload_);
  return s != nullptr ? *s : empty;
}

const Value::Array& Value::array() const {
  static const Array empty;
  const auto* a = std::get_if<Array>(&payload_);
  return a != nullptr ? *a : empty;
}

const Value::Object& Value::object() const {
  static const Object empty;
  const auto* o = std::get_if<Object>(&payload_);
  return o != nullptr ? *o : empty;
}

const Value* Value::find(std::string_view key) const {
  const Object& members = object();
  const auto it = std::lower_bound(members.begin(), members.end(), key,
                                   [](const ValueMember& m, std::string_view k) { return m.key < k; });
  if (it == members.end() || it->key != key) return nullptr;
  return &it->value;
}

Unexpected Value::unexpected() const {
  switch (kind_) {
    case Kind::Null:
      return Unexpected::of(Unexpected::Kind::Null);
    case Kind::Boolean:
      return Unexpected::of_bool(boolean_);
    case Kind::Number:
      return number_.unexpected();
    case Kind::String:
      return Unexpected::of_string(string());
    case Kind::Array:
      return Unexpected::of(Unexpected::Kind::Sequence);
    case Kind::Object:
      return Unexpected::of(Unexpected::Kind::Map);
  }
  return Unexpected::of(Unexpected::Kind::Null);
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Value::Kind::Null:
      return true;
    case Value::Kind::Boolean:
      return a.boolean_ == b.boolean_;
    case Value::Kind::Number:
      return a.number_ == b.number_;
    case Value::Kind::String:
    case Value::Kind::Array:
    case Value::Kind::Object:
      return a.payload_ == b.payload_;
  }
  return false;
}

Result<Value> read_value(TextReader& r) {
  const int c = r.peek_ws();
  switch (c) {
    case -1:
      return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
    case 'n':
      r.eat();
      TRY(r.literal("ull"));
      return Value();
    case 't':
      r.eat();
      TRY(r.literal("rue"));
      return Value::of_bool(true);
    case 'f':
      r.eat();
      TRY(r.literal("alse"));
      return Value::of_bool(false);
    case '-':
      r.eat();
      return Value::of_number(TRY(r.number(false)));
    case '"': {
      r.eat();
      const StringRef s = TRY(r.string());
      return Value::of_string(std::string(s.text));
    }
    case '[': {
      TRY(r.enter());
      r.eat();
      Value::Array items;
      bool first = true;
      while (TRY(r.next_element(first))) items.push_back(TRY(read_value(r)));
      r.leave();
      TRY(r.end_array());
      return Value::of_array(std::move(items));
    }
    case '{': {
      TRY(r.enter());
      r.eat();
      Value::Object members;
      bool first = true;
      while (TRY(r.next_key(first))) {
        std::string key(TRY(r.string()).text);
        TRY(r.colon());
        Value item = TRY(read_value(r));
        members.push_back(ValueMember{std::move(key), std::move(item)});
      }
      r.leave();
      TRY(r.end_object());
      return Value::of_object(std::move(members));
    }
    default:
      if (c >= '0' && c <= '9') return Value::of_number(TRY(r.number(true)));
      return std::unexpected(r.peek_error(SyntaxCode::ExpectedSomeValue));
  }
}

Result<Value> parse_value(std::string_view text, std::uint32_t depth_limit) {
  TextReader reader(text, depth_limit);
  Value value = TRY(read_value(reader));
  TRY(reader.finish());
  return value;
}

void write_value(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null:
      w.null();
      return;
    case Value::Kind::Boolean:
      w.boolean(v.as_bool());
      return;
    case Value::Kind::Number:
      switch (v.number().kind) {
        case Number::Kind::U64:
          w.u64(v.number().u);
          return;
        case Number::Kind::I64:
          w.i64(v.number().i);
          return;
        case Number::Kind::F64:
          w.f64(v.number().f);
          return;
      }
      return;
    case Value::Kind::String:
      w.string(v.string());
      return;
    case Value::Kind::Array: {
      w.begin_array();
      bool first = true;
      for (const Value& item : v.array()) {
        if (!first) w.comma();
        first = false;
        write_value(w, item);
      }
      w.end_array();
      return;
    }
    case Value::Kind::Object: {
      w.begin_object();
      bool first = true;
      for (const ValueMember& m : v.object()) {
        w.key(m.key, first);
        first = false;
        write_value(w, m.value);
      }
      w.end_object();
      return;
    }
  }
}

std::string to_json(const Value& value) {
  std::string out;
  Writer w(out);
  write_value(w, value);
  return out;
}

}  // namespace corvane_json
