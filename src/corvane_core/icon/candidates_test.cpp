#include "corvane_core/icon/candidates.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::icon::candidates {
namespace {

// A report text with the given links, each written as a JSON array of four texts.
std::string report(const std::vector<std::string>& links, std::string_view done = "1",
                   std::string_view token = "\"a1F\"", std::string_view page = "\"https://example.com/p\"") {
  std::string text = R"({"u":)" + std::string(page) + R"(,"d":)" + std::string(done) + R"(,"k":)" +
                     std::string(token) + R"(,"c":[)";
  for (std::size_t i = 0; i < links.size(); ++i) text += (i == 0 ? "" : ",") + links[i];
  return text + "]}";
}

std::string link(std::string_view kind, std::string_view url, std::string_view sizes = "",
                 std::string_view type = "") {
  return R"([")" + std::string(kind) + R"(",")" + std::string(url) + R"(",")" + std::string(sizes) +
         R"(",")" + std::string(type) + R"("])";
}

TEST(IconReport, RefusesReportsThatBreakALimit) {
  const std::string one = link("i", "https://example.com/a.png");
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {report({one}), true},
      {report({one}, "0"), true},
      {report({one}, "2"), false},
      {report({one}, "true"), false},
      {report({one}, "1", "\"\""), false},
      {report({one}, "1", "\"0123456789abcdef\""), true},
      {report({one}, "1", "\"0123456789ABCDEF0\""), false},
      {report({one}, "1", "\"12g\""), false},
      {report({one}, "1", "\"a1\"", "\"" + std::string(8192, 'u') + "\""), true},
      {report({one}, "1", "\"a1\"", "\"" + std::string(8193, 'u') + "\""), false},
      {report(std::vector<std::string>(64, one)), true},
      {report(std::vector<std::string>(65, one)), false},
      {report({}), true},
      {R"({"u":"https://example.com/","d":1,"k":"a"})", false},                  // "c" missing
      {R"([ "https://example.com/", 1, "a", [] ])", false},                      // only an object
      {R"( {"u":"https://example.com/","d":1,"k":"a","c":[],"x":[1]} )", true},  // unknown keys are skipped
      {report({R"(["i","https://example.com/a.png"])"}), false},                 // a link of two texts
      {"not json", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_report(c.text).has_value(), c.accepted) << c.text.substr(0, 120);
  }
  // 65,536 bytes pass, 65,537 do not (the padding is white space inside the object).
  std::string text = report({one});
  text.insert(1, kMaxReportBytes - text.size(), ' ');
  EXPECT_TRUE(parse_report(text));
  text.insert(1, " ");
  EXPECT_FALSE(parse_report(text));
}

TEST(IconReport, SkipsUnusableLinksAndReadsSizes) {
  const auto parsed = parse_report(report(
      {
          link("icon", "https://example.com/skipped-kind.png"),
          link("i", "/relative.png"),
          link("i", "data:image/png;base64,AAAA"),
          link("i", "ftp://example.com/a.png"),
          link("i", "https://user@example.com/a.png"),
          link("i", "https://:pw@example.com/a.png"),
          link("i", "https://example.com/" + std::string(2048 - 20, 'a')),
          link("i", "https://example.com/" + std::string(2049 - 20, 'b')),
          link("i", "https://example.com/a.png#frag", "16x16 32x32 64x64"),
          link("t", "https://example.com/a.png", "180x180"),  // the same URL once the fragment is gone
          link("m", "https://example.com/mask.SVG"),
          link("t", "https://example.com/t.png", "32x16"),
          link("t", "https://example.com/any.png", "ANY"),
          link("i", "https://example.com/s", "", " Image/SVG+XML ; charset=x"),
          link("i", "https://example.com/big.png", "4097x4097 4096X4096"),
          link("i", "https://example.com/zero.png", "0x0 +8x+8 08x08"),
      },
      "0", "\"ff\""));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->page_url, "https://example.com/p");
  EXPECT_EQ(parsed->token, "ff");
  EXPECT_FALSE(parsed->done);
  EXPECT_EQ(corvane_json::to_json(parsed->candidates),
            "[{\"url\":\"https://example.com/" + std::string(2048 - 20, 'a') +
                R"(","size":null,"scalable":false,"kind":"i"},)"
                R"({"url":"https://example.com/a.png","size":64,"scalable":false,"kind":"i"},)"
                R"({"url":"https://example.com/mask.SVG","size":null,"scalable":true,"kind":"m"},)"
                R"({"url":"https://example.com/t.png","size":null,"scalable":false,"kind":"t"},)"
                R"({"url":"https://example.com/any.png","size":null,"scalable":true,"kind":"t"},)"
                R"({"url":"https://example.com/s","size":null,"scalable":true,"kind":"i"},)"
                R"({"url":"https://example.com/big.png","size":4096,"scalable":false,"kind":"i"},)"
                R"({"url":"https://example.com/zero.png","size":8,"scalable":false,"kind":"i"}])");
}

TEST(IconReport, KeepsSixteenCandidatesAndLooksAtSixteenSizeTokens) {
  std::vector<std::string> links;
  for (int i = 0; i < 20; ++i)
    links.push_back(link("i", "https://example.com/" + std::to_string(i % 18) + ".png"));
  const auto parsed = parse_report(report(links));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->candidates.size(), 16u);
  EXPECT_EQ(parsed->candidates.back().url, "https://example.com/15.png");

  std::string sizes;
  for (int i = 0; i < 16; ++i) sizes += "1x2\\t";  // a JSON-escaped tab
  const auto late = parse_report(report({link("i", "https://example.com/a.png", sizes + "48x48 any")}));
  ASSERT_TRUE(late);
  EXPECT_EQ(late->candidates[0].size, std::nullopt);
  EXPECT_FALSE(late->candidates[0].scalable);
}

IconCandidate icon(std::string url, std::optional<std::uint32_t> size, bool scalable = false,
                   IconKind kind = IconKind::Icon) {
  return IconCandidate{std::move(url), size, scalable, kind};
}

std::vector<std::string> urls(const std::vector<IconCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& candidate : candidates) out.push_back(candidate.url);
  return out;
}

TEST(IconRank, KindThenSizeClassThenDistance) {
  const std::string page = "https://example.com/dir/page?q#f";
  const auto ranked = rank(page, {
                                     icon("https://cdn.example/16", 16),
                                     icon("https://cdn.example/none", std::nullopt),
                                     icon("https://cdn.example/touch", 32, false, IconKind::TouchIcon),
                                     icon("https://cdn.example/48", 48),
                                     icon("https://cdn.example/mask", std::nullopt, true, IconKind::MaskIcon),
                                     icon("https://cdn.example/32", 32),
                                     icon("https://cdn.example/svg", std::nullopt, true),
                                     icon("https://cdn.example/180", 180),
                                     icon("https://cdn.example/64", 64),
                                     icon("https://cdn.example/65", 65),
                                     icon("https://cdn.example/31", 31),
                                 });
  EXPECT_EQ(urls(ranked), (std::vector<std::string>{
                              "https://cdn.example/32",  // ties with the scalable icon: report order
                              "https://cdn.example/svg",
                              "https://cdn.example/48",
                              "https://cdn.example/64",
                              "https://cdn.example/none",
                              "https://cdn.example/65",
                              "https://cdn.example/180",
                              "https://cdn.example/31",
                              "https://cdn.example/16",
                              "https://cdn.example/touch",
                              "https://cdn.example/mask",
                              "https://example.com/favicon.ico",
                          }));
  EXPECT_EQ(ranked.back(), icon("https://example.com/favicon.ico", std::nullopt));
}

TEST(IconRank, TheFallbackComesOnceAndOnlyForWebPages) {
  const struct {
    std::string page;
    std::vector<IconCandidate> candidates;
    std::vector<std::string> ranked;
  } cases[] = {
      {"https://example.com/a",
       {icon("https://example.com/favicon.ico", 16)},
       {"https://example.com/favicon.ico"}},
      {"http://u:p@example.com:8080/a#x", {}, {"http://example.com:8080/favicon.ico"}},
      {"about:blank", {icon("https://example.com/i", 32)}, {"https://example.com/i"}},
      {"file:///home/me/page.html", {}, {}},
      {"not a url", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(urls(rank(c.page, c.candidates)), c.ranked) << c.page;
}

}  // namespace
}  // namespace corvane_core::icon::candidates
