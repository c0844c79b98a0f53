#include "corvane_core/media.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::media {
namespace {

using item::SpaceSection;

ItemId iid(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
ProfileId pid(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n));
}
ids::SpaceId sid(unsigned n) {
  return ids::SpaceId(static_cast<unsigned __int128>(n));
}

// A report whose media object has these members in place of the defaults.
std::string report(std::string_view members) {
  std::string media =
      R"({"t":"Song","a":"Band","d":300,"p":10,"r":1,"s":1,"w":0,"e":0,"q":1,"i":0,"n":"ab12")";
  if (!members.empty()) {
    media += ',';
    media += members;
  }
  return R"({"k":"9F","m":)" + media + "}}";
}

std::optional<MediaSnapshot> media_of(std::string_view text) {
  const auto parsed = parse_report(text);
  return parsed ? parsed->media : std::nullopt;
}

TEST(MediaReport, Reads) {
  const auto parsed = parse_report(report(""));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->key, "9F");
  EXPECT_EQ(parsed->media,
            (MediaSnapshot{300.0, "Song", "Band", "ab12", 10, 1, true, false, false, true, false}));

  EXPECT_EQ(parse_report(R"({"k":"0"})"), (MediaReport{"0", std::nullopt}));
  EXPECT_EQ(parse_report(R"({"k":"0","m":null})"), (MediaReport{"0", std::nullopt}));
  EXPECT_EQ(parse_report(R"(["0",null])"), (MediaReport{"0", std::nullopt}));
  // The array forms hold every member; "d" may be null there but not left out.
  EXPECT_EQ(parse_report(R"(["1",["Song","Band",null,5,1,0,0,0,0,0,"ff"]])")->media,
            (MediaSnapshot{std::nullopt, "Song", "Band", "ff", 5, 1, false, false, false, false, false}));
  EXPECT_EQ(parse_report(R"(["1",["Song","Band",5,1,0,0,0,0,0,"ff"]])"), std::nullopt);
  EXPECT_EQ(parse_report(R"(["1"])"), std::nullopt);
}

TEST(MediaReport, RefusesBrokenReports) {
  const std::vector<std::string> refused = {
      R"({"k":"12345678901234567"})",
      R"({"k":""})",
      R"({"k":"xyz"})",
      R"({"m":null})",
      R"({"k":"1","x":1})",
      R"({"k":1})",
      report(R"("x":1)"),
      report("").replace(report("").find(R"("n":"ab12")"), 10, R"("n":"")"),
      report("").replace(report("").find(R"("s":1)"), 5, R"("s":2)"),
      report("").replace(report("").find(R"("s":1)"), 5, R"("s":256)"),
      report("").replace(report("").find(R"("p":10)"), 6, R"("p":1e999)"),
      report("").replace(report("").find(R"("t":"Song")"), 10, R"("t":5)"),
      "{",
      "",
  };
  for (const std::string& text : refused) EXPECT_EQ(parse_report(text), std::nullopt) << text;

  // 4096 bytes at most, whatever the content.
  std::string padded = report("");
  const std::size_t title_at = padded.find("Song");
  padded.insert(title_at, std::string(kMaxReportBytes - padded.size(), 'x'));
  ASSERT_EQ(padded.size(), kMaxReportBytes);
  EXPECT_TRUE(parse_report(padded).has_value());
  padded.insert(title_at, "x");
  EXPECT_EQ(parse_report(padded), std::nullopt);
}

