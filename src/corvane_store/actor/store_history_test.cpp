#include <functional>

#include <gtest/gtest.h>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/actor/store_test_support.hpp"

namespace corvane_store::actor {
namespace {

using corvane_core::ids::ProfileId;

TEST(StoreHistory, RefusalsAnswerTheirFailureValueWithoutPosting) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;
  Wedge wedge(store);
  struct Case {
    std::string name;
    std::function<bool()> refused;  // true when the call answered its failure value
  };
  const std::vector<std::string> urls_101(101, "https://example.com/");
  const std::vector<Case> cases = {
      {"forget no url", [&] { return !store.forget_history_urls_checked(p, {}).answer.has_value(); }},
      {"forget 101 urls", [&] { return !store.forget_history_urls_checked(p, urls_101).answer.has_value(); }},
      {"forget unchecked 101", [&] { return store.forget_history_urls(p, urls_101).answer == 0; }},
      {"amend disallowed url", [&] { return !store.amend_visit_title(p, "javascript:x", "t"); }},
      {"amend long title",
       [&] { return !store.amend_visit_title(p, "https://a.example/", std::string(2049, 't')); }},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.refused()) << c.name;
    EXPECT_EQ(store.queued(), 0u) << c.name;
  }
}

TEST(StoreHistory, ForgetClearAndAmend) {
  StoreFixture f;
  ASSERT_TRUE(f.store);
  auto& store = *f.store;
  const ProfileId p = f.profile;

  store.record_visit(p, "https://a.example/", "A");
  store.record_visit(p, "https://b.example/", "B");
  store.record_visit(p, "https://c.example/", "C");
  ASSERT_TRUE(store.flush());
  EXPECT_TRUE(store.amend_visit_title(p, "https://a.example/", "A2"));
  EXPECT_EQ(store.forget_history_urls_checked(p, {"https://b.example/", "https://none.example/"}).answer,
            std::optional<std::uint64_t>(1));
  EXPECT_EQ(store.clear_history_checked(p, std::numeric_limits<std::int64_t>::max()).answer,
            std::optional<std::uint64_t>(0));
  EXPECT_EQ(store.clear_history(p, std::nullopt).answer, 2u);
  // A profile whose database is not open fails rather than reporting nothing removed.
  EXPECT_FALSE(store.clear_history_checked(ProfileId::generate(), std::nullopt).answer.has_value());
}

}  // namespace
}  // namespace corvane_store::actor
