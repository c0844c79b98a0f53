#include "corvane_core/session.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::session {
namespace {

using ids::ClosedSessionId;
using ids::ProfileId;
using item::BrowserOwnedTab;
using item::Placement;
using item::SpaceSection;
using profiles::ProfileKind;
using split::Axis;

ProfileId pid(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n));
}
SpaceId sid(unsigned n) {
  return SpaceId(static_cast<unsigned __int128>(n));
}
ItemId iid(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
ClosedSessionId cid(unsigned n) {
  return ClosedSessionId(static_cast<unsigned __int128>(n));
}
// The identifier text of a small number: 26 Crockford characters.
std::string idt(unsigned n) {
  static constexpr std::string_view kDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  std::string out(26, '0');
  for (std::size_t i = 26; i-- > 0 && n != 0; n /= 32) out[i] = kDigits[n % 32];
  return out;
}
Placement pin(unsigned space) {
  return item::in_space(sid(space), SpaceSection::Pinned);
}
Placement today(unsigned space) {
  return item::in_space(sid(space), SpaceSection::Today);
}

std::optional<ItemId> parent_of(std::optional<unsigned> parent) {
  return parent ? std::optional(iid(*parent)) : std::nullopt;
}
PersistedItem folder(unsigned id, Placement placement, std::optional<unsigned> parent = std::nullopt,
                     std::string name = "F") {
  return PersistedItem{iid(id), parent_of(parent), std::move(placement),
                       PersistedKind{PersistedKind::Folder{std::move(name)}}};
}
PersistedItem web(unsigned id, Placement placement, std::string url = "https://example.com/",
                  std::optional<unsigned> parent = std::nullopt, double zoom = 1.0,
                  std::optional<std::uint64_t> last_active = std::nullopt) {
  return PersistedItem{iid(id), parent_of(parent), std::move(placement),
                       PersistedKind{PersistedKind::Tab{std::move(url), "T", zoom, last_active}}};
}
PersistedItem page(unsigned id, Placement placement, BrowserOwnedTab which) {
  return PersistedItem{iid(id), std::nullopt, std::move(placement),
                       PersistedKind{PersistedKind::BrowserTab{which}}};
}
PersistedClosedTab closed(unsigned profile, unsigned space, std::string url,
                          std::optional<unsigned> session = std::nullopt,
                          std::optional<std::uint64_t> at = std::nullopt) {
  return PersistedClosedTab{pid(profile),
                            sid(space),
                            std::move(url),
                            "C",
                            1.0,
                            session ? std::optional(cid(*session)) : std::nullopt,
                            at};
}
Pane leaf(unsigned id) {
  return Pane::leaf(iid(id));
}
// A chain of `depth` branches over the leaves first, first + 1, ..., first + depth.
Pane chain(unsigned first, std::size_t depth, double ratio = 0.5) {
  Pane pane = leaf(first + static_cast<unsigned>(depth));
  for (std::size_t i = depth; i-- > 0;)
    pane = Pane::branch(Axis::Col, ratio, leaf(first + static_cast<unsigned>(i)), std::move(pane));
  return pane;
}

// One profile, one space, a few items.
SessionState small_state() {
  SessionState state;
  state.profiles = {PersistedProfile{pid(1), "Me", ProfileKind::Default}};
  state.spaces = {PersistedSpace{sid(1), pid(1), "Home", {}}};
  state.items = {folder(1, pin(1)), web(2, pin(1), "https://a.example/", 1), web(3, today(1))};
  state.active_space = sid(1);
  state.active_item = iid(2);
  state.splits = Pane::branch(Axis::Row, 0.5, leaf(2), leaf(3));
  state.recently_closed = {closed(1, 1, "https://gone.example/", 1, 5000)};
  return state;
}

std::string summary(const RestoredSession& r) {
  return "profiles=" + std::to_string(r.profiles.size()) + " spaces=" + std::to_string(r.spaces.size()) +
         " items=" + std::to_string(r.items.size()) + " active_space=" + (r.active_space ? "y" : "n") +
         " active_item=" + (r.active_item ? "y" : "n") + " split=" + (r.split ? "y" : "n") +
         " closed=" + std::to_string(r.recently_closed.size());
}
constexpr std::string_view kNothing =
    "profiles=0 spaces=0 items=0 active_space=n active_item=n split=n closed=0";

TEST(SessionJson, Forms) {
  EXPECT_EQ(to_json(SessionState{}),
            R"({"profiles":[],"spaces":[],"items":[],"active_space":null,"active_item":null,"splits":null,)"
            R"("recently_closed":[]})");

  SessionState state;
  state.profiles = {PersistedProfile{pid(1), "Me", ProfileKind::Named}};
  spaces::SpaceLook colored;
  colored.color = 3;
  state.spaces = {PersistedSpace{sid(1), pid(1), "Home", {}},
                  PersistedSpace{sid(2), pid(1), "Work", colored}};
  state.items = {folder(1, pin(1)), web(2, pin(1), "https://example.com/", 1, 1.5, 5000),
                 web(3, item::favorites(sid(1))), page(4, today(1), BrowserOwnedTab::Settings)};
  state.active_space = sid(1);
  state.splits = Pane::branch(Axis::Row, 0.25, leaf(2), leaf(3));
  state.recently_closed = {closed(1, 1, "https://a.example/"), closed(1, 2, "https://b.example/", 7, 2000)};
  const std::string p = '"' + idt(1) + '"';
  const std::string expected =
      R"({"profiles":[{"id":)" + p + R"(,"name":"Me","kind":"Named"}],)" + R"("spaces":[{"id":)" + p +
      R"(,"profile":)" + p + R"(,"name":"Home"},{"id":")" + idt(2) + R"(","profile":)" + p +
      R"(,"name":"Work","look":{"color":3}}],)" + R"("items":[{"id":)" + p +
      R"(,"parent":null,"placement":{"Space":{"space":)" + p +
      R"(,"section":"Pinned"}},"kind":{"Folder":{"name":"F"}}},)" + R"({"id":")" + idt(2) + R"(","parent":)" +
      p + R"(,"placement":{"Space":{"space":)" + p +
      R"(,"section":"Pinned"}},"kind":{"Tab":{"url":"https://example.com/","title":"T","zoom":1.5,)" +
      R"("last_active_ms":5000}}},)" + R"({"id":")" + idt(3) +
      R"(","parent":null,"placement":{"Favorites":{"space":)" + p +
      R"(}},"kind":{"Tab":{"url":"https://example.com/","title":"T","zoom":1.0}}},)" + R"({"id":")" + idt(4) +
      R"(","parent":null,"placement":{"Space":{"space":)" + p +
      R"(,"section":"Today"}},"kind":{"BrowserTab":{"page":"settings"}}}],)" + R"("active_space":)" + p +
      R"(,"active_item":null,)" + R"("splits":{"Branch":{"axis":"Row","ratio":0.25,"a":{"Leaf":")" + idt(2) +
      R"("},"b":{"Leaf":")" + idt(3) + R"("}}},)" + R"("recently_closed":[{"profile":)" + p + R"(,"space":)" +
      p + R"(,"url":"https://a.example/","title":"C","zoom":1.0},)" + R"({"profile":)" + p + R"(,"space":")" +
      idt(2) + R"(","url":"https://b.example/","title":"C","zoom":1.0,"session_id":")" + idt(7) +
      R"(","closed_at_ms":2000}]})";
  EXPECT_EQ(to_json(state), expected);
  const auto back = read_json(expected);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, state);
}

