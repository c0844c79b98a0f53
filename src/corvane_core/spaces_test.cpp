#include "corvane_core/spaces.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::spaces {
namespace {

SpaceId sid(unsigned n) {
  return SpaceId(static_cast<unsigned __int128>(n));
}
ProfileId pid(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n));
}

SpaceIcon emoji(std::string text) {
  return SpaceIcon{SpaceIcon::Emoji(std::move(text))};
}
SpaceIcon symbol(std::uint8_t index) {
  return SpaceIcon{SpaceIcon::Symbol(index)};
}

const std::string kCustomTheme = R"({"light":{"bg":"#000000","fg":"#ffffff","accent":"#123456"},)"
                                 R"("dark":{"bg":"#000000","fg":"#ffffff","accent":"#123456"}})";

// The registry's invariants: the order and the map hold the same identifiers, each once, at most 512.
void expect_invariant(const Spaces& spaces) {
  EXPECT_LE(spaces.size(), kMaxSpaces);
  EXPECT_EQ(spaces.order().size(), spaces.size());
  for (const SpaceId id : spaces.order()) {
    EXPECT_TRUE(spaces.get(id).has_value());
    EXPECT_EQ(std::ranges::count(spaces.order(), id), 1);
  }
}

TEST(SpaceName, Cleaning) {
  struct Case {
    std::string text;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"  Work ", "Work"},
      {"     ", std::nullopt},
      {"\x01\x02\x7f", std::nullopt},
      {std::string(60, 'a'), std::string(48, 'a')},
      {std::string(47, 'a') + " b", std::string(47, 'a')},
      {"Re\u202Ead", "Read"},
      {std::string(48, '\x01') + "x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(space_name(c.text), c.name) << c.text;
}

TEST(SpaceLook, Validity) {
  struct Case {
    SpaceIcon icon;
    bool valid;
  };
  const Case icons[] = {
      {symbol(0), true},
      {symbol(19), true},
      {symbol(20), false},
      {emoji("\U0001F600"), true},
      {emoji("A"), false},
      {emoji("1\uFE0F\u20E3"), true},
      {emoji("\U0001F600 "), false},
      {emoji("\U0001F600\u00A0"), false},
      {emoji("\U0001F600\u3000"), false},
      {emoji("\U0001F600\x7F"), false},
      {emoji(""), false},
      {emoji("\U0001F468\u200D\U0001F469\u200D\U0001F467"), true},
      {emoji([] {
         std::string eleven;
         for (int i = 0; i < 11; ++i) eleven += "\u2764";
         return eleven;
       }()),
       false},
      {emoji([] {
         std::string nine;  // 9 characters but 36 bytes
         for (int i = 0; i < 9; ++i) nine += "\U0001F600";
         return nine;
       }()),
       false},
  };
  for (const Case& c : icons) {
    EXPECT_EQ(valid(c.icon), c.valid) << corvane_json::to_json(c.icon);
  }

  EXPECT_TRUE(valid(preset_theme("nord")));
  EXPECT_FALSE(valid(preset_theme("custom")));
  EXPECT_TRUE(valid(custom_theme(kCustomTheme)));
  EXPECT_FALSE(valid(custom_theme("{}")));

  EXPECT_TRUE(valid(SpaceLook{}));
  EXPECT_TRUE(is_default(SpaceLook{}));
  EXPECT_TRUE(valid(SpaceLook{symbol(3), 9, preset_theme("paper")}));
  EXPECT_FALSE(is_default(SpaceLook{std::nullopt, 1, std::nullopt}));
  EXPECT_FALSE(valid(SpaceLook{std::nullopt, 10, std::nullopt}));
  EXPECT_FALSE(valid(SpaceLook{symbol(20), 0, std::nullopt}));
  EXPECT_FALSE(valid(SpaceLook{std::nullopt, 0, preset_theme("nosuch")}));

  EXPECT_EQ(sanitized(SpaceLook{std::nullopt, 10, std::nullopt}), SpaceLook{});
  EXPECT_EQ(sanitized(SpaceLook{symbol(20), 4, preset_theme("nosuch")}),
            (SpaceLook{std::nullopt, 4, std::nullopt}));
  const SpaceLook good{emoji("\U0001F600"), 2, custom_theme(kCustomTheme)};
  EXPECT_EQ(sanitized(good), good);
}

TEST(SpaceLookJson, Forms) {
  struct Case {
    SpaceLook look;
    std::string text;
  };
  const Case cases[] = {
      {SpaceLook{}, "{}"},
      {SpaceLook{std::nullopt, 3, std::nullopt}, R"({"color":3})"},
      {SpaceLook{symbol(4), 1, preset_theme("nord")},
       R"({"icon":{"symbol":4},"color":1,"theme":{"preset":"nord"}})"},
      {SpaceLook{emoji("\U0001F600"), 0, custom_theme("{}")},
       "{\"icon\":{\"emoji\":\"\U0001F600\"},\"theme\":{\"custom\":\"{}\"}}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.look), c.text);
    EXPECT_EQ(corvane_json::from_text<SpaceLook>(c.text).value(), c.look) << c.text;
  }
  struct Bad {
    std::string text;
    std::string message;
  };
  const Bad bad[] = {
      {R"({"name":"x"})",
       "unknown field `name`, expected one of `icon`, `color`, `theme` at line 1 column 7"},
      {R"({"icon":{"glyph":1}})",
       "unknown variant `glyph`, expected `symbol` or `emoji` at line 1 column 16"},
      {R"({"theme":{"Preset":"nord"}})",
       "unknown variant `Preset`, expected `preset` or `custom` at line 1 column 18"},
  };
  for (const Bad& b : bad) {
    const auto read = corvane_json::from_text<SpaceLook>(b.text);
    ASSERT_FALSE(read.has_value()) << b.text;
    EXPECT_EQ(read.error().display(), b.message) << b.text;
  }
}

TEST(Spaces, CreateAndInsertLimits) {
  Spaces spaces;
  for (unsigned i = 1; i <= 24; ++i) ASSERT_TRUE(spaces.create(sid(i), pid(1), "S", SpaceLook{}));
  EXPECT_FALSE(spaces.create(sid(25), pid(1), "S", SpaceLook{}));
  // A restored session may hold more than 24 spaces of one profile.
  for (unsigned i = 25; i <= 30; ++i) ASSERT_TRUE(spaces.insert(Space{SpaceLook{}, sid(i), pid(1), "S"}));
  EXPECT_EQ(spaces.of(pid(1)).size(), 30u);
  EXPECT_FALSE(spaces.insert(Space{SpaceLook{}, sid(1), pid(2), "dup"}));
  EXPECT_TRUE(spaces.create(sid(100), pid(2), "Other", SpaceLook{}));
  EXPECT_FALSE(spaces.create(sid(101), pid(2), "  ", SpaceLook{}));
  EXPECT_FALSE(spaces.create(sid(101), pid(2), "Ok", SpaceLook{std::nullopt, 10, std::nullopt}));
  EXPECT_FALSE(spaces.create(sid(100), pid(2), "Again", SpaceLook{}));
  EXPECT_EQ(spaces.get(sid(100))->name, "Other");
  expect_invariant(spaces);

  Spaces full;
  for (unsigned i = 1; i <= kMaxSpaces; ++i)
    ASSERT_TRUE(full.insert(Space{SpaceLook{}, sid(i), pid(i), "S"}));
  EXPECT_FALSE(full.insert(Space{SpaceLook{}, sid(1000), pid(1), "S"}));
  EXPECT_FALSE(full.create(sid(1000), pid(1000), "S", SpaceLook{}));
  expect_invariant(full);
}

// Sequences of operations, each with its expected answer and the order after it, the invariants checked at
// every step. Spaces 1-3 belong to profile 1 and 4-5 to profile 2, created in the order 1, 4, 2, 5, 3.
TEST(Spaces, OperationSequences) {
  using Op = std::function<bool(Spaces&)>;
  struct Step {
    std::string what;
    Op op;
    bool answer;
    std::vector<unsigned> order;
  };
  auto reorder = [](unsigned id, std::optional<unsigned> before) {
    return [=](Spaces& s) { return s.reorder(sid(id), before ? std::optional(sid(*before)) : std::nullopt); };
  };
  auto remove = [](unsigned id) { return [=](Spaces& s) { return s.remove(sid(id)).has_value(); }; };
  auto update = [](unsigned id, std::string name, SpaceLook look) {
    return [=](Spaces& s) { return s.update(sid(id), name, look); };
  };
  auto create = [](unsigned id, unsigned profile) {
    return [=](Spaces& s) { return s.create(sid(id), pid(profile), "New", SpaceLook{}); };
  };
  auto drop_profile = [](unsigned profile, std::vector<unsigned> expected) {
    return [=](Spaces& s) {
      const auto [owner, removed] = s.remove_for_profile(pid(profile));
      std::vector<SpaceId> want;
      for (const unsigned id : expected) want.push_back(sid(id));
      return owner == pid(profile) && removed == want;
    };
  };
  const std::vector<std::vector<Step>> sequences = {
      {
          {"before itself", reorder(1, 1), false, {1, 4, 2, 5, 3}},
          {"before a space of another profile", reorder(1, 4), false, {1, 4, 2, 5, 3}},
          {"before an absent space", reorder(1, 9), false, {1, 4, 2, 5, 3}},
          {"an absent space", reorder(9, std::nullopt), false, {1, 4, 2, 5, 3}},
          {"the last of its profile joins its profile", reorder(3, std::nullopt), true, {1, 4, 2, 3, 5}},
          {"the last of its profile, already there", reorder(3, std::nullopt), false, {1, 4, 2, 3, 5}},
          {"to the end of its profile", reorder(1, std::nullopt), true, {4, 2, 3, 1, 5}},
          {"before the first", reorder(1, 2), true, {4, 1, 2, 3, 5}},
          {"already there", reorder(1, 2), false, {4, 1, 2, 3, 5}},
          {"after the other profile's last", reorder(4, std::nullopt), true, {1, 2, 3, 5, 4}},
      },
      {
          {"a profile's space", remove(1), true, {4, 2, 5, 3}},
          {"absent", remove(1), false, {4, 2, 5, 3}},
          {"another", remove(2), true, {4, 5, 3}},
          {"the profile's only space", remove(3), false, {4, 5, 3}},
          {"a lone space moved without before goes to the end", reorder(3, std::nullopt), false, {4, 5, 3}},
          {"before a space of its profile", reorder(5, 4), true, {5, 4, 3}},
          {"the whole profile", drop_profile(2, {5, 4}), true, {3}},
          {"a profile without spaces", drop_profile(7, {}), true, {3}},
          {"a new space of the emptied profile", create(6, 2), true, {3, 6}},
      },
      {
          {"the same name after cleaning", update(1, "  One ", SpaceLook{}), false, {1, 4, 2, 5, 3}},
          {"a new name", update(1, "Uno", SpaceLook{}), true, {1, 4, 2, 5, 3}},
          {"a new look", update(1, "Uno", SpaceLook{std::nullopt, 2, std::nullopt}), true, {1, 4, 2, 5, 3}},
          {"an invalid look",
           update(1, "Uno", SpaceLook{symbol(20), 0, std::nullopt}),
           false,
           {1, 4, 2, 5, 3}},
          {"an empty name", update(1, "\x01", SpaceLook{}), false, {1, 4, 2, 5, 3}},
          {"an absent space", update(9, "Nine", SpaceLook{}), false, {1, 4, 2, 5, 3}},
      },
  };
  for (const auto& sequence : sequences) {
    Spaces spaces;
    const std::pair<unsigned, unsigned> initial[] = {{1, 1}, {4, 2}, {2, 1}, {5, 2}, {3, 1}};
    for (const auto& [id, profile] : initial) {
      ASSERT_TRUE(spaces.create(sid(id), pid(profile), id == 1 ? "One" : "S", SpaceLook{}));
    }
    for (const Step& step : sequence) {
      EXPECT_EQ(step.op(spaces), step.answer) << step.what;
      std::vector<SpaceId> want;
      for (const unsigned id : step.order) want.push_back(sid(id));
      EXPECT_EQ(spaces.order(), want) << step.what;
      expect_invariant(spaces);
    }
  }
}

TEST(Spaces, Lookups) {
  Spaces spaces;
  ASSERT_TRUE(spaces.create(sid(1), pid(1), "A", SpaceLook{}));
  ASSERT_TRUE(spaces.create(sid(2), pid(2), "B", SpaceLook{}));
  ASSERT_TRUE(spaces.create(sid(3), pid(1), "C", SpaceLook{}));
  EXPECT_EQ(spaces.of(pid(1)), (std::vector{sid(1), sid(3)}));
  EXPECT_EQ(spaces.first_for(pid(2)), sid(2));
  EXPECT_EQ(spaces.first_for(pid(3)), std::nullopt);
  EXPECT_TRUE(spaces.of(pid(3)).empty());
  const Space c = spaces.get(sid(3)).value();
  EXPECT_EQ(c.profile, pid(1));
  EXPECT_EQ(c.name, "C");
  EXPECT_EQ(spaces.get(sid(9)), std::nullopt);
}

}  // namespace
}  // namespace corvane_core::spaces