TEST(MediaReport, ClampsAndCleans) {
  struct Case {
    std::string replace_from;
    std::string replace_to;
    std::optional<double> duration;
    double position;
    double rate;
  };
  const std::vector<Case> cases = {
      {R"("d":300)", R"("d":0)", std::nullopt, 10, 1},
      {R"("d":300)", R"("d":-4)", std::nullopt, 10, 1},
      {R"("d":300)", R"("d":86400.5)", std::nullopt, 10, 1},
      {R"("d":300)", R"("d":null)", std::nullopt, 10, 1},
      {R"("d":300,)", "", std::nullopt, 10, 1},
      {R"("d":300)", R"("d":86400)", 86400.0, 10, 1},
      {R"("d":300)", R"("d":5e-324)", 5e-324, 5e-324, 1},
      {R"("p":10)", R"("p":-5)", 300.0, 0, 1},
      {R"("p":10)", R"("p":500)", 300.0, 300, 1},
      {R"("d":300,"p":10)", R"("d":null,"p":100000)", std::nullopt, 86400, 1},
      {R"("r":1)", R"("r":-1)", 300.0, 10, 0},
      {R"("r":1)", R"("r":20)", 300.0, 10, 16},
  };
  for (const Case& c : cases) {
    std::string text = report("");
    text.replace(text.find(c.replace_from), c.replace_from.size(), c.replace_to);
    const auto media = media_of(text);
    ASSERT_TRUE(media.has_value()) << text;
    EXPECT_EQ(media->duration, c.duration) << text;
    EXPECT_EQ(media->position, c.position) << text;
    EXPECT_EQ(media->rate, c.rate) << text;
  }

  EXPECT_EQ(clean_label(" \u00a0Two\n\twords\u0085 "), "Two words");
  EXPECT_EQ(clean_label("\x01"), "");
  const std::string long_title(300, 'a');
  EXPECT_EQ(clean_label(long_title), std::string(200, 'a'));
  EXPECT_EQ(clean_label(std::string(150, 'a') + " " + std::string(150, 'b')),
            std::string(150, 'a') + " " + std::string(49, 'b'));
  EXPECT_EQ(media_of(report("").replace(report("").find("Song"), 4, R"( Two\r\n\twords )"))->title,
            "Two words");
}

TEST(MediaSnapshot, PositionAfter) {
  MediaSnapshot paused{300.0, "", "", "1", 10, 2, false, false, false, false, false};
  EXPECT_EQ(paused.position_after(100), 10);
  MediaSnapshot playing = paused;
  playing.playing = true;
  EXPECT_EQ(playing.position_after(3), 16);
  EXPECT_EQ(playing.position_after(1000), 300);
  EXPECT_EQ(playing.position_after(-3), 10);
  EXPECT_EQ(playing.position_after(std::numeric_limits<double>::infinity()), 10);
  EXPECT_EQ(playing.position_after(std::nan("")), 10);
  MediaSnapshot waiting = playing;
  waiting.waiting = true;
  EXPECT_EQ(waiting.position_after(3), 10);
  MediaSnapshot live = playing;
  live.duration.reset();
  EXPECT_EQ(live.position_after(1000), 2010);
}

MediaSnapshot song(std::string item, bool playing = true) {
  return MediaSnapshot{300.0, "Song", "Band", std::move(item), 10, 1, playing, false, false, false, false};
}

// Profile 1 with spaces 1 and 2, profile 2 with space 3; web tabs 1 to 4 with views in spaces 1, 1, 2 and
// 3, and a window of profile 2 showing tab 9.
struct Browser {
  items::Items items;
  spaces::Spaces spaces;
  windows::Windows windows;
  windows::WindowId window = 0;

  Browser() {
    EXPECT_TRUE(spaces.insert(spaces::Space{{}, sid(1), pid(1), "A"}));
    EXPECT_TRUE(spaces.insert(spaces::Space{{}, sid(2), pid(1), "B"}));
    EXPECT_TRUE(spaces.insert(spaces::Space{{}, sid(3), pid(2), "C"}));
    const unsigned space_of_tab[] = {1, 1, 2, 3};
    for (unsigned tab = 1; tab <= 4; ++tab) {
      EXPECT_TRUE(
          items.insert_tab(iid(tab), item::in_space(sid(space_of_tab[tab - 1]), SpaceSection::Today)));
      EXPECT_FALSE(items.navigate(iid(tab), "https://music.example/").empty());
    }
    window = windows.create(pid(2), sid(3), 800, 600);
    windows.get_mut(window)->active = iid(9);
  }
  std::optional<ItemId> shown(const MediaPlayers& players, unsigned profile = 1) const {
    const auto player = players.shown(items, spaces, windows, pid(profile));
    return player ? std::optional(player->tab) : std::nullopt;
  }
};

