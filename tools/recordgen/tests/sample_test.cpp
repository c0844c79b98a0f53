// Builds the sample schema through corvane_records() and checks what the generator made of it: the
// declarations (members, defaults, nested variant structs), the string enumerations' spellings and the type
// descriptions (names, doc comments byte for byte, locations, shapes and attributes).

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"
#include "tools/recordgen/tests/sample.records.hpp"

namespace corvane_records_sample {

// The hooks the sample schema names.
corvane_base::Result<void, std::string> everything_check(const Everything& record) {
  if (record.small > record.count) return std::unexpected(std::string("small exceeds count"));
  return {};
}
corvane_base::Result<void, std::string> count_below_1000(const std::uint32_t& value) {
  if (value >= 1000) return std::unexpected(std::string("count too large"));
  return {};
}
bool is_unit(const Shape& value) {
  return std::holds_alternative<Shape::Unit>(value.value);
}

namespace {

using corvane_json::AttributeSet;
using corvane_json::DescriptionCollection;
using corvane_json::FieldDescription;
using corvane_json::NamedDescription;
using corvane_json::Primitive;
using Described = corvane_json::Shape;

static_assert(std::is_same_v<decltype(Everything::new_), std::string>, "keyword names get an underscore");
static_assert(std::is_same_v<decltype(Everything::pair), std::tuple<std::uint8_t, std::string>>);
static_assert(std::is_same_v<decltype(Everything::rgb), std::array<std::uint8_t, 3>>);
static_assert(std::is_same_v<Ext::Wrap, std::uint32_t>, "a variant with content is its content");
static_assert(std::variant_size_v<decltype(Shape::value)> == 4);

TEST(RecordgenSample, DeclarationsCarryTheSchemaDefaults) {
  const Everything record;
  EXPECT_EQ(record.small, 0);
  EXPECT_EQ(record.medium, 7);
  EXPECT_EQ(record.big, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(record.delta, -3);
  EXPECT_EQ(record.ratio, 0.5);
  EXPECT_FALSE(record.flag);
  EXPECT_EQ(record.later, std::optional<std::uint8_t>(4));
  EXPECT_EQ(record.must, std::nullopt);
  EXPECT_EQ(record.color, Color::DarkBlue);
  EXPECT_TRUE(std::holds_alternative<Shape::Unit>(record.signed_in.value));
  EXPECT_EQ(record.rgb, (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(Shape::Rect{}.h, 1u);

  Everything other = record;
  EXPECT_EQ(other, record);
  other.shapes.push_back(Shape{Shape::Group{{Shape{Shape::Circle{2.0}}}}});
  EXPECT_NE(other, record);
}

TEST(RecordgenSample, AFirstVariantWithDefaultsIsTheUnionsDefault) {
  const Motion motion;
  ASSERT_TRUE(std::holds_alternative<Motion::Walk>(motion.value));
  EXPECT_EQ(std::get<Motion::Walk>(motion.value).speed, 1.5);

  auto read = corvane_json::from_text<Motion>(R"({"type":"walk"})");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, motion);
  EXPECT_EQ(corvane_json::to_json(Motion{Motion::Walk{2.0, 3}}), R"({"type":"walk","speed":2.0,"steps":3})");
}

TEST(RecordgenSample, EnumerationSpellings) {
  // The never-read enumerators come last, after the readable ones in declaration order.
  EXPECT_EQ(kColorSpellings, (std::array<std::string_view, 7>{"red", "green", "dark_blue", "oauth", "faded",
                                                              "legacy", "loud"}));
  EXPECT_EQ(static_cast<std::size_t>(Color::Faded), 4u);
  EXPECT_EQ(static_cast<std::size_t>(Color::Loud), 6u);
  EXPECT_EQ(to_string(Color::DarkBlue), "dark_blue");
  EXPECT_EQ(to_string(Color::OAuth), "oauth");
  EXPECT_EQ(to_string(Color::Legacy), "legacy");
  struct Case {
    std::string_view text;
    std::optional<Color> expected;
  };
  const Case cases[] = {
      {"red", Color::Red},      {"dark_blue", Color::DarkBlue}, {"oauth", Color::OAuth},
      {"o_auth", std::nullopt}, {"Red", std::nullopt},          {"darkBlue", std::nullopt},
      {"faded", Color::Faded},  {"legacy", std::nullopt},       {"loud", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_color(c.text), c.expected) << c.text;
}

const NamedDescription& entry(const DescriptionCollection& collection, std::string_view key) {
  const NamedDescription* description = collection.find(key);
  if (description == nullptr) throw std::runtime_error("no description " + std::string(key));
  return *description;
}

const FieldDescription& field(const corvane_json::RecordShape& record, std::string_view name) {
  for (const auto& f : record.fields) {
    if (f.name == name) return f;
  }
  throw std::runtime_error("no field " + std::string(name));
}

Described reference(std::string key) {
  return Described{corvane_json::ReferenceShape{std::move(key), {}}};
}

TEST(RecordgenSample, RecordDescription) {
  DescriptionCollection collection;
  const Described shape = corvane_json::describe<Everything>(collection);
  EXPECT_EQ(shape, reference("corvane_records_sample::Everything"));

  const NamedDescription& everything = entry(collection, "corvane_records_sample::Everything");
  EXPECT_EQ(everything.name, "Everything");
  EXPECT_EQ(everything.module_path, "corvane_records_sample");
  EXPECT_EQ(everything.doc, " One of every field kind.");
  EXPECT_EQ(everything.location.file, "tools/recordgen/tests/sample.records");
  EXPECT_EQ(everything.location.line, 26u);
  EXPECT_EQ(everything.location.column, 1u);
  EXPECT_TRUE(everything.generic_parameters.empty());
  ASSERT_TRUE(everything.body.has_value());
  const auto& record = std::get<corvane_json::RecordShape>(everything.body->value);
  ASSERT_EQ(record.fields.size(), 29u);
  EXPECT_EQ(record.fields.front().name, "small");
  EXPECT_EQ(record.fields.front().doc, " A small number.");
  EXPECT_EQ(record.fields.back().name, "inner");
  EXPECT_TRUE(record.attributes.empty());

  const auto text = corvane_json::primitive_shape(Primitive::Text);
  struct Case {
    std::string_view field;
    Described shape;
    AttributeSet attributes;
  };
  const Case cases[] = {
      {"small", corvane_json::primitive_shape(Primitive::U8), {}},
      {"medium", corvane_json::primitive_shape(Primitive::U16), {{corvane_json::attr::kFieldDefault, true}}},
      {"ratio", corvane_json::primitive_shape(Primitive::F64), {{corvane_json::attr::kFieldDefault, true}}},
      {"flag",
       corvane_json::primitive_shape(Primitive::Bool),
       {{corvane_json::attr::kFieldDefault, true}, {corvane_json::attr::kOmitWhen, std::string("is_false")}}},
      {"raw", text, {}},
      {"note", corvane_json::nullable_shape(text), {{corvane_json::attr::kOmitWhen, std::string("is_none")}}},
      {"items",
       corvane_json::list_shape(corvane_json::primitive_shape(Primitive::U32)),
       {{corvane_json::attr::kFieldDefault, true}, {corvane_json::attr::kOmitWhen, std::string("is_empty")}}},
      {"table",
       Described{corvane_json::MapShape{text, corvane_json::primitive_shape(Primitive::U32)}},
       {{corvane_json::attr::kFieldDefault, true}}},
      {"pair", Described{corvane_json::TupleShape{{corvane_json::primitive_shape(Primitive::U8), text}}}, {}},
      {"color",
       reference("corvane_records_sample::Color"),
       {{corvane_json::attr::kFieldDefault, true},
        {corvane_json::attr::kOmitWhen, std::string("is_default")}}},
      {"shapes",
       corvane_json::list_shape(reference("corvane_records_sample::Shape")),
       {{corvane_json::attr::kFieldDefault, true}}},
      {"stamp", reference("corvane_records_sample::Stamp"), {}},
      {"stamps", corvane_json::nullable_shape(reference("corvane_records_sample::Stamp")), {}},
      {"new",
       text,
       {{corvane_json::attr::kFieldOutputName, std::string("New")},
        {corvane_json::attr::kFieldInputName, std::string("New")}}},
      {"last_seven_days",
       corvane_json::list_shape(corvane_json::primitive_shape(Primitive::F64)),
       {{corvane_json::attr::kFieldOutputName, std::string("last7Days")},
        {corvane_json::attr::kFieldInputName, std::string("last7Days")},
        {corvane_json::attr::kExplicitShape, true}}},
      {"signed_in",
       reference("corvane_records_sample::Shape"),
       {{corvane_json::attr::kFieldDefault, true}, {corvane_json::attr::kOmitWhen, std::string("is_unit")}}},
      {"anything", Described{corvane_json::AnyShape{}}, {}},
      {"values",
       corvane_json::list_shape(Described{corvane_json::AnyShape{}}),
       {{corvane_json::attr::kFieldDefault, true}}},
      {"inner", reference("corvane_records_sample::Inner"), {{corvane_json::attr::kFlatten, true}}},
  };
  for (const Case& c : cases) {
    const FieldDescription& f = field(record, c.field);
    EXPECT_EQ(*f.shape, c.shape) << c.field;
    EXPECT_EQ(f.attributes, c.attributes) << c.field;
  }

  // A hand-written type declared with a described body: a named description whose body is text.
  const NamedDescription& stamp = entry(collection, "corvane_records_sample::Stamp");
  EXPECT_EQ(stamp.name, "Stamp");
  EXPECT_EQ(stamp.module_path, "corvane_records_sample");
  EXPECT_EQ(stamp.doc, " A hand-written string scalar: \"s\" and a number.");
  EXPECT_EQ(stamp.location.line, 6u);
  EXPECT_EQ(stamp.body, text);
}

TEST(RecordgenSample, UnionAndEnumerationDescriptions) {
  DescriptionCollection collection;
  corvane_json::describe<Everything>(collection);
  corvane_json::describe<Ext>(collection);
  corvane_json::describe<Camel>(collection);

  // The description keeps the declaration order and marks the variants that travel one way only.
  const NamedDescription& color = entry(collection, "corvane_records_sample::Color");
  EXPECT_EQ(color.doc, " A colour.\n\n  Indented second paragraph, kept byte for byte.");
  const auto& colors = std::get<corvane_json::UnionShape>(color.body->value);
  ASSERT_EQ(colors.variants.size(), 7u);
  EXPECT_EQ(colors.variants[3].name, "DarkBlue");
  EXPECT_EQ(colors.variants[3].doc, " The darker blue.");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(colors.variants[3].fields));
  EXPECT_EQ(colors.variants[4].attributes,
            (AttributeSet{{corvane_json::attr::kVariantOutputName, std::string("oauth")},
                          {corvane_json::attr::kVariantInputName, std::string("oauth")}}));
  EXPECT_EQ(colors.variants[1].name, "Legacy");
  EXPECT_EQ(colors.variants[1].attributes, (AttributeSet{{corvane_json::attr::kNeverWritten, true},
                                                         {corvane_json::attr::kNeverRead, true}}));
  EXPECT_EQ(colors.variants[5].attributes, (AttributeSet{{corvane_json::attr::kNeverWritten, true}}));
  EXPECT_EQ(colors.variants[6].attributes, (AttributeSet{{corvane_json::attr::kNeverRead, true}}));
  EXPECT_EQ(colors.attributes, (AttributeSet{{corvane_json::attr::kOutputCase, std::string("snake_case")},
                                             {corvane_json::attr::kInputCase, std::string("snake_case")}}));

  // The recursive union is built once; its inner use is a reference by key.
  const NamedDescription& shape = entry(collection, "corvane_records_sample::Shape");
  const auto& shapes = std::get<corvane_json::UnionShape>(shape.body->value);
  EXPECT_EQ(shapes.attributes.at(corvane_json::attr::kTag),
            corvane_json::AttributeValue(std::string("kind")));
  ASSERT_EQ(shapes.variants.size(), 4u);
  const auto& group = std::get<std::vector<FieldDescription>>(shapes.variants[3].fields);
  ASSERT_EQ(group.size(), 1u);
  EXPECT_EQ(*group[0].shape, corvane_json::list_shape(reference("corvane_records_sample::Shape")));
  EXPECT_EQ(shapes.variants[3].doc, " Holds a list of itself.");

  const auto& ext =
      std::get<corvane_json::UnionShape>(entry(collection, "corvane_records_sample::Ext").body->value);
  EXPECT_EQ(std::get<std::vector<corvane_json::ShapeBox>>(ext.variants[1].fields),
            (std::vector<corvane_json::ShapeBox>{corvane_json::primitive_shape(Primitive::U32)}));
  EXPECT_EQ(ext.attributes.count(corvane_json::attr::kExternal), 1u);

  const auto& camel =
      std::get<corvane_json::RecordShape>(entry(collection, "corvane_records_sample::Camel").body->value);
  EXPECT_EQ(camel.attributes.at(corvane_json::attr::kOutputCase),
            corvane_json::AttributeValue(std::string("camelCase")));
  EXPECT_EQ(camel.fields[1].name, "last_name");
  EXPECT_EQ(camel.fields[1].attributes.at(corvane_json::attr::kFieldOutputName),
            corvane_json::AttributeValue(std::string("surname")));

  // The wrappers have entries of their own; text is placed in place, never referenced.
  ASSERT_NE(collection.find(corvane_json::wrappers::kTextKey), nullptr);
  ASSERT_NE(collection.find(corvane_json::wrappers::kListKey), nullptr);
  EXPECT_EQ(collection.find(corvane_json::wrappers::kListKey)->generic_parameters,
            (std::vector<std::string_view>{"T"}));
}

TEST(RecordgenSample, RegistrationBuildsEachTypeOnceAndPlacesRecursionMarkers) {
  DescriptionCollection collection;
  corvane_json::describe<Everything>(collection);
  const std::size_t size = collection.entries().size();
  EXPECT_EQ(corvane_json::describe<Shape>(collection), reference("corvane_records_sample::Shape"));
  EXPECT_EQ(collection.entries().size(), size);

  // Placing a type in place inside itself gives the recursion marker instead of its body.
  const Described placed = collection.register_in_place(
      "corvane_records_sample::Shape", corvane_json::Describe<Shape>::build,
      [](DescriptionCollection& c) { return corvane_json::Describe<std::vector<Shape>>::shape(c); }, {});
  EXPECT_EQ(placed, corvane_json::list_shape(
                        Described{corvane_json::RecursionMarker{"corvane_records_sample::Shape"}}));
}

// --- The generated codecs, end to end through the JSON runtime ---

constexpr std::string_view kMinimal =
    R"({"small":1,"count":2,"wide":-5,"raw":"r","must":null,"rgb":[1,2,3],"pair":[4,"x"],)"
    R"("shape":{"kind":"unit"},"stamp":"s7","newer":"n","last7Days":[9],"anything":{"b":[true]}})";

TEST(RecordgenSample, RecordReadsAndWritesByItsSchema) {
  const auto read = corvane_json::from_text<Everything>(kMinimal);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(read->small, 1);
  EXPECT_EQ(read->medium, 7);
  EXPECT_EQ(read->new_, "n");
  EXPECT_EQ(read->stamp, Stamp{7});
  EXPECT_EQ(read->raw.value, "r");
  EXPECT_EQ(read->pair, (std::tuple<std::uint8_t, std::string>{4, "x"}));

  // Keys in declaration order; the write policies leave out the false flag, the empty name, the absent
  // note, the empty items, the default colour and the unit shape; the flattened record's key comes last.
  const std::string written = corvane_json::to_json(*read);
  EXPECT_EQ(written,
            R"({"small":1,"medium":7,"count":2,"big":18446744073709551615,"size":0,"delta":-3,"wide":-5,)"
            R"("ratio":0.5,"raw":"r","must":null,"later":4,"table":{},"rgb":[1,2,3],"pair":[4,"x"],)"
            R"("shape":{"kind":"unit"},"shapes":[],"stamp":"s7","stamps":null,"New":"n","last7Days":[9],)"
            R"("anything":{"b":[true]},"values":[],"extra":""})");
  EXPECT_EQ(corvane_json::from_text<Everything>(written), *read);

  Everything changed = *read;
  changed.flag = true;
  changed.color = Color::Red;
  changed.signed_in = Shape{Shape::Rect{2, 3}};
  changed.note = "n";
  const std::string again = corvane_json::to_json(changed);
  EXPECT_NE(again.find(R"("ratio":0.5,"flag":true,)"), std::string::npos) << again;
  EXPECT_NE(again.find(R"("color":"red",)"), std::string::npos) << again;
  EXPECT_NE(again.find(R"("signed_in":{"kind":"rect","w":2,"h":3},)"), std::string::npos) << again;
  EXPECT_EQ(corvane_json::from_text<Everything>(again), changed);

  // From a value tree the record reads the same, but for the verbatim string, which a value tree cannot
  // lend out.
  auto value = corvane_json::from_text<corvane_json::Value>(kMinimal);
  ASSERT_TRUE(value.has_value());
  const auto from_value = corvane_json::from_value<Everything>(*value);
  ASSERT_FALSE(from_value.has_value());
  EXPECT_EQ(from_value.error().display(), "invalid type: string \"r\", expected a borrowed string");
}

std::string with(std::string_view key, std::string_view replacement) {
  std::string text(kMinimal);
  const std::size_t at = text.find("\"" + std::string(key) + "\":");
  const std::size_t end = text.find_first_of(",}", text.find(':', at));
  text.replace(at, end - at, replacement);
  return text;
}

TEST(RecordgenSample, RecordRefusals) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {with("small", R"("zzz":0,"small":1)"), "unknown field `zzz`"},
      {with("small", R"("small":1,"small":1)"), "duplicate field `small`"},
      {with("small", R"("medium":1)"), "missing field `small`"},
      {with("small", R"("small":300)"), "invalid value: integer `300`, expected u8"},
      {with("small", R"("small":3)"), "small exceeds count"},
      {with("count", R"("count":1000)"), "count too large"},
      {with("stamp", R"("stamp":"x7")"), "invalid Stamp"},
      {with("must", R"("must":null,"color":"Red")"),
       "unknown variant `Red`, expected one of `red`, `green`, `dark_blue`, `oauth`, `faded`"},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<Everything>(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    EXPECT_EQ(read.error().message(), c.message) << c.text;
  }
}

TEST(RecordgenSample, UnionsReadAndWriteByTheirSchema) {
  EXPECT_EQ(corvane_json::from_text<Shape>(R"({"r":2,"kind":"circle","extra":1})"),
            Shape{Shape::Circle{2.0}});
  EXPECT_EQ(corvane_json::from_text<Shape>(R"(["rect",3])"), (Shape{Shape::Rect{3, 1}}));
  EXPECT_EQ(corvane_json::to_json(Shape{Shape::Rect{1, 2}}), R"({"kind":"rect","w":1,"h":2})");
  const auto refused = corvane_json::from_text<Shape>(R"({"kind":"rect","w":1,"q":2})");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "unknown field `q`, expected `w` or `h`");

  for (const Ext& ext : {Ext{Ext::Plain{}}, Ext{Ext::Wrap{5}}, Ext{Ext::Rec{1}}}) {
    EXPECT_EQ(corvane_json::from_text<Ext>(corvane_json::to_json(ext)), ext);
  }
  EXPECT_EQ(corvane_json::to_json(Ext{Ext::Wrap{5}}), R"({"wrap":5})");
  EXPECT_EQ(corvane_json::to_json(Ext{Ext::Plain{}}), R"("plain")");

  EXPECT_EQ(corvane_json::to_json(Camel{"a", "b"}), R"({"firstName":"a","surname":"b"})");
  EXPECT_EQ(corvane_json::from_text<Camel>(R"(["a","b"])"), (Camel{"a", "b"}));
}

// --- Variants that travel one way: never read, never written ---

// Reads a text as T in each of the three read modes (the text itself, its buffered tree, its value tree)
// and expects the same value, or the same message (the text mode alone adds a position, left out here).
template <class T>
void expect_read(std::string_view text, const std::variant<T, std::string>& want) {
  for (const std::string_view mode : {"text", "buffered", "value"}) {
    SCOPED_TRACE(std::string(mode) + " " + std::string(text));
    corvane_json::Result<T> read = std::unexpected(corvane_json::errors::custom("not read"));
    if (mode == "text") {
      read = corvane_json::from_text<T>(text);
    } else if (mode == "buffered") {
      corvane_json::TextReader reader(text);
      const auto content = corvane_json::read_content(reader);
      ASSERT_TRUE(content.has_value());
      read = corvane_json::from_content<T>(*content);
    } else {
      const auto value = corvane_json::parse_value(text);
      ASSERT_TRUE(value.has_value());
      read = corvane_json::from_value<T>(*value);
    }
    if (const auto* message = std::get_if<std::string>(&want)) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), *message);
    } else {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_TRUE(*read == std::get<T>(want));
    }
  }
}

