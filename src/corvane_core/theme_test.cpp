#include "corvane_core/theme.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::theme {
namespace {

ThemeColor color(std::string_view text) {
  const auto c = parse_color(text);
  EXPECT_TRUE(c.has_value()) << text;
  return c.value_or(ThemeColor{});
}

const std::string kNordCustom = R"({"light":{"bg":"#eceff4","fg":"#2e3440","accent":"#5e81ac"},)"
                                R"("dark":{"bg":"#2e3440","fg":"#eceff4","accent":"#88c0d0"},"from":"nord"})";

TEST(ThemeColor, TextIsHashAndSixLowerCaseDigits) {
  EXPECT_EQ(parse_color("#0a1bff"), (ThemeColor{0x0a, 0x1b, 0xff}));
  EXPECT_EQ(to_text(ThemeColor{0x0a, 0x1b, 0xff}), "#0a1bff");
  for (const std::string_view bad : {"#FFFFFF", "#fff", "0a1bff", "#0a1bff0", "#0a1bfg", "", "#"}) {
    EXPECT_FALSE(parse_color(bad).has_value()) << bad;
  }
}

TEST(ThemePresets, LookupIsByExactIdInTableOrder) {
  ASSERT_EQ(kPresets.size(), 13u);
  EXPECT_EQ(kPresets.front().id, "corvane");
  EXPECT_EQ(kPresets.back().id, "github");
  const auto rose = preset("rose-pine");
  ASSERT_TRUE(rose.has_value());
  EXPECT_EQ(rose->name, "Ros\u00e9 Pine");
  EXPECT_EQ(rose->dark.accent, color("#ebbcba"));
  EXPECT_FALSE(preset("Nord").has_value());
  EXPECT_FALSE(preset("custom").has_value());
  EXPECT_TRUE(theme_allowed("custom"));
  EXPECT_TRUE(theme_allowed("tokyo-night"));
  EXPECT_FALSE(theme_allowed("nosuch"));
  EXPECT_FALSE(theme_allowed(""));
}

TEST(ThemeContrast, OnlyTheExactDecimalTextOfZeroToHundred) {
  for (const std::string_view good : {"0", "7", "50", "99", "100"})
    EXPECT_TRUE(contrast_allowed(good)) << good;
  for (const std::string_view bad : {"", "101", "-1", "+5", "05", "50.0", "1000", " 5", "5 ", "00"}) {
    EXPECT_FALSE(contrast_allowed(bad)) << bad;
  }
}

TEST(ThemeCustom, Reading) {
  const std::string seeds = R"({"bg":"#000000","fg":"#ffffff","accent":"#123456"})";
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {kNordCustom, true},
      {R"({"light":)" + seeds + R"(,"dark":)" + seeds + "}", true},
      {R"({"light":)" + seeds + R"(,"dark":)" + seeds + R"(,"from":null})", true},
      {R"([["#000000","#ffffff","#123456"],)" + seeds + "]", true},
      {R"([)" + seeds + "," + seeds + R"(,"paper"])", true},
      {R"({"light":)" + seeds + "}", false},
      {R"({"light":)" + seeds + R"(,"dark":)" + seeds + R"(,"x":1})", false},
      {R"({"light":)" + seeds + R"(,"dark":)" + seeds + R"(,"light":)" + seeds + "}", false},
      {R"({"light":)" + seeds + R"(,"dark":)" + seeds + R"(,"from":"nosuch"})", false},
      {R"({"light":)" + seeds + R"(,"dark":)" + seeds + R"(,"from":"custom"})", false},
      {R"({"light":{"bg":"#FFFFFF","fg":"#ffffff","accent":"#123456"},"dark":)" + seeds + "}", false},
      {R"({"light":{"bg":"#fff","fg":"#ffffff","accent":"#123456"},"dark":)" + seeds + "}", false},
      {R"({"light":{"bg":"#000000","fg":"#ffffff"},"dark":)" + seeds + "}", false},
      {R"({"light":{"bg":"#000000","fg":"#ffffff","accent":"#123456","x":""},"dark":)" + seeds + "}", false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_custom(c.text).has_value(), c.accepted) << c.text;

  const auto nord = parse_custom(kNordCustom);
  ASSERT_TRUE(nord.has_value());
  EXPECT_EQ(nord->from, "nord");
  EXPECT_EQ(nord->light, preset("nord")->light);
  EXPECT_EQ(nord->dark, preset("nord")->dark);
}

TEST(ThemeCustom, LimitIs320Bytes) {
  const std::string base = R"({"light":{"bg":"#000000","fg":"#ffffff","accent":"#123456"},)"
                           R"("dark":{"bg":"#000000","fg":"#ffffff","accent":"#123456"}})";
  // Blanks are JSON white space, so only the length decides.
  const std::string at_limit = std::string(kMaxCustomBytes - base.size(), ' ') + base;
  EXPECT_TRUE(parse_custom(at_limit).has_value());
  EXPECT_FALSE(parse_custom(" " + at_limit).has_value());
}

TEST(ThemeWithAccent, FromAPresetWritesSortedCompactText) {
  const auto text = with_accent("nord", std::nullopt, color("#ff0000"), color("#00ff00"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({"dark":{"accent":"#00ff00","bg":"#2e3440","fg":"#eceff4"},"from":"nord",)"
                   R"("light":{"accent":"#ff0000","bg":"#eceff4","fg":"#2e3440"}})");
  const auto back = parse_custom(*text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->from, "nord");
  EXPECT_EQ(back->light.accent, color("#ff0000"));
  EXPECT_EQ(back->dark.accent, color("#00ff00"));
  EXPECT_EQ(back->light.bg, preset("nord")->light.bg);
}

TEST(ThemeWithAccent, FromACustomThemeKeepsItsSeedsAndOrigin) {
  const std::string no_from = R"({"light":{"bg":"#000000","fg":"#ffffff","accent":"#123456"},)"
                              R"("dark":{"bg":"#101010","fg":"#efefef","accent":"#654321"}})";
  EXPECT_EQ(with_accent("custom", no_from, color("#aaaaaa"), color("#bbbbbb")),
            R"({"dark":{"accent":"#bbbbbb","bg":"#101010","fg":"#efefef"},)"
            R"("light":{"accent":"#aaaaaa","bg":"#000000","fg":"#ffffff"}})");
  const auto from_nord = with_accent("custom", kNordCustom, color("#aaaaaa"), color("#bbbbbb"));
  ASSERT_TRUE(from_nord.has_value());
  EXPECT_EQ(parse_custom(*from_nord)->from, "nord");

  EXPECT_FALSE(with_accent("custom", std::nullopt, color("#aaaaaa"), color("#bbbbbb")).has_value());
  EXPECT_FALSE(with_accent("custom", "{}", color("#aaaaaa"), color("#bbbbbb")).has_value());
  EXPECT_FALSE(with_accent("nosuch", std::nullopt, color("#aaaaaa"), color("#bbbbbb")).has_value());
}

TEST(ThemeResolve, DefaultLookAndContrast) {
  struct Case {
    std::string id;
    std::optional<std::string> custom;
    std::uint8_t contrast;
    bool increase;
    bool is_default;
    std::uint8_t resolved_contrast;  // when not the default look
  };
  const Case cases[] = {
      {"corvane", std::nullopt, 50, false, true, 0},   {"corvane", std::nullopt, 51, false, false, 51},
      {"corvane", std::nullopt, 50, true, false, 100}, {"corvane", std::nullopt, 200, false, false, 100},
      {"nord", std::nullopt, 50, false, false, 50},    {"nord", std::nullopt, 0, true, false, 100},
      {"nord", std::nullopt, 200, false, false, 100},  {"nosuch", std::nullopt, 50, false, true, 0},
      {"custom", std::nullopt, 50, false, true, 0},    {"custom", "{", 50, false, true, 0},
      {"custom", kNordCustom, 7, false, false, 7},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> custom =
        c.custom ? std::optional<std::string_view>(*c.custom) : std::nullopt;
    EXPECT_EQ(is_default(c.id, custom, c.contrast, c.increase), c.is_default)
        << c.id << " " << int(c.contrast);
    const auto resolved = resolve_theme(c.id, custom, c.contrast, c.increase);
    if (resolved) {
      EXPECT_EQ(resolved->contrast, c.resolved_contrast) << c.id << " " << int(c.contrast);
    }
  }
  EXPECT_EQ(resolve_theme("nord", std::nullopt, 50, false)->from, std::nullopt);
  EXPECT_EQ(resolve_theme("custom", kNordCustom, 50, false)->from, "nord");
}

TEST(ThemeChrome, Colours) {
  EXPECT_EQ(chrome("corvane", std::nullopt, 50, false, true), color("#e6e6e9"));
  EXPECT_EQ(chrome("corvane", std::nullopt, 50, false, false), color("#1f1f22"));
  EXPECT_EQ(chrome("nosuch", std::nullopt, 50, false, false), color("#1f1f22"));
  EXPECT_EQ(chrome("nord", std::nullopt, 50, false, true), color("#e2e6eb"));
  EXPECT_EQ(chrome("nord", std::nullopt, 50, false, false), color("#333945"));
  EXPECT_EQ(chrome("custom", kNordCustom, 50, false, true), color("#e2e6eb"));
  // Contrast above 100 and increased contrast both count as 100.
  EXPECT_EQ(chrome("nord", std::nullopt, 200, false, true), chrome("nord", std::nullopt, 100, false, true));
  EXPECT_EQ(chrome("nord", std::nullopt, 3, true, false), chrome("nord", std::nullopt, 100, false, false));
  EXPECT_NE(chrome("nord", std::nullopt, 100, false, true), chrome("nord", std::nullopt, 0, false, true));
}

TEST(ThemeMix, WeightsZeroAndOneGiveTheEnds) {
  for (const auto& [a, b] : {std::pair{"#123456", "#abcdef"}, std::pair{"#ff0000", "#0000ff"},
                             std::pair{"#000000", "#ffffff"}, std::pair{"#fe8019", "#002b36"}}) {
    EXPECT_EQ(mix(color(a), color(b), 0.0), color(b)) << a << " " << b;
    EXPECT_EQ(mix(color(a), color(b), 1.0), color(a)) << a << " " << b;
  }
}

std::vector<std::vector<std::string>> read_rows(const char* path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream cells_in(line);
    std::string cell;
    while (std::getline(cells_in, cell, '\t')) cells.push_back(cell);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Our OKLab against an independent implementation's numbers (testdata/theme/README.md).
TEST(ThemeMix, AgreesWithAnIndependentOklab) {
  const auto rows = read_rows("testdata/theme/oklab.tsv");
  ASSERT_GE(rows.size(), 20u) << "testdata/theme/oklab.tsv not found or too short";
  for (const auto& row : rows) {
    if (row[0] == "oklab") {
      ASSERT_EQ(row.size(), 5u);
      const Oklab ours = to_oklab(color(row[1]));
      EXPECT_NEAR(ours.l, std::strtod(row[2].c_str(), nullptr), 1e-6) << row[1];
      EXPECT_NEAR(ours.a, std::strtod(row[3].c_str(), nullptr), 1e-6) << row[1];
      EXPECT_NEAR(ours.b, std::strtod(row[4].c_str(), nullptr), 1e-6) << row[1];
    } else {
      ASSERT_EQ(row[0], "mix");
      ASSERT_EQ(row.size(), 5u);
      const double t = std::strtod(row[3].c_str(), nullptr);
      EXPECT_EQ(to_text(mix(color(row[1]), color(row[2]), t)), row[4]) << row[1] << " " << row[2] << " " << t;
    }
  }
}

}  // namespace
}  // namespace corvane_core::theme
