#include "corvane_core/capture.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/value.hpp"

namespace corvane_core::capture {
namespace {

using corvane_json::AttributeSet;
using corvane_json::AttributeValue;
using corvane_json::Primitive;
namespace attr = corvane_json::attr;

std::string read_edit(std::string_view text) {
  auto edit = corvane_json::from_text<CaptureEdit>(text);
  return edit ? "ok " + corvane_json::to_json(*edit) : "err " + edit.error().display();
}

TEST(CaptureEdit, EveryVariantReadsAndWritesItsForm) {
  const std::string rect = R"("rect":{"x":0,"y":0,"width":10,"height":10})";
  const struct {
    std::string text;
    CaptureEdit edit;
  } cases[] = {
      {R"({"kind":"crop",)" + rect + "}", CaptureEdit{CaptureEdit::Crop{PixelRect{0, 0, 10, 10}}}},
      {R"({"kind":"blur",)" + rect + "}", CaptureEdit{CaptureEdit::Blur{PixelRect{0, 0, 10, 10}}}},
      {R"({"kind":"redact",)" + rect + "}", CaptureEdit{CaptureEdit::Redact{PixelRect{0, 0, 10, 10}}}},
      {R"({"kind":"outline","rect":{"x":1,"y":2,"width":3,"height":4294967295},"ink":"white"})",
       CaptureEdit{CaptureEdit::Outline{PixelRect{1, 2, 3, 4294967295u}, Ink::White}}},
      {R"({"kind":"line","x1":10,"y1":20,"x2":200,"y2":20,"ink":"red"})",
       CaptureEdit{CaptureEdit::Line{10, 20, 200, 20, Ink::Red}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.edit), c.text);
    auto edit = corvane_json::from_text<CaptureEdit>(c.text);
    ASSERT_TRUE(edit) << edit.error().display();
    EXPECT_EQ(*edit, c.edit) << c.text;
    auto value = corvane_json::parse_value(c.text);
    ASSERT_TRUE(value);
    auto from_tree = corvane_json::from_value<CaptureEdit>(*value);
    ASSERT_TRUE(from_tree) << from_tree.error().display();
    EXPECT_EQ(*from_tree, c.edit) << c.text;
  }
  // The kind may come after the members.
  EXPECT_EQ(read_edit(R"({"ink":"blue","x1":1,"y1":2,"x2":3,"y2":4,"kind":"line"})"),
            R"(ok {"kind":"line","x1":1,"y1":2,"x2":3,"y2":4,"ink":"blue"})");
}

TEST(CaptureEdit, RefusesWhatIsNotItsForm) {
  // Faults of the tag stand where the reader met them; faults inside a variant just after the union's "}",
  // here the end of the text (column 0 below).
  const struct {
    std::string_view text;
    std::string_view message;
    std::size_t column;
  } cases[] = {
      {R"({"kind":"Crop","rect":{"x":0,"y":0,"width":10,"height":10}})",
       "unknown variant `Crop`, expected one of `crop`, `blur`, `redact`, `outline`, `line`", 14},
      {R"({"kind":"CROP","rect":{"x":0,"y":0,"width":10,"height":10}})",
       "unknown variant `CROP`, expected one of `crop`, `blur`, `redact`, `outline`, `line`", 14},
      {R"({"rect":{"x":0,"y":0,"width":10,"height":10}})", "missing field `kind`", 0},
      {R"({"kind":"crop","rect":{"x":4294967296,"y":0,"width":10,"height":10}})",
       "invalid value: integer `4294967296`, expected u32", 0},
      {R"({"kind":"crop","rect":{"x":-1,"y":0,"width":10,"height":10}})",
       "invalid value: integer `-1`, expected u32", 0},
      {R"({"kind":"line","x1":0,"y1":0,"x2":-5,"y2":0,"ink":"red"})",
       "invalid value: integer `-5`, expected u32", 0},
      {R"({"kind":"crop","rect":{"x":0,"y":0,"width":10,"height":10,"depth":1}})",
       "unknown field `depth`, expected one of `x`, `y`, `width`, `height`", 0},
      {R"({"kind":"outline","rect":{"x":0,"y":0,"width":1,"height":1},"ink":"green"})",
       "unknown variant `green`, expected one of `black`, `white`, `red`, `blue`", 0},
      {R"({"kind":"outline","rect":{"x":0,"y":0,"width":1,"height":1}})", "missing field `ink`", 0},
  };
  for (const auto& c : cases) {
    const std::size_t column = c.column == 0 ? c.text.size() : c.column;
    EXPECT_EQ(read_edit(c.text),
              "err " + std::string(c.message) + " at line 1 column " + std::to_string(column))
        << c.text;
  }
}

TEST(CaptureRecords, ViewAreaAndDestinationForms) {
  const CaptureView view{"cap-1", 3, 1280, 720, "data:image/png;base64,AAAA", true};
  const std::string text =
      R"({"id":"cap-1","revision":3,"width":1280,"height":720,"preview":"data:image/png;base64,AAAA",)"
      R"("can_undo":true})";
  EXPECT_EQ(corvane_json::to_json(view), text);
  auto read = corvane_json::from_text<CaptureView>(text);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, view);

