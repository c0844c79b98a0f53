#pragma once
// The buffered tree a record is read from after its object was read whole (the variants of tagged unions,
// records with a flattened member and what nests in them). Unlike Value it keeps what the text said: the
// members in their order, repeated keys, the kind of each number and, for each string, whether the text
// spelled it with an escape. Unescaped strings are views of the input text, so a Content tree built by a
// reader lives no longer than the text it was read from.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_json/error.hpp"
#include "corvane_json/text_reader.hpp"

namespace corvane_json {

class Value;
struct ContentMember;

struct Content {
  enum class Kind : std::uint8_t { Null, Boolean, Number, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  bool escaped = false;    // a string the text spelled with an escape
  bool owns_text = false;  // the string's bytes are in `owned`, else `view` points at them
  Number number;
  std::string_view view;
  std::string owned;
  std::vector<Content> items;
  std::vector<ContentMember> members;

  std::string_view str() const { return owns_text ? std::string_view(owned) : view; }
  Unexpected unexpected() const;

  static Content of_string(std::string_view text, bool escaped);  // copies the text when escaped
  static Content of_owned_string(std::string text, bool escaped);
};

struct ContentMember {
  Content key;  // always a string
  Content value;
};

// One value from the reader (nesting counted against the reader's limit).
Result<Content> read_content(TextReader& reader);

// The buffered form of a general value. strings_escaped gives every string the escaped mark, as a tree that
// owns its strings cannot lend them out.
Content content_of(const Value& value, bool strings_escaped);
// The general value of a buffered tree (members sorted, the last of repeated keys kept).
Value value_of(const Content& content);

}  // namespace corvane_json
