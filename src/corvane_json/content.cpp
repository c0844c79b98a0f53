#include "corvane_json/content.hpp"

#include "corvane_base/error.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json {

Unexpected Content::unexpected() const {
  switch (kind) {
    case Kind::Null:
      return Unexpected::of(Unexpected::Kind::Null);
    case Kind::Boolean:
      return Unexpected::of_bool(boolean);
    case Kind::Number:
      return number.unexpected();
    case Kind::String:
      return Unexpected::of_string(str());
    case Kind::Array:
      return Unexpected::of(Unexpected::Kind::Sequence);
    case Kind::Object:
      return Unexpected::of(Unexpected::Kind::Map);
  }
  return Unexpected::of(Unexpected::Kind::Null);
}

Content Content::of_string(std::string_view text, bool escaped) {
  Content c;
  c.kind = Kind::String;
  c.escaped = escaped;
  if (escaped) {
    c.owns_text = true;
    c.owned.assign(text);
  } else {
    c.view = text;
  }
  return c;
}

Content Content::of_owned_string(std::string text, bool escaped) {
  Content c;
  c.kind = Kind::String;
  c.escaped = escaped;
  c.owns_text = true;
  c.owned = std::move(text);
  return c;
}

Result<Content> read_content(TextReader& r) {
  Content c;
  const int next = r.peek_ws();
  switch (next) {
    case -1:
      return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
    case 'n':
      r.eat();
      TRY(r.literal("ull"));
      return c;
    case 't':
    case 'f':
      r.eat();
      TRY(r.literal(next == 't' ? "rue" : "alse"));
      c.kind = Content::Kind::Boolean;
      c.boolean = next == 't';
      return c;
    case '-':
      r.eat();
      c.kind = Content::Kind::Number;
      c.number = TRY(r.number(false));
      return c;
    case '"': {
      r.eat();
      const StringRef s = TRY(r.string());
      return Content::of_string(s.text, s.escaped);
    }
    case '[': {
      TRY(r.enter());
      r.eat();
      c.kind = Content::Kind::Array;
      bool first = true;
      while (TRY(r.next_element(first))) c.items.push_back(TRY(read_content(r)));
      r.leave();
      TRY(r.end_array());
      return c;
    }
    case '{': {
      TRY(r.enter());
      r.eat();
      c.kind = Content::Kind::Object;
      bool first = true;
      while (TRY(r.next_key(first))) {
        const StringRef key = TRY(r.string());
        ContentMember m{Content::of_string(key.text, key.escaped), {}};
        TRY(r.colon());
        m.value = TRY(read_content(r));
        c.members.push_back(std::move(m));
      }
      r.leave();
      TRY(r.end_object());
      return c;
    }
    default:
      if (next >= '0' && next <= '9') {
        c.kind = Content::Kind::Number;
        c.number = TRY(r.number(true));
        return c;
      }
      return std::unexpected(r.peek_error(SyntaxCode::ExpectedSomeValue));
  }
}

Content content_of(const Value& v, bool strings_escaped) {
  Content c;
  switch (v.kind()) {
    case Value::Kind::Null:
      break;
    case Value::Kind::Boolean:
      c.kind = Content::Kind::Boolean;
      c.boolean = v.as_bool();
      break;
    case Value::Kind::Number:
      c.kind = Content::Kind::Number;
      c.number = v.number();
      break;
    case Value::Kind::String:
      return Content::of_owned_string(v.string(), strings_escaped);
    case Value::Kind::Array:
      c.kind = Content::Kind::Array;
      c.items.reserve(v.array().size());
      for (const Value& item : v.array()) c.items.push_back(content_of(item, strings_escaped));
      break;
    case Value::Kind::Object:
      c.kind = Content::Kind::Object;
      c.members.reserve(v.object().size());
      for (const ValueMember& m : v.object()) {
        c.members.push_back(
            {Content::of_owned_string(m.key, strings_escaped), content_of(m.value, strings_escaped)});
      }
      break;
  }
  return c;
}

Value value_of(const Content& c) {
  switch (c.kind) {
    case Content::Kind::Null:
      return Value();
    case Content::Kind::Boolean:
      return Value::of_bool(c.boolean);
    case Content::Kind::Number:
      return Value::of_number(c.number);
    case Content::Kind::String:
      return Value::of_string(std::string(c.str()));
    case Content::Kind::Array: {
      Value::Array items;
      items.reserve(c.items.size());
      for (const Content& item : c.items) items.push_back(value_of(item));
      return Value::of_array(std::move(items));
    }
    case Content::Kind::Object: {
      Value::Object members;
      members.reserve(c.members.size());
      for (const ContentMember& m : c.members)
        members.push_back({std::string(m.key.str()), value_of(m.value)});
      return Value::of_object(std::move(members));
    }
  }
  return Value();
}

}  // namespace corvane_json
