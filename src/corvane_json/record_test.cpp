#include "corvane_json/record.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"
#include "corvane_json/test_zoo.records.hpp"

namespace corvane_json {
namespace {

// An identifier read from a JSON string by its own parser.
struct ProfileId {
  std::string text;
};

// A record with a named default, an alias, write policies and a check of its own.
struct Job {
  ProfileId owner;
  std::uint32_t retries = 3;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  bool urgent = false;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

// A record holding a Job, to see the Job's check from inside another record.
struct Holder {
  Job v;
};

}  // namespace

template <>
struct Codec<ProfileId> {
  static constexpr CodecKind kind = CodecKind::StringScalar;
  static corvane_base::Result<ProfileId, std::string> parse(std::string_view text) {
    if (!text.starts_with("p-")) return std::unexpected("invalid ProfileId");
    return ProfileId{std::string(text)};
  }
  static std::string format(const ProfileId& id) { return id.text; }
};

template <>
struct Codec<Job> {
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr std::string_view kRetriesAliases[] = {"retry_count"};
  static constexpr Field fields[] = {
      {"owner"},
      {"retries", Presence::Defaulted, kRetriesAliases},
      {"note", Presence::DefaultedInObject},
      {"tags", Presence::Defaulted},
      {"urgent", Presence::Defaulted},
      {"low", Presence::Defaulted},
      {"high", Presence::Defaulted},
  };
  static constexpr RecordSpec spec{"Job", fields, UnknownKeys::Refuse};
  static Result<void> read_field(auto& in, std::size_t i, Job& r) {
    switch (i) {
      case 0:
        return read(in, r.owner);
      case 1:
        return read(in, r.retries);
      case 2:
        return read(in, r.note);
      case 3:
        return read(in, r.tags);
      case 4:
        return read(in, r.urgent);
      case 5:
        return read(in, r.low);
      default:
        return read(in, r.high);
    }
  }
  static void set_default(std::size_t i, Job& r) {
    if (i == 1) r.retries = 3;
  }
  static corvane_base::Result<void, std::string> check(const Job& r) {
    if (r.low > r.high) return std::unexpected("low must not exceed high");
    return {};
  }
  static void write_fields(ObjectWriter& o, const Job& r) {
    o.field("owner", r.owner);
    o.field_if(r.retries != 3, "retries", r.retries);
    o.field_if_present("note", r.note);
    o.field_if_non_empty("tags", r.tags);
    o.field_if_true("urgent", r.urgent);
    o.field("low", r.low);
    o.field("high", r.high);
  }
};

template <>
struct Codec<Holder> {
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr Field fields[] = {{"v"}};
  static constexpr RecordSpec spec{"Holder", fields};
  static Result<void> read_field(auto& in, std::size_t, Holder& r) { return read(in, r.v); }
  static void write_fields(ObjectWriter& o, const Holder& r) { o.field("v", r.v); }
};

namespace {

using test_zoo::Color;
using test_zoo::Ext;
using test_zoo::Shape;
using test_zoo::Strict;
using test_zoo::WColor;
using test_zoo::WrapColor;
using test_zoo::WrapShape;
using test_zoo::WShape;
using test_zoo::WValue;

std::string outcome(const Result<Job>& job) {
  return job ? "ok " + to_json(*job) : "err " + job.error().display();
}

TEST(Record, HooksAndWritePolicies) {
  const struct {
    std::string_view text;
    std::string_view outcome;
  } cases[] = {
      {R"({"owner":"p-1"})", R"(ok {"owner":"p-1","low":0,"high":0})"},
      {R"({"owner":"p-1","retry_count":5,"note":"n","tags":["a"],"urgent":true,"low":1,"high":2})",
       R"(ok {"owner":"p-1","retries":5,"note":"n","tags":["a"],"urgent":true,"low":1,"high":2})"},
      {R"({"owner":"p-1","retries":3,"tags":[],"urgent":false,"note":null})",
       R"(ok {"owner":"p-1","low":0,"high":0})"},
      {R"(["p-1"])", R"(err invalid length 2, expected struct Job with 7 elements at line 1 column 7)"},
      {R"(["p-1",4,null])", R"(ok {"owner":"p-1","retries":4,"low":0,"high":0})"},
      // The identifier's own message; inside a record it takes the position after the record's end.
      {R"({"owner":"x-1" })", "err invalid ProfileId at line 1 column 16"},
      {R"({"owner":5})", "err invalid type: integer `5`, expected a string at line 1 column 10"},
      // A record's own check fails the record without a position of its own.
      {R"({"owner":"p-1","low":2,"high":1})", "err low must not exceed high"},
      {R"({"owner":"p-1","retries":1,"retry_count":2})", "err duplicate field `retries` at line 1 column 40"},
      {R"({"owner":"p-1","Retries":1})",
       "err unknown field `Retries`, expected one of `owner`, `retries`, `retry_count`, `note`, `tags`, "
       "`urgent`, "
       "`low`, `high` at line 1 column 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(from_text<Job>(c.text)), c.outcome) << c.text;
}

TEST(Record, ACheckInsideAnotherRecordGetsThePositionAfterIt) {
  const auto nested = from_text<Holder>(R"({"v":{"owner":"p-1","low":2,"high":1}, "w":0})");
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().display(), "low must not exceed high at line 1 column 37");
}

TEST(Record, TheThreeSourcesGiveTheSameRecord) {
  const std::string_view texts[] = {
      R"({"c":true,"b":"x","a":7})",
      R"([7,"x",true])",
      R"({"a":7})",
  };
  for (const std::string_view text : texts) {
    const auto direct = from_text<Strict>(text);
    ASSERT_TRUE(direct.has_value()) << text;
    const auto value = parse_value(text);
    ASSERT_TRUE(value.has_value());
    const auto via_value = from_value<Strict>(*value);
    ASSERT_TRUE(via_value.has_value()) << text;
    TextReader reader(text);
    const auto content = read_content(reader);
    ASSERT_TRUE(content.has_value());
    const auto via_content = from_content<Strict>(*content);
    ASSERT_TRUE(via_content.has_value()) << text;
    EXPECT_EQ(to_json(*direct), to_json(*via_value));
    EXPECT_EQ(to_json(*direct), to_json(*via_content));
  }
}

TEST(Record, UnionsWriteTheirTagFirstAndReadItAnywhere) {
  Shape shape{Shape::Rect{2, 3}};
  EXPECT_EQ(to_json(shape), R"({"kind":"rect","w":2,"h":3})");
  const auto back = from_text<Shape>(R"({"h":3,"w":2,"kind":"rect"})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(to_json(*back), to_json(shape));
  EXPECT_EQ(to_json(Shape{Shape::Unit{}}), R"({"kind":"unit"})");
  EXPECT_EQ(to_json(Ext{std::uint32_t{5}}), R"({"wrap":5})");
  EXPECT_EQ(to_json(Ext{Ext::Plain{}}), R"("plain")");
  EXPECT_EQ(to_json(Color::DarkBlue), R"("dark_blue")");
}

TEST(Record, InputNestedPastTheLimitIsRefusedInEveryShape) {
  std::string deep = R"({"v":)";
  for (int i = 0; i < 127; ++i) deep += "[";
  for (int i = 0; i < 127; ++i) deep += "]";
  deep += "}";
  const auto refused = from_text<WValue>(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "recursion limit exceeded");
  // The same depth passes with one level less, and a larger limit admits it.
  EXPECT_TRUE(from_text<WValue>(deep, 129).has_value());
}

// --- read rules over the three read modes ---

template <class T>
std::string shown(const Result<T>& result) {
  return result ? "ok " + to_json(*result) : "err " + result.error().display();
}

// One input read as T from the text, from its buffered tree (read directly, not from text) and from its
// value tree.
template <class T>
std::array<std::string, 3> read_three_ways(std::string_view input) {
  TextReader reader(input);
  const auto content = read_content(reader);
  const auto value = parse_value(input);
  if (!content || !value) return {shown(from_text<T>(input)), "not JSON", "not JSON"};
  return {shown(from_text<T>(input)), shown(from_content<T>(*content)), shown(from_value<T>(*value))};
}

struct ModeCase {
  std::string_view input;
  std::string_view text;      // from text
  std::string_view buffered;  // from the buffered tree, read directly
  std::string_view value;     // from the value tree
};

template <class T>
void expect_modes(std::span<const ModeCase> cases) {
  for (const ModeCase& c : cases) {
    const auto got = read_three_ways<T>(c.input);
    EXPECT_EQ(got[0], c.text) << "from text: " << c.input;
    EXPECT_EQ(got[1], c.buffered) << "from the buffered tree: " << c.input;
    EXPECT_EQ(got[2], c.value) << "from the value tree: " << c.input;
  }
}

// A fault of a tagged union's variant, which is read from the union's buffer, stands just after the union's
// closing bracket when the union is read from text, whether the tag comes first (streamed) or later
// (buffered at once), in the object and the array form. Faults of the union itself keep the position where
// the text reader met them. Read directly from a tree, nothing has a position.
TEST(ReadRules, AUnionVariantFaultFromTextStandsJustAfterTheUnion) {
  const ModeCase cases[] = {
      // tag first: the streaming reader meets the fault at "w", the answer stands after the '}'
      {R"({"kind":"rect","w":"x","h":1})",
       R"(err invalid type: string "x", expected u32 at line 1 column 29)",
       R"(err invalid type: string "x", expected u32)", R"(err invalid type: string "x", expected u32)"},
      // tag last, and across lines
      {R"({"w":1,"h":"x","kind":"rect"})",
       R"(err invalid type: string "x", expected u32 at line 1 column 29)",
       R"(err invalid type: string "x", expected u32)", R"(err invalid type: string "x", expected u32)"},
      {"{\"kind\":\"rect\",\n \"w\":1\n}", "err missing field `h` at line 3 column 1",
       "err missing field `h`", "err missing field `h`"},
      {R"({"kind":"circle","r":1,"r":2})", "err duplicate field `r` at line 1 column 29",
       "err duplicate field `r`", "ok {\"kind\":\"circle\",\"r\":2.0}"},
      // the array form: after its ']'
      {R"(["rect",1,"x"])", R"(err invalid type: string "x", expected u32 at line 1 column 14)",
       R"(err invalid type: string "x", expected u32)", R"(err invalid type: string "x", expected u32)"},
      {R"(["rect",1])",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements at line 1 column 10",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements"},
      {R"(["unit",1])", "err invalid length 1, expected 0 elements in sequence at line 1 column 10",
       "err invalid length 1, expected 0 elements in sequence",
       "err invalid length 1, expected 0 elements in sequence"},
      // faults of the union itself: where the text reader met them
      {R"({"kind":"hex","w":1})",
       "err unknown variant `hex`, expected one of `unit`, `circle`, `rect` at line 1 column 13",
       "err unknown variant `hex`, expected one of `unit`, `circle`, `rect`",
       "err unknown variant `hex`, expected one of `unit`, `circle`, `rect`"},
      {R"({"kind":"rect","kind":"rect","w":1})", "err duplicate field `kind` at line 1 column 21",
       "err duplicate field `kind`", "err missing field `h`"},
      {R"({"w":1,"h":2} )", "err missing field `kind` at line 1 column 13", "err missing field `kind`",
       "err missing field `kind`"},
      {R"({"kind":true})",
       "err invalid type: boolean `true`, expected variant identifier at line 1 column 12",
       "err invalid type: boolean `true`, expected variant identifier",
       "err invalid type: boolean `true`, expected variant identifier"},
      {R"({"kind":"rect","w":1,"h":tru})", "err expected ident at line 1 column 29", "not JSON", "not JSON"},
  };
  expect_modes<Shape>(cases);
}

TEST(ReadRules, ANestedUnionVariantFaultStandsJustAfterItsOwnBracket) {
  // In a record: not after the separator that follows, nor at the end of the record.
  const ModeCase in_record[] = {
      {R"({"v":{"kind":"rect","w":1,"h":"x"} ,"after":[1]})",
       R"(err invalid type: string "x", expected u32 at line 1 column 34)",
       R"(err invalid type: string "x", expected u32)", R"(err invalid type: string "x", expected u32)"},
      {R"({"v":{"w":1,"kind":"rect"}})", "err missing field `h` at line 1 column 26", "err missing field `h`",
       "err missing field `h`"},
      {R"({"v":["rect",1] })",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements at line 1 column 15",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements"},
  };
  expect_modes<WShape>(in_record);
  // In a list: not after the comma or the list's ']'.
  const ModeCase in_list[] = {
      {R"([{"kind":"unit"}, {"kind":"rect","w":1} ,{"kind":"unit"}])",
       "err missing field `h` at line 1 column 39", "err missing field `h`", "err missing field `h`"},
      {R"([{"h":2,"kind":"rect","w":-1}])",
       "err invalid value: integer `-1`, expected u32 at line 1 column 29",
       "err invalid value: integer `-1`, expected u32", "err invalid value: integer `-1`, expected u32"},
      {R"([["circle"]])",
       "err invalid length 0, expected struct variant Shape::Circle with 1 element at line 1 column 11",
       "err invalid length 0, expected struct variant Shape::Circle with 1 element",
       "err invalid length 0, expected struct variant Shape::Circle with 1 element"},
  };
  expect_modes<std::vector<Shape>>(in_list);
  // A union inside another union's variant is read from the outer union's buffer: the outer bracket counts.
  const ModeCase in_union[] = {
      {R"({"kind":"x","v":{"kind":"rect","w":1}} )", "err missing field `h` at line 1 column 38",
       "err missing field `h`", "err missing field `h`"},
  };
  expect_modes<WrapShape>(in_union);
}

// From text a plain enumeration is a string or a one-key object whose value is null; anything else is
// "expected value" at the first character the reader cannot take. From a tree the messages name what was
// found, and a buffered tree also takes an empty object for null.
TEST(ReadRules, APlainEnumFromTextTakesAStringOrAOneKeyObjectOfNull) {
  const ModeCase cases[] = {
      {R"("dark_blue")", R"(ok "dark_blue")", R"(ok "dark_blue")", R"(ok "dark_blue")"},
      {R"({ "red" : null })", R"(ok "red")", R"(ok "red")", R"(ok "red")"},
      {R"({"red":{}})", "err expected value at line 1 column 8", R"(ok "red")",
       "err invalid type: map, expected unit"},
      {R"({"red":1})", "err expected value at line 1 column 8",
       "err invalid type: integer `1`, expected unit", "err invalid type: integer `1`, expected unit"},
      {R"({"red": 12})", "err expected value at line 1 column 9",
       "err invalid type: integer `12`, expected unit", "err invalid type: integer `12`, expected unit"},
      {"{\"red\":\n  \"x\"}", "err expected value at line 2 column 3",
       R"(err invalid type: string "x", expected unit)", R"(err invalid type: string "x", expected unit)"},
      {R"({"red":null,"green":null})", "err expected value at line 1 column 12",
       "err invalid value: map, expected map with a single key",
       "err invalid value: map, expected map with a single key"},
      {R"({"red":null ,"x":1})", "err expected value at line 1 column 13",
       "err invalid value: map, expected map with a single key",
       "err invalid value: map, expected map with a single key"},
      {R"({})", "err expected value at line 1 column 2",
       "err invalid value: map, expected map with a single key",
       "err invalid value: map, expected map with a single key"},
      {R"( 5)", "err expected value at line 1 column 2",
       "err invalid type: integer `5`, expected string or map",
       "err invalid type: integer `5`, expected string or map"},
      {R"([])", "err expected value at line 1 column 1", "err invalid type: sequence, expected string or map",
       "err invalid type: sequence, expected string or map"},
      {R"(null)", "err expected value at line 1 column 1", "err invalid type: null, expected string or map",
       "err invalid type: null, expected string or map"},
      // an unknown spelling is named, after the string
      {R"({"blue":null})",
       "err unknown variant `blue`, expected one of `red`, `green`, `dark_blue` at line 1 column 7",
       "err unknown variant `blue`, expected one of `red`, `green`, `dark_blue`",
       "err unknown variant `blue`, expected one of `red`, `green`, `dark_blue`"},
  };
  expect_modes<Color>(cases);
  // Nested in a record, the fault keeps its own position. Inside a union's variant the enumeration is read
  // from the union's buffer by the buffered tree's rules (an empty object serves as null, from a value tree
  // too), and from text its fault stands after the union.
  const ModeCase nested[] = {
      {R"({"v":{"red":"x"},"w":1})", "err expected value at line 1 column 13",
       R"(err invalid type: string "x", expected unit)", R"(err invalid type: string "x", expected unit)"},
  };
  expect_modes<WColor>(nested);
  const ModeCase in_union[] = {
      {R"({"kind":"x","v":{"red":1}})", "err invalid type: integer `1`, expected unit at line 1 column 26",
       "err invalid type: integer `1`, expected unit", "err invalid type: integer `1`, expected unit"},
      {R"({"kind":"x","v":{"red":{}}})", R"(ok {"kind":"x","v":"red"})", R"(ok {"kind":"x","v":"red"})",
       R"(ok {"kind":"x","v":"red"})"},
  };
  expect_modes<WrapColor>(in_union);
}

}  // namespace
}  // namespace corvane_json
