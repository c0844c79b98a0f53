// Fuzz target: arbitrary bytes read as the tagged union Shape of the test zoo, alone and inside a record
// (W<Shape>), from the text, from the buffered tree of the text, and, when the text parses, from its value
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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_json/content.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/test_zoo.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json::tagged_union_fuzz {

using zoo::Circle;
using zoo::Rect;
using zoo::Shape;
using zoo::ShapeUnit;
using zoo::W;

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
bool same(const W<Shape>& a, const W<Shape>& b) {
  return same(a.v, b.v);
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
  run_for<W<Shape>>(text, value);
}

}  // namespace corvane_json::tagged_union_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane_json::tagged_union_fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
