#include "corvane_core/time.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::time {
namespace {

using Change = FocusEvent::PhaseChange;
constexpr std::int64_t kMin = kMsPerMinute;

TEST(SiteCovers, SubdomainsNeedTheDot) {
  EXPECT_TRUE(site_covers("example.com", "example.com"));
  EXPECT_TRUE(site_covers("example.com", "news.example.com"));
  EXPECT_TRUE(site_covers("example.com", "a.b.example.com"));
  EXPECT_FALSE(site_covers("example.com", "badexample.com"));
  EXPECT_FALSE(site_covers("example.com", "example.com.evil"));
  EXPECT_FALSE(site_covers("news.example.com", "example.com"));
}

TEST(NormalizeSite, Table) {
  struct Case {
    std::string_view text;
    std::optional<std::string> site;
  };
  const Case cases[] = {
      {"  WWW.Example.COM/some/path?q=1  ", "example.com"},
      {"http://www.example.com./", "example.com"},
      {"https://news.example.com:8443/x", "news.example.com"},
      {"www.www.example.com", "www.example.com"},
      {"Bücher.example", "xn--bcher-kva.example"},
      {"localhost", std::nullopt},
      {"127.0.0.1", std::nullopt},
      {"https://[::1]/", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"www.com", std::nullopt},
      {std::string_view("example.com/"), "example.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_site(c.text), c.site) << c.text;
  EXPECT_EQ(normalize_site(std::string(2049, 'a')), std::nullopt);
  EXPECT_EQ(normalize_site(std::string(250, 'a') + ".com"), std::nullopt);
  EXPECT_EQ(normalize_site(std::string(249, 'a') + ".com"), std::string(249, 'a') + ".com");
}

FocusSession session_at(std::int64_t start, std::uint16_t minutes, bool breaks) {
  FocusSession s;
  s.plan = {minutes, breaks};
  s.started_ms = start;
  s.phase = FocusPhase::Focus;
  s.phase_started_ms = start;
  s.phase_ends_ms = start + minutes * kMin;
  return s;
}

TEST(FocusSession, BreakLengths) {
  struct Case {
    std::uint16_t minutes;
    std::int64_t short_break;
    std::int64_t long_break;
  };
  const Case cases[] = {{25, 5, 15}, {10, 3, 9}, {120, 20, 30}, {5, 3, 9}, {60, 12, 30}, {180, 20, 30}};
  for (const auto& c : cases) {
    EXPECT_EQ(short_break_minutes(c.minutes), c.short_break) << c.minutes;
    EXPECT_EQ(long_break_minutes(c.minutes), c.long_break) << c.minutes;
  }
}

TEST(FocusSession, AdvanceCatchesUpOnTheGrid) {
  FocusSession s = session_at(0, 25, true);
  // 2 hours after the first phase's end (25 min): focus 0-25, break -30, focus -55, break -60, focus -85,
  // break -90, focus -115, long break -130, focus -155, break -160 (now is 145).
  auto result = advance(s, 145 * kMin);
  const std::vector<FocusEvent> expected = {
      {Change{FocusPhase::Focus, FocusPhase::Break}},     {Change{FocusPhase::Break, FocusPhase::Focus}},
      {Change{FocusPhase::Focus, FocusPhase::Break}},     {Change{FocusPhase::Break, FocusPhase::Focus}},
      {Change{FocusPhase::Focus, FocusPhase::Break}},     {Change{FocusPhase::Break, FocusPhase::Focus}},
      {Change{FocusPhase::Focus, FocusPhase::LongBreak}}, {Change{FocusPhase::LongBreak, FocusPhase::Focus}},
  };
  EXPECT_EQ(result.events, expected);
  EXPECT_FALSE(result.summary);
  EXPECT_EQ(s.phase, FocusPhase::Focus);
  EXPECT_EQ(s.phase_started_ms, 130 * kMin);
  EXPECT_EQ(s.phase_ends_ms, 155 * kMin);
  EXPECT_EQ(s.rounds, 4u);
  EXPECT_EQ(s.focused_ms, 100 * kMin);
  EXPECT_EQ(focused_ms(s, 145 * kMin), 115 * kMin);
  // Nothing passed: no events.
  EXPECT_TRUE(advance(s, 150 * kMin).events.empty());
}

TEST(FocusSession, WithoutBreaksItEnds) {
  FocusSession s = session_at(1000, 25, false);
  EXPECT_TRUE(advance(s, 1000 + 25 * kMin - 1).events.empty());
  auto result = advance(s, 1000 + 40 * kMin);
  EXPECT_EQ(result.events, std::vector<FocusEvent>{{FocusEvent::Ended{}}});
  EXPECT_EQ(result.summary, (FocusSummary{1000, 1000 + 25 * kMin, 25 * kMin, 1}));
}

TEST(FocusSession, FocusedMs) {
  FocusSession s = session_at(0, 25, true);
  s.focused_ms = 7;
  EXPECT_EQ(focused_ms(s, -5), 7);
  EXPECT_EQ(focused_ms(s, 10 * kMin), 7 + 10 * kMin);
  EXPECT_EQ(focused_ms(s, 90 * kMin), 7 + 25 * kMin);
  s.phase = FocusPhase::Break;
  EXPECT_EQ(focused_ms(s, 10 * kMin), 7);
}

TEST(FocusSession, Allowances) {
  FocusSession s = session_at(0, 25, true);
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(allow(s, "site" + std::to_string(i) + ".com", kMin));
  EXPECT_FALSE(allow(s, "one-more.com", kMin));
  EXPECT_EQ(s.allowances.size(), 32u);
  // Granting a site again replaces its allowance rather than adding one.
  EXPECT_TRUE(allow(s, "site3.com", 2 * kMin));
  EXPECT_EQ(s.allowances.size(), 32u);
  EXPECT_EQ(s.allowances.back(), std::make_tuple(std::string("site3.com"), 7 * kMin));
  // Once the first ones expire there is room again.
  EXPECT_TRUE(allow(s, "one-more.com", 6 * kMin));
  EXPECT_EQ(s.allowances.size(), 2u);

  // Two minutes before the phase ends, an allowance lasts two minutes.
  FocusSession late = session_at(0, 25, true);
  EXPECT_TRUE(allow(late, "example.com", 23 * kMin));
  EXPECT_EQ(std::get<1>(late.allowances[0]), 25 * kMin);

  FocusSession in_break = session_at(0, 25, true);
  in_break.phase = FocusPhase::Break;
  EXPECT_FALSE(allow(in_break, "example.com", kMin));
  EXPECT_FALSE(gate(in_break, {"example.com"}, kMin));
}

TEST(FocusGate, Blocks) {
  FocusSession s = session_at(0, 25, true);
  const std::vector<std::string> blocked = {"example.com", "video.test"};
  EXPECT_FALSE(gate(s, {}, kMin));
  EXPECT_FALSE(gate(s, blocked, 25 * kMin));
  ASSERT_TRUE(allow(s, "news.example.com", kMin));
  auto g = gate(s, blocked, 2 * kMin);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->blocked, blocked);
  EXPECT_EQ(g->allowances, (std::vector<FocusAllowance>{{"news.example.com", 6 * kMin}}));
  EXPECT_TRUE(g->blocks("Example.COM.", 2 * kMin));
  EXPECT_TRUE(g->blocks("www.example.com", 2 * kMin));
  EXPECT_FALSE(g->blocks("news.example.com", 2 * kMin));
  EXPECT_FALSE(g->blocks("a.news.example.com", 2 * kMin));
  EXPECT_TRUE(g->blocks("news.example.com", 6 * kMin));
  EXPECT_FALSE(g->blocks("other.org", 2 * kMin));
}

TEST(FocusSessionJson, ExactForm) {
  FocusSession s = session_at(1'700'000'000'000, 25, true);
  s.rounds = 2;
  s.focused_ms = 3'000'000;
  s.allowances.emplace_back("example.com", 1'700'000'300'000);
  const std::string text =
      R"({"plan":{"minutes":25,"breaks":true},"started_ms":1700000000000,"phase":"focus",)"
      R"("phase_started_ms":1700000000000,"phase_ends_ms":1700001500000,"rounds":2,"focused_ms":3000000,)"
      R"("allowances":[["example.com",1700000300000]]})";
  EXPECT_EQ(corvane_json::to_json(s), text);
  auto back = corvane_json::from_text<FocusSession>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, s);

  FocusSession brk = s;
  brk.phase = FocusPhase::LongBreak;
  EXPECT_NE(corvane_json::to_json(brk).find(R"("phase":"long_break")"), std::string::npos);

  auto unknown = corvane_json::from_text<FocusPlan>(R"({"minutes":25,"breaks":true,"extra":1})");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(),
            "unknown field `extra`, expected `minutes` or `breaks` at line 1 column 35");
  auto missing = corvane_json::from_text<FocusPlan>(R"({"minutes":25})");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "missing field `breaks` at line 1 column 14");
  EXPECT_FALSE(corvane_json::from_text<FocusSession>(R"({"plan":{"minutes":25,"breaks":true}})"));
}