TEST(RecordgenSample, NeverReadSpellingsAreUnknownInEveryReadMode) {
  const std::string colors = "expected one of `red`, `green`, `dark_blue`, `oauth`, `faded`";
  expect_read<Color>(R"("legacy")", "unknown variant `legacy`, " + colors);
  expect_read<Color>(R"("loud")", "unknown variant `loud`, " + colors);
  expect_read<Color>(R"({"loud":null})", "unknown variant `loud`, " + colors);
  expect_read<Color>(R"("faded")", Color::Faded);
  expect_read<Color>(R"("oauth")", Color::OAuth);

  const std::string calls = "expected one of `page`, `closed`, `old_page`";
  expect_read<Call>(R"({"kind":"clear_since","since":1})", "unknown variant `clear_since`, " + calls);
  expect_read<Call>(R"({"since":1,"kind":"clear_since"})", "unknown variant `clear_since`, " + calls);
  expect_read<Call>(R"(["clear_since",1])", "unknown variant `clear_since`, " + calls);
  expect_read<Call>(R"({"kind":"notice","text":"t"})", "unknown variant `notice`, " + calls);
  expect_read<Call>(R"({"query":"q","kind":"old_page"})", Call{Call::OldPage{"q"}});
  expect_read<Call>(R"({"kind":"closed"})", Call{Call::Closed{}});

  expect_read<Ext>(R"({"note":"n"})",
                   "unknown variant `note`, expected one of `plain`, `wrap`, `rec`, `retired`");
  expect_read<Ext>(R"("retired")", Ext{Ext::Retired{}});

  // A buffered tree also names a variant by its index, which counts the readable variants only.
  corvane_json::TextReader reader(R"([{"kind":2,"query":"q"},{"kind":3,"since":1}])");
  const auto content = corvane_json::read_content(reader);
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(corvane_json::from_content<Call>(content->items[0]), (Call{Call::OldPage{"q"}}));
  const auto past = corvane_json::from_content<Call>(content->items[1]);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().message(), "invalid value: integer `3`, expected variant index 0 <= i < 3");
}

