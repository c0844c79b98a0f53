// Fuzz target: arbitrary bytes read as the tagged union Shape of the test zoo, alone and inside a record
// (WShape), from the text, from the buffered tree of the text, and, when the text parses, from its value
// tree and from the buffered form of that value.
//
// What must hold:
// - Every successful read writes a text that reads back to the same record from all three sources.
// - A union read from text streams when its tag comes first and is buffered otherwise (or when streaming
//   fails); either way, what reads from the text also reads from the text's buffered tree, to the same
//   record, whenever the whole text is valid JSON. (Text reading skips an unknown key's value without
//   checking its strings' UTF-8 or its numbers' range, as the reference reader does; buffering parses it.
//   And the converse does not hold: only a buffered tree selects a variant by an integer tag.)
// - Where the value tree and a buffered tree both read, they read the same record. (Each may refuse what
//   the other takes: the value tree has dropped repeated keys, the buffered tree takes integer tags.)
// - Read from text, every failure has a position (these types have no check of their own). In a text that
//   is valid JSON, a fault of a variant (a message about its members or its length) stands just after the
//   union's closing bracket, whether the union streamed or was buffered; and a failure standing there is
//   met by the text's buffered tree too, with the same message and no position.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_json/content.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/test_zoo.records.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json::tagged_union_fuzz {

using test_zoo::Shape;
using test_zoo::WShape;
using Circle = Shape::Circle;
using Rect = Shape::Rect;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "tagged_union_fuzz: invariant broken: %s\n  %.*s\n", what,
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The detail is worked out only when the check fails (it may name an error that exists only then).
#define TAGGED_UNION_FUZZ_CHECK(condition, what, detail) \
  do {                                                   \
    if (!(condition)) fail(what, detail);                \
  } while (false)

// Same variant, same members; reals compared by their bits.
bool same(const Shape& a, const Shape& b) {
  if (a.value.index() != b.value.index()) return false;
  if (const auto* c = std::get_if<Circle>(&a.value)) {
    return std::bit_cast<std::uint64_t>(c->r) == std::bit_cast<std::uint64_t>(std::get<Circle>(b.value).r);
  }
  if (const auto* r = std::get_if<Rect>(&a.value)) {
    const Rect& other = std::get<Rect>(b.value);
    return r->w == other.w && r->h == other.h;
  }
  return true;
}
bool same(const WShape& a, const WShape& b) {
  return same(a.v, b.v);
}

// The offset just after the union in the text: the whole value for Shape, the first "v" member's value for
// WShape; none when the text does not hold it so.
std::optional<std::size_t> union_end(std::string_view text, const Shape*) {
  TextReader reader(text);
  if (!read_content(reader)) return std::nullopt;
  return reader.offset();
}
std::optional<std::size_t> union_end(std::string_view text, const WShape*) {
  TextReader reader(text);
  const int open = reader.peek_ws();
  if (open != '{' && open != '[') return std::nullopt;
  reader.eat();
  bool first = true;
  if (open == '[') {
    const auto more = reader.next_element(first);
    if (!more || !*more || !read_content(reader)) return std::nullopt;
    return reader.offset();
  }
  for (;;) {
    const auto more = reader.next_key(first);
    if (!more || !*more) return std::nullopt;
    const auto key = reader.string();
    if (!key) return std::nullopt;
    const bool is_v = key->text == "v";
    if (!reader.colon() || !read_content(reader)) return std::nullopt;
    if (is_v) return reader.offset();
  }
}

// Whether an error stands at the byte offset of the text (line and column as the reader counts them).
bool stands_at(const Error& error, std::string_view text, std::size_t offset) {
  std::uint64_t line = 1;
  std::uint64_t column = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return error.has_position() && error.line() == line && error.column() == column;
}

// A message about a member or the length of one of Shape's variants (the messages of the union itself and
// of WShape name the tag, "v", or the type expected as a whole).
bool variant_fault(std::string_view message) {
  for (const std::string_view field : {"r", "w", "h"}) {
    for (const std::string_view kind : {"missing field `", "duplicate field `"}) {
      if (message == std::string(kind) + std::string(field) + "`") return true;
    }
  }
  return message.ends_with(", expected f64") || message.ends_with(", expected u32") ||
         message.ends_with(" in sequence") ||
         (message.starts_with("invalid length ") &&
          message.find(", expected struct variant Shape::") != std::string_view::npos);
}

