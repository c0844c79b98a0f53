#include "corvane_core/blocker/sites/prepared.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_base/fingerprint.hpp"

namespace corvane_core::blocker::sites {
namespace {

TEST(PreparedBlockerSites, StyleSheetsAndDigests) {
  const std::map<std::string, SiteEntry> entries = {
      {"example.com", {false, {"b", "a"}}},
      {"paused.example", {true, {}}},
  };
  auto prepared = PreparedBlockerSites::create(7, entries);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->revision(), 7u);
  const PreparedSite& site = prepared->sites().at("example.com");
  EXPECT_EQ(*site.css, "a{display:none!important}\nb{display:none!important}\n");
  EXPECT_EQ(site.digest, corvane_base::fingerprint::sha256("corvane-personal-site-policy-v1" + *site.css));
  EXPECT_FALSE(site.paused);
  const PreparedSite& paused = prepared->sites().at("paused.example");
  EXPECT_EQ(*paused.css, "");
  EXPECT_TRUE(paused.paused);
}

TEST(PreparedBlockerSites, Refusals) {
  const std::map<std::string, SiteEntry> one = {{"example.com", {false, {"a"}}}};
  EXPECT_FALSE(PreparedBlockerSites::create(0, one));
  EXPECT_FALSE(PreparedBlockerSites::create(std::uint64_t{1} << 63, one));
  EXPECT_TRUE(PreparedBlockerSites::create((std::uint64_t{1} << 63) - 1, one));

  std::map<std::string, SiteEntry> many;
  for (int i = 0; i < 512; ++i) many["s" + std::to_string(i) + ".example"] = {};
  EXPECT_TRUE(PreparedBlockerSites::create(1, many));
  many["one-more.example"] = {};
  EXPECT_FALSE(PreparedBlockerSites::create(1, many));

  // Each selector costs its length and 25 bytes of declaration.
  std::map<std::string, SiteEntry> large = {{"e.com", {false, {}}}};
  const std::size_t room = kMaxPreparedBytes - 5 - 25;
  large["e.com"].selectors.insert(std::string(room, 'x'));
  EXPECT_TRUE(PreparedBlockerSites::create(1, large));
  large["e.com"].selectors = {std::string(room + 1, 'x')};
  EXPECT_FALSE(PreparedBlockerSites::create(1, large));
}

TEST(PreparedBlockerSites, SameContentIgnoresRevision) {
  const std::map<std::string, SiteEntry> entries = {{"example.com", {false, {"a"}}}};
  auto first = PreparedBlockerSites::create(1, entries);
  auto second = PreparedBlockerSites::create(9, entries);
  EXPECT_TRUE(PreparedBlockerSites::same_content(*first, *second));
  auto paused = PreparedBlockerSites::create(2, {{"example.com", {true, {"a"}}}});
  EXPECT_FALSE(PreparedBlockerSites::same_content(*first, *paused));
  auto other_css = PreparedBlockerSites::create(2, {{"example.com", {false, {"b"}}}});
  EXPECT_FALSE(PreparedBlockerSites::same_content(*first, *other_css));
  auto other_site = PreparedBlockerSites::create(2, {{"example.org", {false, {"a"}}}});
  EXPECT_FALSE(PreparedBlockerSites::same_content(*first, *other_site));
  auto more = PreparedBlockerSites::create(2, {{"example.com", {false, {"a"}}}, {"example.org", {}}});
  EXPECT_FALSE(PreparedBlockerSites::same_content(*first, *more));
}

}  // namespace
}  // namespace corvane_core::blocker::sites
