#include "corvane_core/work/revision.hpp"

#include <array>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_core/work/fault.hpp"

namespace corvane_core::work {
namespace revision_test {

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

}  // namespace revision_test
}  // namespace corvane_core::work