TEST(Ledger, SpendSpreadsBackwardsOverHours) {
  Ledger ledger;
  const ProfileId p(1);
  // 90 minutes ending at 10:30 on day 0.
  ledger.spend({p, "example.com", 10 * kMsPerHour + 30 * kMin, 90 * kMin});
  ledger.spend({p, "example.com", 10 * kMsPerHour, 0});
  const std::vector<LedgerEntry> expected = {{"example.com", 9, 60 * kMin, 0},
                                             {"example.com", 10, 30 * kMin, 0}};
  EXPECT_EQ(ledger.take(p), expected);
  EXPECT_EQ(ledger.size(), 0u);
  // Before the epoch the hours are floored.
  ledger.spend({p, std::nullopt, -kMin, 2 * kMin});
  EXPECT_EQ(ledger.take(p), (std::vector<LedgerEntry>{{std::nullopt, -1, 2 * kMin, 0}}));
}

TEST(Ledger, TakeOrderAndProfiles) {
  Ledger ledger;
  const ProfileId a(1);
  const ProfileId b(2);
  ledger.open(b, "b.com", 0);
  ledger.open(a, std::nullopt, 2 * kMsPerHour);
  ledger.open(a, "z.com", 2 * kMsPerHour);
  ledger.open(a, "m.com", 2 * kMsPerHour + 5);
  ledger.open(a, "m.com", 2 * kMsPerHour + 6);
  ledger.open(a, "z.com", kMsPerHour);
  EXPECT_EQ(ledger.profiles(), (std::vector<ProfileId>{a, b}));
  const std::vector<LedgerEntry> expected = {
      {"z.com", 1, 0, 1}, {"m.com", 2, 0, 2}, {"z.com", 2, 0, 1}, {std::nullopt, 2, 0, 1}};
  EXPECT_EQ(ledger.take(a), expected);
  EXPECT_EQ(ledger.profiles(), std::vector<ProfileId>{b});
  // Restoring adds to what is there.
  ledger.restore(b, {{"b.com", 0, 5, 2}, {std::nullopt, 3, 7, 0}});
  EXPECT_EQ(ledger.take(b), (std::vector<LedgerEntry>{{"b.com", 0, 5, 3}, {std::nullopt, 3, 7, 0}}));
}

