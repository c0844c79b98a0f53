#include "corvane_core/blocker/sites/preferences.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::blocker::sites {
namespace {

using Change = SitePreferenceChange;

BlockerSite site(std::string_view text) {
  auto s = BlockerSite::try_from(text);
  EXPECT_TRUE(s) << text;
  return s.value_or(BlockerSite());
}

PersonalHide hide(std::string_view on, std::string selector, std::string label = "Banner",
                  bool enabled = true) {
  return PersonalHide{0, site(on), std::move(selector), std::move(label), enabled};
}

// What every held preferences value must satisfy.
void expect_invariants(const BlockerSitePreferences& preferences) {
  const auto& wire = preferences.wire();
  EXPECT_TRUE(check_wire(wire));
  EXPECT_TRUE(std::is_sorted(wire.paused.begin(), wire.paused.end()));
  EXPECT_EQ(std::adjacent_find(wire.paused.begin(), wire.paused.end()), wire.paused.end());
}

TEST(BlockerSite, CanonicalNamesOnly) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"example.com", true},
      {"Example.com", false},
      {"example.com.", false},
      {"127.0.0.1", true},
      {"[::1]", true},
      {"", false},
      {"bücher.example", false},
      {"xn--bcher-kva.example", true},
      {"example.com:80", false},
      {"a/b", false},
      {"user@example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockerSite::try_from(c.text).has_value(), c.valid) << c.text;
  EXPECT_TRUE(BlockerSite::try_from(std::string(253, 'a')));
  EXPECT_FALSE(BlockerSite::try_from(std::string(254, 'a')));

  EXPECT_EQ(BlockerSite::from_url("https://WWW.Example.com./path")->text(), "www.example.com");
  EXPECT_EQ(BlockerSite::from_url("http://10.0.0.1:8080/")->text(), "10.0.0.1");
  EXPECT_FALSE(BlockerSite::from_url("ftp://example.com/"));
  EXPECT_FALSE(BlockerSite::from_url("about:blank"));
  EXPECT_FALSE(BlockerSite::from_url("https://example.com/" + std::string(32'768, 'a')));
}

TEST(BlockerSitePreferences, PausedSites) {
  BlockerSitePreferences start;
  auto once = start.changed({Change::SetPaused{site("example.com"), true}});
  ASSERT_TRUE(once);
  expect_invariants(*once);
  EXPECT_EQ(once->revision(), 2u);
  EXPECT_TRUE(once->is_paused(site("example.com")));
  auto twice = once->changed({Change::SetPaused{site("example.com"), true}});
  ASSERT_TRUE(twice);
  EXPECT_EQ(*twice, *once);
  auto other = twice->changed({Change::SetPaused{site("a.example"), true}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->wire().paused, (std::vector<BlockerSite>{site("a.example"), site("example.com")}));
  auto resumed = other->changed({Change::SetPaused{site("example.com"), false}});
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->revision(), 4u);
  EXPECT_FALSE(resumed->is_paused(site("example.com")));
  // Resuming a site that is not paused changes nothing.
  EXPECT_EQ(resumed->changed({Change::SetPaused{site("example.com"), false}})->revision(), 4u);
}

TEST(BlockerSitePreferences, Hides) {
  BlockerSitePreferences prefs;
  auto added = prefs.changed({Change::AddHide{hide("example.com", ".ad", "Ads", false)}});
  ASSERT_TRUE(added);
  ASSERT_EQ(added->wire().hides.size(), 1u);
  EXPECT_EQ(added->wire().hides[0].id, 1u);
  EXPECT_EQ(added->wire().next_hide_id, 2u);
  // The same site and selector again enables the disabled hide instead of adding a second one.
  auto again = added->changed({Change::AddHide{hide("example.com", ".ad", "Other label", false)}});
  ASSERT_TRUE(again);
  ASSERT_EQ(again->wire().hides.size(), 1u);
  EXPECT_TRUE(again->wire().hides[0].enabled);
  EXPECT_EQ(again->wire().hides[0].label, "Ads");
  EXPECT_EQ(again->revision(), 3u);
  // Already enabled: nothing changes.
  EXPECT_EQ(again->changed({Change::AddHide{hide("example.com", ".ad")}})->revision(), 3u);
  EXPECT_EQ(again->changed({Change::SetHideEnabled{1, true}})->revision(), 3u);

  auto second = again->changed({Change::AddHide{hide("example.com", "#banner")}});
  ASSERT_TRUE(second);
  auto third = second->changed({Change::AddHide{hide("news.example", "#x")}});
  ASSERT_TRUE(third);
  auto removed = third->changed({Change::RemoveHide{2}});
  ASSERT_TRUE(removed);
  expect_invariants(*removed);
  ASSERT_EQ(removed->wire().hides.size(), 2u);
  EXPECT_EQ(removed->wire().hides[0].id, 1u);
  EXPECT_EQ(removed->wire().hides[1].id, 3u);
  EXPECT_EQ(removed->wire().next_hide_id, 4u);

  EXPECT_EQ(removed->changed({Change::RemoveHide{2}}).error(), BlockerSiteError::UnknownRule);
  EXPECT_EQ(removed->changed({Change::SetHideEnabled{9, false}}).error(), BlockerSiteError::UnknownRule);
  EXPECT_EQ(removed->changed({Change::SetHideEnabled{0, false}}).error(), BlockerSiteError::UnknownRule);
  // A hide the checks refuse makes the change fail.
  EXPECT_EQ(removed->changed({Change::AddHide{hide("example.com", ".y", "   ")}}).error(),
            BlockerSiteError::InvalidRule);
}

TEST(BlockerSitePreferences, Limits) {
  BlockerSitePreferences prefs;
  for (int i = 0; i < 256; ++i) {
    auto next = prefs.changed({Change::AddHide{hide("example.com", ".h" + std::to_string(i))}});
    ASSERT_TRUE(next);
    prefs = *next;
  }
  EXPECT_EQ(prefs.changed({Change::AddHide{hide("example.com", ".h256")}}).error(),
            BlockerSiteError::ResourceLimit);
  for (int i = 0; i < 256; ++i) {
    auto next = prefs.changed({Change::SetPaused{site("s" + std::to_string(i) + ".example"), true}});
    ASSERT_TRUE(next);
    prefs = *next;
  }
  expect_invariants(prefs);
  EXPECT_EQ(prefs.changed({Change::SetPaused{site("s256.example"), true}}).error(),
            BlockerSiteError::ResourceLimit);

  SitePreferencesWire exhausted = BlockerSitePreferences().wire();
  exhausted.revision = kMaxRevision;
  auto at_end = BlockerSitePreferences::try_from(exhausted);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end->changed({Change::SetPaused{site("example.com"), true}}).error(),
            BlockerSiteError::RevisionExhausted);
  exhausted.revision = 1;
  exhausted.next_hide_id = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(BlockerSitePreferences::try_from(exhausted)
                ->changed({Change::AddHide{hide("example.com", ".a")}})
                .error(),
            BlockerSiteError::RevisionExhausted);
}

TEST(BlockerSitePreferences, StoredFormChecks) {
  const SitePreferencesWire good{
      1, 5, 3, {site("b.example"), site("a.example")}, {PersonalHide{2, site("a.example"), ".x", "X", true}}};
  auto read = BlockerSitePreferences::try_from(good);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->wire().paused, (std::vector<BlockerSite>{site("a.example"), site("b.example")}));

  struct Case {
    std::string_view what;
    SitePreferencesWire wire;
    BlockerSiteError error;
  };
  auto with = [&](auto edit) {
    SitePreferencesWire w = good;
    edit(w);
    return w;
  };
  const Case cases[] = {
      {"version 2", with([](auto& w) { w.version = 2; }), BlockerSiteError::InvalidRule},
      {"revision 0", with([](auto& w) { w.revision = 0; }), BlockerSiteError::InvalidRule},
      {"revision 2^63", with([](auto& w) { w.revision = kMaxRevision + 1; }), BlockerSiteError::InvalidRule},
      {"next id 0", with([](auto& w) { w.next_hide_id = 0; }), BlockerSiteError::InvalidRule},
      {"id 0", with([](auto& w) { w.hides[0].id = 0; }), BlockerSiteError::InvalidRule},
      {"id not below next", with([](auto& w) { w.hides[0].id = 3; }), BlockerSiteError::InvalidRule},
      {"repeated id", with([](auto& w) { w.hides.push_back(w.hides[0]); }), BlockerSiteError::InvalidRule},
      {"empty label", with([](auto& w) { w.hides[0].label = ""; }), BlockerSiteError::InvalidRule},
      {"blank label", with([](auto& w) { w.hides[0].label = " \t\u00A0"; }), BlockerSiteError::InvalidRule},
      {"long label", with([](auto& w) { w.hides[0].label = std::string(257, 'l'); }),
       BlockerSiteError::InvalidRule},
      {"control in label", with([](auto& w) { w.hides[0].label = "a\nb"; }), BlockerSiteError::InvalidRule},
      {"empty selector", with([](auto& w) { w.hides[0].selector = ""; }), BlockerSiteError::InvalidRule},
      {"long selector", with([](auto& w) { w.hides[0].selector = std::string(4097, 's'); }),
       BlockerSiteError::InvalidRule},
      {"control in selector", with([](auto& w) { w.hides[0].selector = "a\x7F"; }),
       BlockerSiteError::InvalidRule},
  };
  for (const auto& c : cases) {
    auto result = BlockerSitePreferences::try_from(c.wire);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
  }
  EXPECT_TRUE(
      BlockerSitePreferences::try_from(with([](auto& w) { w.hides[0].selector = std::string(4096, 's'); })));

  // 131 hides of 4,000-byte selectors pass 512 KiB of text; 130 do not.
  SitePreferencesWire big = good;
  big.hides.clear();
  big.next_hide_id = 200;
  for (std::uint64_t id = 1; id <= 131; ++id)
    big.hides.push_back({id, site("a.example"), std::string(4000, 's'), "L", true});
  EXPECT_EQ(BlockerSitePreferences::try_from(big).error(), BlockerSiteError::ResourceLimit);
  big.hides.resize(130);
  EXPECT_TRUE(BlockerSitePreferences::try_from(big));
}

TEST(BlockerSitePreferencesJson, ExactForms) {
  EXPECT_EQ(corvane_json::to_json(BlockerSitePreferences()),
            R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[]})");
  auto prefs = BlockerSitePreferences()
                   .changed({Change::SetPaused{site("z.example"), true}})
                   ->changed({Change::SetPaused{site("a.example"), true}})
                   ->changed({Change::AddHide{hide("a.example", "#cookie", "Cookie banner")}});
  ASSERT_TRUE(prefs);
  const std::string text =
      R"({"version":1,"revision":4,"next_hide_id":2,"paused":["a.example","z.example"],)"
      R"("hides":[{"id":1,"site":"a.example","selector":"#cookie","label":"Cookie banner","enabled":true}]})";
  EXPECT_EQ(corvane_json::to_json(*prefs), text);
  EXPECT_EQ(corvane_json::to_json(prefs->wire()), text);
  auto back = corvane_json::from_text<BlockerSitePreferences>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, *prefs);

  // Read as a set: any order, repeats dropped.
  auto unordered = corvane_json::from_text<BlockerSitePreferences>(
      R"({"version":1,"revision":4,"next_hide_id":1,"paused":["z.example","a.example","z.example"],"hides":[]})");
  ASSERT_TRUE(unordered);
  EXPECT_EQ(unordered->wire().paused, (std::vector<BlockerSite>{site("a.example"), site("z.example")}));

  struct Case {
    std::string_view text;
    std::string_view message;
  };
  const Case cases[] = {
      {R"({"version":1,"revision":1,"next_hide_id":1,"paused":["Example.com"],"hides":[]})",
       "invalid site at line 1 column 67"},
      {R"({"version":2,"revision":1,"next_hide_id":1,"paused":[],"hides":[]})", "invalid rule"},
      {R"({"version":1,"revision":1,"next_hide_id":1,"paused":[],"hides":[],"x":0})",
       "unknown field `x`, expected one of `version`, `revision`, `next_hide_id`, `paused`, `hides` at line "
       "1 column 69"},
      {R"({"version":1,"revision":1,"next_hide_id":1,"paused":[]})",
       "missing field `hides` at line 1 column 55"},
  };
  for (const auto& c : cases) {
    auto result = corvane_json::from_text<BlockerSitePreferences>(c.text);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().display(), c.message) << c.text;
  }
  auto strict_hide = corvane_json::from_text<PersonalHide>(
      R"({"id":1,"site":"a.example","selector":"x","label":"y","enabled":true,"extra":1})");
  EXPECT_FALSE(strict_hide);
}

TEST(BlockerSitePreferencesJson, DescribedAsTheStoredForm) {
  corvane_json::DescriptionCollection collection;
  const auto preferences = corvane_json::describe<BlockerSitePreferences>(collection);
  EXPECT_EQ(preferences, corvane_json::describe<SitePreferencesWire>(collection));
  EXPECT_EQ(preferences, (corvane_json::Shape{corvane_json::ReferenceShape{
                             "corvane_core::blocker::sites::SitePreferencesWire", {}}}));
}

}  // namespace
}  // namespace corvane_core::blocker::sites