template <class T>
Result<T> from_buffered_text(std::string_view text) {
  TextReader reader(text);
  const Content content = TRY(read_content(reader));
  TRY(reader.finish());
  return from_content<T>(content);
}

// The written form of a record that was read reads back, from every source, to the same record.
template <class T>
void check_round_trip(const T& record, const char* source) {
  const std::string written = to_json(record);
  const auto from_text_again = from_text<T>(written);
  TAGGED_UNION_FUZZ_CHECK(
      from_text_again.has_value(), source,
      "written form does not read from text: " + written + ": " + from_text_again.error().display());
  TAGGED_UNION_FUZZ_CHECK(same(*from_text_again, record), source,
                          "written form reads from text to another record: " + written);
  TAGGED_UNION_FUZZ_CHECK(to_json(*from_text_again) == written, source,
                          "written form is not stable: " + written);

  const auto from_buffered_again = from_buffered_text<T>(written);
  TAGGED_UNION_FUZZ_CHECK(from_buffered_again.has_value(), source,
                          "written form does not read from its buffered tree: " + written + ": " +
                              from_buffered_again.error().display());
  TAGGED_UNION_FUZZ_CHECK(same(*from_buffered_again, record), source,
                          "written form reads from its buffered tree to another record: " + written);

  const auto value = parse_value(written);
  TAGGED_UNION_FUZZ_CHECK(value.has_value(), source, "written form does not parse: " + written);
  const auto from_value_again = from_value<T>(*value);
  TAGGED_UNION_FUZZ_CHECK(from_value_again.has_value(), source,
                          "written form does not read from its value tree: " + written + ": " +
                              from_value_again.error().display());
  TAGGED_UNION_FUZZ_CHECK(same(*from_value_again, record), source,
                          "written form reads from its value tree to another record: " + written);
}

template <class T>
void run_for(std::string_view text, const Result<Value>& value) {
  const auto text_read = from_text<T>(text);
  if (text_read) check_round_trip(*text_read, "from text");

  const auto buffered_read = from_buffered_text<T>(text);
  if (buffered_read) check_round_trip(*buffered_read, "from the text's buffered tree");
  if (text_read && value) {
    TAGGED_UNION_FUZZ_CHECK(
        buffered_read.has_value(), "from text",
        "reads from text but not from the text's buffered tree: " + buffered_read.error().display());
    TAGGED_UNION_FUZZ_CHECK(same(*text_read, *buffered_read), "from text",
                            "text and its buffered tree read to different records");
  }

  if (!text_read) {
    TAGGED_UNION_FUZZ_CHECK(text_read.error().has_position(), "from text",
                            "a failure without a position: " + text_read.error().display());
  }
  if (!text_read && value) {
    const auto end = union_end(text, static_cast<const T*>(nullptr));
    const bool after_union = end && stands_at(text_read.error(), text, *end);
    TAGGED_UNION_FUZZ_CHECK(
        after_union || !variant_fault(text_read.error().message()), "from text",
        "a fault of the variant not just after the union: " + text_read.error().display());
    if (after_union) {
      TAGGED_UNION_FUZZ_CHECK(
          !buffered_read.has_value(), "from text",
          "fails just after the union, but its buffered tree reads: " + text_read.error().display());
      TAGGED_UNION_FUZZ_CHECK(buffered_read.error().message() == text_read.error().message() &&
                                  !buffered_read.error().has_position(),
                              "from text",
                              "fails just after the union with another message than its buffered tree: " +
                                  text_read.error().display() + " / " + buffered_read.error().display());
    }
  }

  if (!value) return;
  const auto value_read = from_value<T>(*value);
  if (value_read) check_round_trip(*value_read, "from the value tree");
  if (value_read && buffered_read) {
    TAGGED_UNION_FUZZ_CHECK(same(*value_read, *buffered_read), "from the value tree",
                            "value tree and buffered tree read to different records");
  }
  for (const bool escaped : {false, true}) {
    const auto converted_read = from_content<T>(content_of(*value, escaped));
    if (!converted_read) continue;
    check_round_trip(*converted_read, "from the value's buffered form");
    if (value_read) {
      TAGGED_UNION_FUZZ_CHECK(same(*value_read, *converted_read), "from the value's buffered form",
                              "value tree and its buffered form read to different records");
    }
  }
}

void run(std::string_view text) {
  const auto value = parse_value(text);
  run_for<Shape>(text, value);
  run_for<WShape>(text, value);
}

}  // namespace corvane_json::tagged_union_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane_json::tagged_union_fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
