#include "corvane_core/resources/work_object.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

corvane_json::Value object_data(std::string_view text) {
  auto value = corvane_json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? std::move(*value) : corvane_json::Value();
}

WorkObjectV1 object_with(std::vector<WorkEvidenceLink> evidence,
                         std::string_view data = R"({"kind":"table"})") {
  return WorkObjectV1{
      .version = 1, .data = object_data(data), .evidence = std::move(evidence), .provenance = {}};
}

std::vector<WorkEvidenceLink> object_links(std::size_t count) {
  std::vector<WorkEvidenceLink> links;
  for (std::size_t i = 0; i < count; ++i) {
    links.push_back(
        {.extraction_id = "01HZX3Q2V0K8M5N6P7R8S9T0AB", .source_id = static_cast<std::uint16_t>(i + 1)});
  }
  return links;
}

TEST(WorkObjectValidate, Table) {
  const WorkEvidenceLink a{.extraction_id = "01HZX3Q2V0K8M5N6P7R8S9T0AB", .source_id = 3};
  const WorkEvidenceLink a_other_source{.extraction_id = a.extraction_id, .source_id = 4};
  const WorkEvidenceLink b{.extraction_id = "01HZX3Q2V0K8M5N6P7R8S9T0AC", .source_id = 3};
  const WorkEvidenceLink zero{.extraction_id = a.extraction_id, .source_id = 0};
  auto version_two = object_with({});
  version_two.version = 2;
  auto version_zero = object_with({});
  version_zero.version = 0;
  struct Case {
    const char* name;
    WorkObjectV1 object;
    bool valid;
  };
  const Case cases[] = {
      {"plain table", object_with({}), true},
      {"version 2", version_two, false},
      {"version 0", version_zero, false},
      {"64 distinct links", object_with(object_links(64)), true},
      {"65 links", object_with(object_links(65)), false},
      {"one extraction, two sources", object_with({a, a_other_source}), true},
      {"one source, two extractions", object_with({a, b}), true},
      {"the same link twice", object_with({a, b, a}), false},
      {"source 0", object_with({a, zero}), false},
      {"page preview", object_with({}, R"({"kind":"browser_resource_preview"})"), false},
      {"page preview with evidence", object_with({a}, R"({"kind":"browser_resource_preview"})"), false},
      {"unknown kind", object_with({}, R"({"kind":"poem"})"), false},
      {"kind not a string", object_with({}, R"({"kind":5})"), false},
      {"no kind", object_with({}, R"({"rows":[]})"), false},
      {"data not an object", object_with({}, R"(["table"])"), false},
      {"last kind", object_with({}, R"({"kind":"subject"})"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.object), c.valid) << c.name;
}

TEST(WorkObjectJson, WithoutEvidenceAndProvenanceReadsEmptyAndWritesVersionAndData) {
  const auto object =
      corvane_json::from_text<WorkObjectV1>(R"({"version":1,"data":{"kind":"table","rows":[]}})");
  ASSERT_TRUE(object.has_value()) << object.error().display();
  EXPECT_TRUE(object->evidence.empty());
  EXPECT_FALSE(object->provenance.has_value());
  EXPECT_EQ(corvane_json::to_json(*object), R"({"version":1,"data":{"kind":"table","rows":[]}})");
}

TEST(WorkObjectJson, PreservedObjectWritesEveryFieldInOrderAndReadsBack) {
  const std::string text =
      R"({"version":1,"data":{"kind":"findings"},)"
      R"("evidence":[{"extraction_id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","source_id":2}],)"
      R"("provenance":{"objective":"01HZX3Q2V0K8M5N6P7R8S9T0AC","execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD",)"
      R"("artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE","basis":{"kind":"user_revision","revision":"7"},)"
      R"("review":"source_mapped_needs_review"}})";
  const auto object = corvane_json::from_text<WorkObjectV1>(text);
  ASSERT_TRUE(object.has_value()) << object.error().display();
  ASSERT_TRUE(object->provenance.has_value());
  EXPECT_EQ(object->provenance->review, work::WorkOutputReview::SourceMappedNeedsReview);
  EXPECT_EQ(corvane_json::to_json(*object), text);
  EXPECT_TRUE(validate(*object));

  const WorkObjectBasis original{WorkObjectBasis::Original{}};
  EXPECT_EQ(corvane_json::to_json(original), R"({"kind":"original"})");
}

TEST(WorkObjectJson, Refusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"version":1,"data":{"kind":"table"},"extra":1})",
       "unknown field `extra`, expected one of `version`, `data`, `evidence`, `provenance`"},
      {R"({"version":1,"data":{"kind":"poem"}})", nullptr},
      {R"({"version":1,"data":{"rows":[]}})", "missing field `kind`"},
      {R"({"version":1,"data":"table"})", nullptr},
      {R"({"version":1,"data":{"kind":"table"},"evidence":[{"extraction_id":"x","source_id":1,"y":2}]})",
       nullptr},
      {R"({"version":1,"data":{"kind":"table"},"provenance":{"objective":"01HZX3Q2V0K8M5N6P7R8S9T0AC",)"
       R"("execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD","artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE",)"
       R"("basis":{"kind":"user_revision","revision":"7","note":"x"},"review":"mechanical"}})",
       nullptr},
      {R"({"version":1,"data":{"kind":"table"},"provenance":{"objective":"01hzx3q2v0k8m5n6p7r8s9t0ac",)"
       R"("execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD","artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE",)"
       R"("basis":{"kind":"original"},"review":"mechanical"}})",
       nullptr},
  };
  for (const Case& c : cases) {
    const auto object = corvane_json::from_text<WorkObjectV1>(c.text);
    ASSERT_FALSE(object.has_value()) << c.text;
    if (c.message != nullptr) {
      EXPECT_EQ(object.error().message(), c.message) << c.text;
    }
  }
  const auto unknown = corvane_json::from_text<WorkObjectV1>(R"({"version":1,"data":{"kind":"poem"}})");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().message().starts_with("unknown variant `poem`, expected one of `document`"))
      << unknown.error().message();
}

}  // namespace
}  // namespace corvane_core::resources
