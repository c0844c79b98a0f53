#include "corvane_core/work/revision.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/work/fault.hpp"
#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::work {
namespace {

TEST(WorkRevision, ReaderAcceptsOnlyCanonicalDecimalFromOneToI64Max) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;
  };
  constexpr std::array<Case, 20> cases = {{
      {"1", 1},
      {"12", 12},
      {"9223372036854775807", 9223372036854775807ULL},
      {"0", std::nullopt},
      {"00", std::nullopt},
      {"01", std::nullopt},
      {"05", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"9223372036854775808", std::nullopt},   // 2^63
      {"18446744073709551615", std::nullopt},  // u64 max
      {"18446744073709551616", std::nullopt},  // past u64
      {"1a", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1e3", std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto revision = WorkRevision::parse(c.text);
    ASSERT_EQ(revision.has_value(), c.value.has_value());
    if (revision) {
      EXPECT_EQ(revision->value(), *c.value);
      EXPECT_EQ(revision->to_string(), c.text);
    }
  }
  EXPECT_EQ(WorkRevision::kInvalidMessage, "invalid Work revision");
}

TEST(WorkRevision, NextStopsAtTheStorableBound) {
  EXPECT_EQ(WorkRevision(1).next(), WorkRevision(2));
  EXPECT_EQ(WorkRevision(WorkRevision::kMax - 1).next(), WorkRevision(WorkRevision::kMax));
  EXPECT_EQ(WorkRevision(WorkRevision::kMax).next(), std::unexpected(WorkFault::Capacity));
}

// Every spelling reads back to its own value; case and near misses are refused.
TEST(WorkEnumerations, SpellingsAreExact) {
  for (std::size_t i = 0; i < kWorkLifecycleSpellings.size(); ++i) {
    const auto value = parse_work_lifecycle(kWorkLifecycleSpellings[i]);
    ASSERT_TRUE(value);
    EXPECT_EQ(static_cast<std::size_t>(*value), i);
    EXPECT_EQ(to_string(*value), kWorkLifecycleSpellings[i]);
  }
  for (std::size_t i = 0; i < kWorkAuthorSpellings.size(); ++i) {
    const auto value = parse_work_author(kWorkAuthorSpellings[i]);
    ASSERT_TRUE(value);
    EXPECT_EQ(static_cast<std::size_t>(*value), i);
    EXPECT_EQ(to_string(*value), kWorkAuthorSpellings[i]);
  }
  for (std::size_t i = 0; i < kWorkOutputReviewSpellings.size(); ++i) {
    const auto value = parse_work_output_review(kWorkOutputReviewSpellings[i]);
    ASSERT_TRUE(value);
    EXPECT_EQ(static_cast<std::size_t>(*value), i);
    EXPECT_EQ(to_string(*value), kWorkOutputReviewSpellings[i]);
  }
  EXPECT_EQ(to_string(WorkLifecycle::Archived), "archived");
  EXPECT_EQ(to_string(WorkAuthor::LegacyUnknown), "legacy_unknown");
  EXPECT_EQ(to_string(WorkOutputReview::SourceMappedNeedsReview), "source_mapped_needs_review");
  EXPECT_FALSE(parse_work_lifecycle("Active"));
  EXPECT_FALSE(parse_work_lifecycle("active "));
  EXPECT_FALSE(parse_work_author("PrimaryAgent"));
  EXPECT_FALSE(parse_work_output_review("user-acceptance"));
  EXPECT_FALSE(parse_work_output_review(""));
}

// The descriptions the front end's bindings are made from: the declared names, snake_case spellings, and a
// doc text on the author alone.
TEST(WorkEnumerations, Descriptions) {
  struct Expected {
    std::string_view key;
    std::string_view name;
    std::string_view doc;
    std::vector<std::string_view> variants;
  };
  const Expected expected[] = {
      {"corvane_core::work::WorkLifecycle", "WorkLifecycle", "", {"Active", "Archived"}},
      {"corvane_core::work::WorkAuthor",
       "WorkAuthor",
       " Attribution is descriptive history, never authorization.",
       {"User", "PrimaryAgent", "OtherAgent", "LegacyUnknown"}},
      {"corvane_core::work::WorkOutputReview",
       "WorkOutputReview",
       "",
       {"Mechanical", "SourceMappedNeedsReview", "UserAcceptance"}},
  };
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<WorkLifecycle>(collection);
  corvane_json::describe<WorkAuthor>(collection);
  corvane_json::describe<WorkOutputReview>(collection);
  const corvane_json::AttributeSet snake_case = {{corvane_json::attr::kOutputCase, std::string("snake_case")},
                                                 {corvane_json::attr::kInputCase, std::string("snake_case")}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    const corvane_json::NamedDescription* description = collection.find(e.key);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, e.name);
    EXPECT_EQ(description->module_path, "corvane_core::work");
    EXPECT_EQ(description->doc, e.doc);
    ASSERT_TRUE(description->body.has_value());
    const auto& body = std::get<corvane_json::UnionShape>(description->body->value);
    EXPECT_EQ(body.attributes, snake_case);
    std::vector<std::string_view> names;
    for (const auto& variant : body.variants) {
      names.push_back(variant.name);
      EXPECT_TRUE(variant.attributes.empty()) << variant.name;
      EXPECT_TRUE(variant.doc.empty()) << variant.name;
    }
    EXPECT_EQ(names, e.variants);
  }
}

// Read from JSON text by their spellings only, written back the same.
TEST(WorkEnumerations, JsonForms) {
  EXPECT_EQ(corvane_json::to_json(WorkOutputReview::SourceMappedNeedsReview),
            R"("source_mapped_needs_review")");
  EXPECT_EQ(corvane_json::from_text<WorkAuthor>(R"("primary_agent")"), WorkAuthor::PrimaryAgent);
  const auto refused = corvane_json::from_text<WorkOutputReview>(R"("user-acceptance")");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(),
            "unknown variant `user-acceptance`, expected one of `mechanical`, `source_mapped_needs_review`, "
            "`user_acceptance` at line 1 column 17");
}

TEST(WorkFault, FrontEndTextsAndDiagnosticNames) {
  struct Expected {
    std::string_view text;
    std::string_view name;
  };
  constexpr std::array<Expected, 9> expected = {{
      {"invalid", "Invalid"},
      {"capacity", "Capacity"},
      {"conflict", "Conflict"},
      {"not_found", "NotFound"},
      {"profile_unavailable", "ProfileUnavailable"},
      {"unavailable", "Unavailable"},
      {"shutdown", "Shutdown"},
      {"outcome_unknown", "OutcomeUnknown"},
      {"review_required", "ReviewRequired"},
  }};
  ASSERT_EQ(kAllWorkFaults.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kAllWorkFaults[i]), i);
    EXPECT_EQ(to_string(kAllWorkFaults[i]), expected[i].text);
    EXPECT_EQ(debug_name(kAllWorkFaults[i]), expected[i].name);
  }
}

}  // namespace
}  // namespace corvane_core::work
