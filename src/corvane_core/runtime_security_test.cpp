#include "corvane_core/runtime_security.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::runtime_security {
namespace {

using A = RuntimeSecurityAdvisory;

TEST(RuntimeSecurityAdvisories, EachAdvisorySetsItsOwnFlag) {
  const struct {
    A advisory;
    std::uint8_t bits;
    std::string json;
  } cases[] = {
      {A{A::ReviewOverdue{}}, 1, R"({"kind":"review_overdue"})"},
      {A{A::UpdateRecommended{RuntimeUpdateTarget::Corvane}}, 2,
       R"({"kind":"update_recommended","target":"corvane"})"},
      {A{A::UpdateRecommended{RuntimeUpdateTarget::OperatingSystem}}, 4,
       R"({"kind":"update_recommended","target":"operating_system"})"},
      {A{A::UpdateRecommended{RuntimeUpdateTarget::BrowserRuntime}}, 8,
       R"({"kind":"update_recommended","target":"browser_runtime"})"},
      {A{A::UnreviewedRuntime{}}, 16, R"({"kind":"unreviewed_runtime"})"},
      {A{A::CleanupOverdue{}}, 32, R"({"kind":"cleanup_overdue"})"},
  };
  for (const auto& c : cases) {
    const auto set = RuntimeSecurityAdvisories{}.with_optional(c.advisory);
    EXPECT_EQ(set.bits(), c.bits) << c.json;
    EXPECT_TRUE(set.contains(c.advisory)) << c.json;
    // Adding it again changes nothing.
    EXPECT_EQ(set.with_optional(c.advisory), set) << c.json;
    EXPECT_EQ(set.to_list(), std::vector<A>{c.advisory}) << c.json;
    EXPECT_EQ(corvane_json::to_json(c.advisory), c.json);
    auto read = corvane_json::from_text<A>(c.json);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, c.advisory);
  }
}

TEST(RuntimeSecurityAdvisories, NoAdvisoryLeavesTheSetAndListsInFlagOrder) {
  const auto set = RuntimeSecurityAdvisories{}
                       .with_optional(A{A::CleanupOverdue{}})
                       .with_optional(A{A::UpdateRecommended{RuntimeUpdateTarget::BrowserRuntime}})
                       .with_optional(A{A::ReviewOverdue{}});
  EXPECT_EQ(set.bits(), 1 | 8 | 32);
  EXPECT_EQ(set.with_optional(std::nullopt), set);
  EXPECT_FALSE(set.contains(A{A::UpdateRecommended{RuntimeUpdateTarget::Corvane}}));
  EXPECT_EQ(corvane_json::to_json(set.to_list()),
            R"([{"kind":"review_overdue"},{"kind":"update_recommended","target":"browser_runtime"},)"
            R"({"kind":"cleanup_overdue"}])");
  EXPECT_EQ(RuntimeSecurityAdvisories::from_list(set.to_list()), set);
  EXPECT_EQ(RuntimeSecurityAdvisories::from_bits(0xFF).bits(), RuntimeSecurityAdvisories::kAllFlags);
  EXPECT_TRUE(RuntimeSecurityAdvisories{}.to_list().empty());
}

TEST(RuntimeSecurityAdvisories, ReadingRefusesUnknownKindsTargetsAndKeys) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"kind":"update_recommended"})", "missing field `target`"},
      {R"({"kind":"update_recommended","target":"kernel"})",
       "unknown variant `kernel`, expected one of `corvane`, `operating_system`, `browser_runtime`"},
      {R"({"kind":"ReviewOverdue"})",
       "unknown variant `ReviewOverdue`, expected one of `review_overdue`, `update_recommended`, "
       "`unreviewed_runtime`, `cleanup_overdue`"},
      {R"({"kind":"update_recommended","target":"corvane","why":1})",
       "unknown field `why`, expected `target`"},
  };
  for (const auto& c : cases) {
    auto read = corvane_json::from_text<A>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_TRUE(read.error().display().starts_with(c.message)) << read.error().display();
  }
}

}  // namespace
}  // namespace corvane_core::runtime_security
