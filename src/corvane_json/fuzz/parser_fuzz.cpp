// Fuzz target: arbitrary bytes through the three ways a text is read without a record type (the value
// tree, the buffered tree, skipping), checking that they agree where they must and that a parsed value
// survives writing and parsing again unchanged.
//
// What must hold, given how the readers are built:
// - The value tree and the buffered tree are read by the same steps of the reader, so they succeed or fail
//   together, with the same error, and the buffered tree's general value is the parsed value.
// - Skipping checks less: it does not validate UTF-8, surrogate pairs or the range of numbers. So a value
//   that parses also skips (ending at the same offset), and a text that skips but does not parse fails
//   only for one of those reasons.
// - Writing a parsed value and parsing the text again gives an equal value, and writing that gives the
//   same text (which also holds reals to their bits: -0.0 and 0.0 are equal but write differently).
// - Nesting: with a limit of N, exactly the values nested at most N - 1 deep are read, skipped or not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/error.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json::parser_fuzz {

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "parser_fuzz: invariant broken: %s\n  %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// The detail is worked out only when the check fails (it may name an error that exists only then).
#define PARSER_FUZZ_CHECK(condition, what, detail) \
  do {                                             \
    if (!(condition)) fail(what, detail);          \
  } while (false)

// Arrays and objects on the deepest path (a scalar is 0 deep).
std::uint32_t depth_of(const Value& value) {
  std::uint32_t inner = 0;
  if (value.kind() == Value::Kind::Array) {
    for (const Value& item : value.array()) inner = std::max(inner, depth_of(item));
    return inner + 1;
  }
  if (value.kind() == Value::Kind::Object) {
    for (const ValueMember& m : value.object()) inner = std::max(inner, depth_of(m.value));
    return inner + 1;
  }
  return 0;
}

bool is_one_of(const Error& error, std::initializer_list<SyntaxCode> codes) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](SyntaxCode code) { return error.message() == to_string(code); });
}

// Reads one value with `read` and then requires the end of the text, as parse_value does.
template <class Read>
Result<std::size_t> whole_text(std::string_view text, std::uint32_t depth_limit, Read read) {
  TextReader reader(text, depth_limit);
  TRY(read(reader));
  const std::size_t end_of_value = reader.offset();
  TRY(reader.finish());
  return end_of_value;
}

void run(std::string_view text) {
  // The value tree, through its reader directly so that the end of the value is known.
  Value value;
  const auto parsed = whole_text(text, kDefaultDepthLimit, [&](TextReader& r) -> Result<void> {
    value = TRY(read_value(r));
    return {};
  });
  const auto parsed_whole = parse_value(text);
  PARSER_FUZZ_CHECK(parsed.has_value() == parsed_whole.has_value(),
                    "parse_value disagrees with read_value + finish", "");
  if (parsed)
    PARSER_FUZZ_CHECK(*parsed_whole == value, "parse_value gives another value than read_value", "");

  // The buffered tree.
  Content content;
  const auto buffered = whole_text(text, kDefaultDepthLimit, [&](TextReader& r) -> Result<void> {
    content = TRY(read_content(r));
    return {};
  });
  PARSER_FUZZ_CHECK(parsed.has_value() == buffered.has_value(),
                    "value tree and buffered tree disagree on success",
                    parsed ? buffered.error().display() : parsed.error().display());
  if (!parsed) {
    PARSER_FUZZ_CHECK(parsed.error() == buffered.error(), "value tree and buffered tree fail differently",
                      parsed.error().display() + " / " + buffered.error().display());
  } else {
    PARSER_FUZZ_CHECK(*parsed == *buffered, "value tree and buffered tree end at different offsets", "");
    PARSER_FUZZ_CHECK(value_of(content) == value, "the buffered tree's value differs from the parsed value",
                      "");
  }

  // Skipping.
  const auto skipped = whole_text(text, kDefaultDepthLimit, [](TextReader& r) { return r.skip_value(); });
  if (parsed) {
    PARSER_FUZZ_CHECK(skipped.has_value(), "a value that parses does not skip", skipped.error().display());
    PARSER_FUZZ_CHECK(*skipped == *parsed, "skipping ends at another offset than parsing", "");
  } else if (skipped) {
    PARSER_FUZZ_CHECK(
        is_one_of(parsed.error(),
                  {SyntaxCode::InvalidUnicodeCodePoint, SyntaxCode::LoneLeadingSurrogateInHexEscape,
                   SyntaxCode::UnexpectedEndOfHexEscape, SyntaxCode::NumberOutOfRange}),
        "a text skips but fails to parse for a reason skipping checks too", parsed.error().display());
  }
  if (!parsed) return;

  // Writing and reading back.
  const std::string written = to_json(value);
  const auto reparsed = parse_value(written);
  PARSER_FUZZ_CHECK(reparsed.has_value(), "the written value does not parse",
                    reparsed.error().display() + ": " + written);
  PARSER_FUZZ_CHECK(*reparsed == value, "the written value parses to another value", written);
  PARSER_FUZZ_CHECK(to_json(*reparsed) == written, "writing is not stable over a round trip", written);

  // The buffered form of the value, with and without the escaped marks, gives the value back.
  PARSER_FUZZ_CHECK(value_of(content_of(value, false)) == value, "content_of(value, false) loses something",
                    "");
  PARSER_FUZZ_CHECK(value_of(content_of(value, true)) == value, "content_of(value, true) loses something",
                    "");

  // The nesting limit, small enough that the fuzzer reaches it.
  constexpr std::uint32_t kSmallLimit = 6;
  const bool fits = depth_of(value) < kSmallLimit;
  const auto shallow = parse_value(text, kSmallLimit);
  PARSER_FUZZ_CHECK(shallow.has_value() == fits, "a small nesting limit reads the wrong depths",
                    shallow ? std::string("read") : shallow.error().display());
  if (shallow) PARSER_FUZZ_CHECK(*shallow == value, "a small nesting limit changes the value", "");
  const auto shallow_skip = whole_text(text, kSmallLimit, [](TextReader& r) { return r.skip_value(); });
  PARSER_FUZZ_CHECK(shallow_skip.has_value() == fits, "a small nesting limit skips the wrong depths",
                    shallow_skip ? std::string("skipped") : shallow_skip.error().display());
  if (!fits) {
    PARSER_FUZZ_CHECK(shallow.error().message() == to_string(SyntaxCode::RecursionLimitExceeded),
                      "a value too deep fails for another reason", shallow.error().display());
  }
}

}  // namespace corvane_json::parser_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane_json::parser_fuzz::run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