  EXPECT_EQ(corvane_json::to_json(CaptureArea::Visible), R"("visible")");
  EXPECT_EQ(corvane_json::to_json(CaptureArea::Full), R"("full")");
  EXPECT_EQ(kCaptureDestinationSpellings, (std::array<std::string_view, 3>{"save", "copy", "share"}));
  EXPECT_EQ(kInkSpellings, (std::array<std::string_view, 4>{"black", "white", "red", "blue"}));
  EXPECT_FALSE(corvane_json::from_text<CaptureArea>(R"("Full")"));
}

const corvane_json::NamedDescription& entry(const corvane_json::DescriptionCollection& collection,
                                            std::string_view key) {
  const auto* description = collection.find(key);
  EXPECT_NE(description, nullptr) << key;
  return *description;
}

std::vector<std::string_view> variant_names(const corvane_json::UnionShape& shape) {
  std::vector<std::string_view> names;
  for (const auto& variant : shape.variants) names.push_back(variant.name);
  return names;
}

TEST(CaptureRecords, TypeDescriptions) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<CaptureArea>(collection);
  corvane_json::describe<CaptureEdit>(collection);
  corvane_json::describe<CaptureView>(collection);
  corvane_json::describe<CaptureDestination>(collection);
  const AttributeSet snake_case{{attr::kOutputCase, std::string("snake_case")},
                                {attr::kInputCase, std::string("snake_case")}};

  for (const auto& [key, names] :
       {std::pair{"corvane_core::capture::CaptureArea", std::vector<std::string_view>{"Visible", "Full"}},
        std::pair{"corvane_core::capture::CaptureDestination",
                  std::vector<std::string_view>{"Save", "Copy", "Share"}}}) {
    const auto& description = entry(collection, key);
    EXPECT_EQ(description.module_path, "corvane_core::capture");
    const auto& shape = std::get<corvane_json::UnionShape>(description.body->value);
    EXPECT_EQ(variant_names(shape), names);
    EXPECT_EQ(shape.attributes, snake_case);
  }

  const auto& edit = entry(collection, "corvane_core::capture::CaptureEdit");
  EXPECT_EQ(edit.name, "CaptureEdit");
  const auto& edits = std::get<corvane_json::UnionShape>(edit.body->value);
  EXPECT_EQ(variant_names(edits),
            (std::vector<std::string_view>{"Crop", "Blur", "Redact", "Outline", "Line"}));
  AttributeSet tagged = snake_case;
  tagged.emplace(attr::kTag, std::string("kind"));
  EXPECT_EQ(edits.attributes, tagged);
  const auto& line = std::get<std::vector<corvane_json::FieldDescription>>(edits.variants[4].fields);
  ASSERT_EQ(line.size(), 5u);
  EXPECT_EQ(line[0].name, "x1");
  EXPECT_EQ(*line[0].shape, corvane_json::primitive_shape(Primitive::U32));
  EXPECT_EQ(line[4].name, "ink");
  EXPECT_EQ(*line[4].shape,
            (corvane_json::Shape{corvane_json::ReferenceShape{"corvane_core::capture::Ink", {}}}));

  const auto& view = std::get<corvane_json::RecordShape>(
      entry(collection, "corvane_core::capture::CaptureView").body->value);
  std::vector<std::string_view> fields;
  for (const auto& field : view.fields) fields.push_back(field.name);
  EXPECT_EQ(fields,
            (std::vector<std::string_view>{"id", "revision", "width", "height", "preview", "can_undo"}));
  EXPECT_EQ(*view.fields[5].shape, corvane_json::primitive_shape(Primitive::Bool));
  EXPECT_EQ(*view.fields[0].shape, corvane_json::primitive_shape(Primitive::Text));
}

}  // namespace
}  // namespace corvane_core::capture