TEST(Ledger, KeyLimitDropsNewKeysOnly) {
  Ledger ledger;
  const ProfileId p(1);
  for (std::int64_t h = 0; h < 4096; ++h) ledger.open(p, std::nullopt, h * kMsPerHour);
  EXPECT_EQ(ledger.size(), 4096u);
  ledger.open(p, "new.com", 0);
  EXPECT_EQ(ledger.size(), 4096u);
  ledger.open(p, std::nullopt, 0);
  const auto entries = ledger.take(p);
  ASSERT_EQ(entries.size(), 4096u);
  EXPECT_EQ(entries[0].visits, 2u);
}

TEST(Tracker, VisitsAndIntervals) {
  using namespace std::chrono_literals;
  Tracker tracker;
  const ProfileId p(1);
  const Tracker::Instant t0{};
  EXPECT_EQ(tracker.set(std::nullopt, t0, 0), TrackerChange{});

  auto first = tracker.set(TrackTarget{p, "a.com"}, t0, 0);
  EXPECT_EQ(first.opened, std::make_pair(p, std::string("a.com")));
  EXPECT_FALSE(first.closed);
  // The same target again changes nothing.
  EXPECT_EQ(tracker.set(TrackTarget{p, "a.com"}, t0 + 5s, 5000), TrackerChange{});

  // A browser page in between closes a.com's interval but does not reset the last site.
  auto page = tracker.set(TrackTarget{p, std::nullopt}, t0 + 10s, 10'000);
  EXPECT_FALSE(page.opened);
  EXPECT_EQ(page.closed, (TrackedInterval{p, "a.com", 10'000, 10'000}));
  auto again = tracker.set(TrackTarget{p, "a.com"}, t0 + 12s, 12'000);
  EXPECT_FALSE(again.opened);
  EXPECT_EQ(again.closed, (TrackedInterval{p, std::nullopt, 12'000, 2'000}));

  // Another site in between makes the return a new visit.
  EXPECT_TRUE(tracker.set(TrackTarget{p, "b.com"}, t0 + 13s, 13'000).opened);
  EXPECT_EQ(tracker.set(TrackTarget{p, "a.com"}, t0 + 14s, 14'000).opened,
            std::make_pair(p, std::string("a.com")));

  // A clock that went backwards closes nothing.
  auto back = tracker.set(std::nullopt, t0 + 1s, 15'000);
  EXPECT_FALSE(back.closed);
  EXPECT_FALSE(tracker.current());
}

TEST(Tracker, Forget) {
  Tracker tracker;
  const ProfileId p(1);
  const Tracker::Instant t0{};
  ASSERT_TRUE(tracker.set(TrackTarget{p, "a.com"}, t0, 0).opened);
  tracker.forget(p);
  EXPECT_FALSE(tracker.current());
  // Forgotten: no interval closes, and a.com counts as a new visit.
  auto change = tracker.set(TrackTarget{p, "a.com"}, t0 + std::chrono::seconds(3), 3000);
  EXPECT_FALSE(change.closed);
  EXPECT_TRUE(change.opened);
  tracker.forget(ProfileId(2));
  EXPECT_TRUE(tracker.current());
}

TEST(TimeQuery, Valid) {
  constexpr std::int64_t kLimit = 1'099'511'627'775;
  struct Case {
    TimeQuery query;
    bool valid;
  };
  const Case cases[] = {
      {{std::nullopt, 0, 1, 1}, true},
      {{"example.com", -kLimit, 24, 31}, true},
      {{std::nullopt, kLimit, 1, 1}, true},
      {{std::nullopt, kLimit + 1, 1, 1}, false},
      {{std::nullopt, -kLimit - 1, 1, 1}, false},
      {{std::nullopt, 0, 12, 1}, false},
      {{std::nullopt, 0, 1, 32}, false},
      {{std::nullopt, 0, 1, 0}, false},
      {{"", 0, 1, 1}, false},
      {{std::string(253, 'a'), 0, 1, 1}, true},
      {{std::string(254, 'a'), 0, 1, 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.query.valid(), c.valid);
}

}  // namespace
}  // namespace corvane_core::time