TEST(RecordgenSample, NeverReadVariantsAreWritten) {
  EXPECT_EQ(corvane_json::to_json(Color::Loud), R"("loud")");
  EXPECT_EQ(corvane_json::to_json(Call{Call::Notice{"t"}}), R"({"kind":"notice","text":"t"})");
  EXPECT_EQ(corvane_json::to_json(Ext{Ext::Note{"n"}}), R"({"note":"n"})");
  for (const Call& call : {Call{Call::Page{"q"}}, Call{Call::Closed{}}}) {
    EXPECT_EQ(corvane_json::from_text<Call>(corvane_json::to_json(call)), call);
  }
}

TEST(RecordgenSampleDeathTest, WritingANeverWrittenVariantStopsTheProgram) {
  EXPECT_DEATH(corvane_json::to_json(Color::Legacy), "Color::Legacy is never written to JSON");
  EXPECT_DEATH(corvane_json::to_json(Color::Faded), "Color::Faded is never written to JSON");
  EXPECT_DEATH(corvane_json::to_json(Call{Call::ClearSince{5}}), "Call::ClearSince is never written to JSON");
  EXPECT_DEATH(corvane_json::to_json(Call{Call::OldPage{"q"}}), "Call::OldPage is never written to JSON");
  // Inside a record too: every write of the type goes through its own writer.
  Everything everything;
  everything.color = Color::Legacy;
  EXPECT_DEATH(corvane_json::to_json(everything), "Color::Legacy is never written to JSON");
  EXPECT_DEATH(corvane_json::to_json(Ext{Ext::Retired{}}), "Ext::Retired is never written to JSON");
}

}  // namespace
}  // namespace corvane_records_sample