TEST(SessionJson, BrowserPagesAndKindsReadOnlyInTheirForms) {
  const auto kind = [](std::string_view text) { return corvane_json::from_text<PersistedKind>(text); };
  const auto source = kind(R"({"BrowserTab":{"page":"source"}})");
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(std::get<PersistedKind::BrowserTab>(source->value).page, BrowserOwnedTab::Source);
  EXPECT_FALSE(kind(R"({"BrowserTab":{"page":"Source"}})").has_value());
  EXPECT_FALSE(kind(R"("Tab")").has_value());  // every kind carries fields
  EXPECT_TRUE(kind(R"({"Tab":{"url":"https://a.example/","title":"A","zoom":1}})").has_value());
}

TEST(SessionSnapshot, WritesWhatASessionKeeps) {
  profiles::Profiles profiles;
  ASSERT_TRUE(profiles.insert(profiles::Profile{pid(1), "Me", ProfileKind::Default}));
  ASSERT_TRUE(profiles.insert(profiles::Profile{pid(2), "Private", ProfileKind::Incognito}));
  spaces::Spaces spaces;
  ASSERT_TRUE(spaces.insert(spaces::Space{{}, sid(1), pid(1), "Home"}));
  ASSERT_TRUE(spaces.insert(spaces::Space{{}, sid(2), pid(2), "Secret"}));
  items::Items items;
  const auto url = [](std::string_view text) { return *corvane_url::Url::parse(text); };
  ASSERT_TRUE(items.insert(item::Item{std::nullopt, item::ItemKind{item::Folder{"F"}}, pin(1), iid(1)}));
  item::TabState in_folder = item::TabState::fresh(item::PageKind::Web);
  in_folder.url = url("https://a.example/");
  ASSERT_TRUE(items.insert(item::Item{iid(1), item::ItemKind{in_folder}, pin(1), iid(2)}));
  ASSERT_TRUE(items.insert_source_tab(iid(3), pin(1), "Source"));
  ASSERT_TRUE(items.insert_tab(iid(4), pin(1)));  // never committed
  ASSERT_TRUE(items.insert(item::Item{
      std::nullopt, item::ItemKind{item::TabState::fresh(item::PageKind::Settings)}, today(1), iid(5)}));
  ASSERT_TRUE(items.insert_unloaded_tab(iid(6), item::favorites(sid(1)), url("https://b.example/"), "B"));
  ASSERT_TRUE(items.insert_unloaded_tab(iid(7), pin(2), url("https://private.example/"), "P"));
  ASSERT_TRUE(items.insert_extension_tab(iid(8), today(1)));

  const Pane written = Pane::branch(Axis::Row, 0.5, leaf(2), leaf(6));
  SessionState state = snapshot_with_recently_closed(profiles, spaces, items, sid(1), iid(2), written,
                                                     {closed(2, 2, "https://private.example/")});
  ASSERT_EQ(state.profiles.size(), 1u);
  ASSERT_EQ(state.spaces.size(), 1u);
  std::vector<ItemId> order;
  for (const PersistedItem& entry : state.items) order.push_back(entry.id);
  EXPECT_EQ(order, (std::vector{iid(6), iid(1), iid(2), iid(5)}));  // favorites, pinned, today; pre-order
  EXPECT_EQ(state.active_item, iid(2));
  EXPECT_EQ(state.splits, written);
  EXPECT_TRUE(state.recently_closed.empty());

  // What was not written cannot be in front or in the split; an incognito space is never in front.
  EXPECT_EQ(
      snapshot_with_recently_closed(profiles, spaces, items, sid(1), iid(3), std::nullopt, {}).active_item,
      std::nullopt);
  EXPECT_EQ(
      snapshot_with_recently_closed(profiles, spaces, items, sid(1), iid(1), std::nullopt, {}).active_item,
      std::nullopt);  // a folder
  EXPECT_EQ(snapshot_with_recently_closed(profiles, spaces, items, sid(1), iid(2),
                                          Pane::branch(Axis::Row, 0.5, leaf(2), leaf(4)), {})
                .splits,
            std::nullopt);
  const SessionState hidden =
      snapshot_with_recently_closed(profiles, spaces, items, sid(2), iid(7), written, {});
  EXPECT_EQ(hidden.active_space, std::nullopt);
  EXPECT_EQ(hidden.active_item, std::nullopt);
  EXPECT_EQ(hidden.splits, std::nullopt);

  // What a snapshot writes restores to the same snapshot.
  EXPECT_EQ(canonicalize(state), state);
}

TEST(SessionRestore, DropsEntriesOneByOne) {
  SessionState state;
  state.profiles = {PersistedProfile{pid(1), "", ProfileKind::Default},
                    PersistedProfile{pid(2), "Private", ProfileKind::Incognito},
                    PersistedProfile{pid(1), "Again", ProfileKind::Named}};
  state.spaces = {PersistedSpace{sid(1), pid(1), "\x01", {}}, PersistedSpace{sid(2), pid(2), "Secret", {}}};
  const std::uint64_t k2p53 = std::uint64_t{1} << 53;
  state.items = {
      folder(1, pin(1), std::nullopt, ""),
      web(2, pin(1), "file:///etc/passwd", 1),  // refused address, its folder stays
      web(3, pin(1), "not a url"),
      web(4, pin(1), "https://a.example/", 5),  // its parent comes later
      folder(5, pin(1)),
      page(6, today(1), BrowserOwnedTab::Settings),
      page(7, pin(1), BrowserOwnedTab::Settings),  // a second settings page of the space
      page(8, today(1), BrowserOwnedTab::Source),
      page(9, item::favorites(sid(1)), BrowserOwnedTab::Extensions),
      web(10, today(1), "HTTPS://Z.example", std::nullopt, 10.0, 999),
      web(11, today(1), "https://y.example/", std::nullopt, 0.1, k2p53),
      web(12, today(1), "https://x.example/", std::nullopt, 2.0, k2p53 - 1),
      web(13, pin(2), "https://private.example/"),
  };
  state.active_space = sid(1);
  state.active_item = iid(5);  // a folder is never the item in front
  state.splits = Pane::branch(Axis::Row, 0.96, leaf(10), leaf(11));

  RestoredSession r = restore(state);
  EXPECT_EQ(summary(r), "profiles=1 spaces=1 items=6 active_space=y active_item=n split=n closed=0");
  EXPECT_EQ(r.profiles.get(pid(1))->name, "Profile");
  EXPECT_EQ(r.spaces.get(sid(1))->name, "Space");
  EXPECT_EQ(std::get<item::Folder>(r.items.get(iid(1))->kind.value).name, "Folder");
  for (const unsigned gone : {2u, 3u, 4u, 7u, 8u, 9u, 13u}) EXPECT_FALSE(r.items.get(iid(gone))) << gone;
  EXPECT_EQ(r.items.tab(iid(10))->url->href(), "https://z.example/");
  EXPECT_EQ(r.items.tab(iid(10))->zoom, 3.0);
  EXPECT_EQ(r.items.tab(iid(10))->last_active_ms, std::nullopt);
  EXPECT_EQ(r.items.tab(iid(11))->zoom, 0.3);
  EXPECT_EQ(r.items.tab(iid(11))->last_active_ms, std::nullopt);
  EXPECT_EQ(r.items.tab(iid(12))->last_active_ms, k2p53 - 1);
  EXPECT_FALSE(r.items.tab(iid(12))->has_view);
  EXPECT_EQ(r.items.tab(iid(6))->kind, item::PageKind::Settings);

  // The same tab twice in a split drops the split, not the tabs.
  state.splits = Pane::branch(Axis::Row, 0.5, leaf(10), leaf(10));
  state.active_item = iid(10);
  r = restore(state);
  EXPECT_EQ(summary(r), "profiles=1 spaces=1 items=6 active_space=y active_item=y split=n closed=0");
  state.splits = Pane::branch(Axis::Row, 0.95, leaf(10), leaf(11));
  EXPECT_EQ(restore(state).split, state.splits);
  state.splits = Pane::branch(Axis::Row, 0.5, leaf(10), leaf(6));  // a settings page is no split leaf
  EXPECT_EQ(restore(state).split, std::nullopt);
}

TEST(SessionRestore, RecentlyClosedTabs) {
  SessionState state = small_state();
  state.recently_closed.clear();
  for (unsigned i = 1; i <= 40; ++i)
    state.recently_closed.push_back(closed(1, 1, "https://c.example/" + std::to_string(i), i, 1000 + i));
  RestoredSession r = restore(state);
  ASSERT_EQ(r.recently_closed.size(), 32u);
  EXPECT_EQ(r.recently_closed.front().url, "https://c.example/9");
  EXPECT_EQ(r.recently_closed.back().url, "https://c.example/40");

  state.recently_closed = {
      closed(1, 1, "https://old.example/", 5, 2000),  // the same session as a newer entry
      closed(1, 1, "https://new.example/", 5, 3000),
      closed(1, 1, "https://half.example/", 6),        // a session without a close time
      closed(1, 1, "https://early.example/", 7, 999),  // a close time out of range
      closed(1, 1, "file:///etc/passwd"),
      closed(1, 9, "https://nospace.example/"),
      closed(1, 1, "https://legacy.example"),
  };
  state.recently_closed.back().zoom = 9.0;
  state.recently_closed.back().title = "\x7f";
  r = restore(state);
  ASSERT_EQ(r.recently_closed.size(), 2u);
  EXPECT_EQ(r.recently_closed[0].url, "https://new.example/");
  EXPECT_EQ(r.recently_closed[1], (PersistedClosedTab{pid(1), sid(1), "https://legacy.example/", "Untitled",
                                                      3.0, std::nullopt, std::nullopt}));
}

// The largest session a restore keeps: 64 profiles, 512 spaces, 1024 items and a split 64 branches deep, with
// one more of each that is ignored.
SessionState largest_state(std::size_t split_depth) {
  SessionState state;
  for (unsigned p = 0; p <= 64; ++p)
    state.profiles.push_back(PersistedProfile{pid(p + 1), "P", ProfileKind::Named});
  for (unsigned s = 0; s <= 512; ++s)
    state.spaces.push_back(PersistedSpace{sid(s + 1), pid(s % 64 + 1), "S" + std::to_string(s), {}});
  for (unsigned i = 1; i <= 1025; ++i) {
    const unsigned space = i <= 100 ? 1 : (i % 512) + 1;
    state.items.push_back(web(i, today(space), "https://e.example/" + std::to_string(i)));
  }
  state.active_space = sid(1);
  state.active_item = iid(1);
  state.splits = chain(1, split_depth, 0.05);
  return state;
}

TEST(SessionRestore, RoundTripAtTheLimits) {
  const SessionState state = largest_state(split::kMaxDepth);
  const RestoredSession r = restore(state);
  EXPECT_EQ(summary(r), "profiles=64 spaces=512 items=1024 active_space=y active_item=y split=y closed=0");

  const SessionState saved = canonicalize(state);
  EXPECT_EQ(saved.profiles.size(), 64u);
  EXPECT_EQ(saved.spaces.size(), 512u);
  EXPECT_EQ(saved.items.size(), 1024u);
  EXPECT_EQ(saved.splits, state.splits);
  const std::string text = to_json(saved);
  const auto back = read_json(text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, saved);
  EXPECT_EQ(canonicalize(*back), saved);
  // The default depth of the JSON reader could not read it back.
  EXPECT_FALSE(corvane_json::from_text<SessionState>(text).has_value());

  // One branch deeper: the split goes, everything else stays.
  EXPECT_EQ(summary(restore_json(to_json(largest_state(split::kMaxDepth + 1)))),
            "profiles=64 spaces=512 items=1024 active_space=y active_item=y split=n closed=0");
}

TEST(SessionRestore, DamagedDocumentsRestoreNothingOrWhatIsSound) {
  const std::string base = to_json(small_state());
  ASSERT_EQ(summary(restore_json(base)),
            "profiles=1 spaces=1 items=3 active_space=y active_item=y split=y closed=1");

  // Truncated anywhere: nothing at all, never part of it.
  for (std::size_t cut = 0; cut < base.size(); ++cut)
    EXPECT_EQ(summary(restore_json(std::string_view(base).substr(0, cut))), kNothing) << "cut at " << cut;

  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string text = base;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  std::string deep = R"({"Leaf":")" + idt(2) + R"("})";
  for (int i = 0; i < 200; ++i)
    deep = R"({"Branch":{"axis":"Row","ratio":0.5,"a":)" + deep + R"(,"b":{"Leaf":")" + idt(3) + R"("}}})";
  const std::string splits = R"("splits":{"Branch":{"axis":"Row","ratio":0.5,"a":{"Leaf":")" + idt(2) +
                             R"("},"b":{"Leaf":")" + idt(3) + R"("}}})";
  ASSERT_NE(base.find(splits), std::string::npos);

  struct Case {
    std::string text;
    std::string_view outcome;
  };
  const std::vector<Case> cases = {
      {"", kNothing},
      {"null", kNothing},
      {"[]", kNothing},
      {"{}", kNothing},
      {base + "x", kNothing},
      {replaced(R"("profiles":[)", R"("profiles":{"a":[)"), kNothing},
      {replaced(R"("zoom":1.0)", R"("zoom":"1")"), kNothing},
      {replaced(R"("kind":"Default")", R"("kind":"Guest")"), kNothing},
      {replaced(R"({"Folder":{"name":"F"}})", R"("Folder")"), kNothing},
      {replaced(R"("parent":null)", R"("parent":7)"), kNothing},
      {replaced(R"("closed_at_ms":5000)", R"("closed_at_ms":-1)"), kNothing},
      {replaced(R"("closed_at_ms":5000)", R"("closed_at_ms":5000.5)"), kNothing},
      {replaced(R"("id":")" + idt(1), R"("id":"not an identifier)"), kNothing},
      {replaced(splits, R"("splits":)" + deep), kNothing},  // nested beyond what the reader takes
      {replaced(R"("ratio":0.5)", R"("ratio":null)"), kNothing},
      // Sound documents whose entries break the rules: those entries go.
      {replaced(R"("profiles":[)", R"("unknown":[1,{"x":2}],"profiles":[)"),
       "profiles=1 spaces=1 items=3 active_space=y active_item=y split=y closed=1"},
      {replaced(R"("ratio":0.5)", R"("ratio":0.01)"),
       "profiles=1 spaces=1 items=3 active_space=y active_item=y split=n closed=1"},
      {replaced(R"("kind":"Default")", R"("kind":"Incognito")"), kNothing},
      {replaced(R"("active_space":")" + idt(1), R"("active_space":")" + idt(9)),
       "profiles=1 spaces=1 items=3 active_space=n active_item=n split=n closed=1"},
      {replaced(R"("url":"https://a.example/")", R"("url":"javascript:void")"),
       "profiles=1 spaces=1 items=2 active_space=y active_item=n split=n closed=1"},
      {replaced(R"(,"recently_closed":[)", R"(,"ignored":[)"),
       "profiles=1 spaces=1 items=3 active_space=y active_item=y split=y closed=0"},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    EXPECT_EQ(summary(restore_json(cases[n].text)), cases[n].outcome)
        << "case " << n << ": " << cases[n].text;
  }
}

}  // namespace
}  // namespace corvane_core::session