TEST(MediaPlayers, TheLatestStartOffScreenIsShown) {
  Browser browser;
  MediaPlayers players;
  const Instant t0{};
  EXPECT_TRUE(players.observe(iid(1), song("a", false), t0));
  EXPECT_EQ(browser.shown(players), std::nullopt);  // never started
  EXPECT_TRUE(players.observe(iid(1), song("a"), t0));
  EXPECT_TRUE(players.observe(iid(2), song("b"), t0));
  EXPECT_EQ(players.starts(), 2u);
  EXPECT_EQ(browser.shown(players), iid(2));

  // Playing on is no start; a report that changes nothing shown answers false but keeps the arrival time.
  const Instant t1 = t0 + std::chrono::seconds(5);
  EXPECT_FALSE(players.observe(iid(1), song("a"), t1));
  EXPECT_EQ(players.get(iid(1))->observed_at, t1);
  EXPECT_EQ(players.starts(), 2u);

  EXPECT_TRUE(players.dismiss(iid(2)));
  EXPECT_FALSE(players.dismiss(iid(2)));
  EXPECT_EQ(browser.shown(players), iid(1));
  // Pausing and resuming the dismissed item keeps it hidden; another item brings it back.
  EXPECT_TRUE(players.observe(iid(2), song("b", false), t1));
  EXPECT_TRUE(players.observe(iid(2), song("b"), t1));
  EXPECT_EQ(browser.shown(players), iid(1));
  EXPECT_TRUE(players.observe(iid(2), song("c"), t1));
  EXPECT_EQ(players.get(iid(2))->dismissed, std::nullopt);
  EXPECT_EQ(browser.shown(players), iid(2));

  MediaSnapshot ended = song("c");
  ended.ended = true;
  EXPECT_TRUE(players.observe(iid(2), ended, t1));
  EXPECT_EQ(browser.shown(players), iid(1));

  EXPECT_TRUE(players.observe(iid(1), std::nullopt, t1));  // no media: the player goes
  EXPECT_FALSE(players.get(iid(1)).has_value());
  EXPECT_FALSE(players.forget(iid(1)));
  EXPECT_FALSE(players.dismiss(iid(1)));
  EXPECT_EQ(browser.shown(players), std::nullopt);
}

TEST(MediaPlayers, WhatAWindowShowsIsNotShownAgain) {
  Browser browser;
  MediaPlayers players;
  ASSERT_TRUE(players.observe(iid(3), song("a"), Instant{}));
  ASSERT_TRUE(players.observe(iid(1), song("b"), Instant{}));
  EXPECT_EQ(browser.shown(players), iid(1));
  EXPECT_EQ(browser.shown(players, 2), std::nullopt);  // other profiles' players stay theirs

  // The window of profile 2 shows tab 1 in a split: hidden for profile 1 as well.
  browser.windows.get_mut(browser.window)->split =
      split::Pane::branch(split::Axis::Row, 0.5, split::Pane::leaf(iid(9)), split::Pane::leaf(iid(1)));
  EXPECT_EQ(browser.shown(players), iid(3));
  browser.windows.get_mut(browser.window)->active = iid(3);
  EXPECT_EQ(browser.shown(players), std::nullopt);

  // A tab without a view, or gone from the tree, has no player shown.
  browser.windows.get_mut(browser.window)->split.reset();
  EXPECT_EQ(browser.shown(players), iid(1));
  ASSERT_FALSE(browser.items.hibernate(iid(1)).empty());
  EXPECT_EQ(browser.shown(players), std::nullopt);
  ASSERT_TRUE(players.observe(iid(7), song("z"), Instant{}));
  EXPECT_EQ(browser.shown(players), std::nullopt);
}

}  // namespace
}  // namespace corvane_core::media
