#include "corvane_store/text_filters.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_store::text_filters {
namespace {

TEST(FilterName, DropsControlCharactersAndSeparatorsOnly) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"a/b\\c", "abc"},
      {"report.pdf", "report.pdf"},
      {"\t\n\t\r\n", ""},
      {"x\u0085y", "xy"},                                    // a C1 control
      {"x\u00A0y", "x\u00A0y"},                              // no-break space stays
      {"  \"quoted\" name.txt ", "  \"quoted\" name.txt "},  // neither trimmed nor changed
      {std::string("a\0b", 3) + "\x7F", "ab"},
      {"../../etc/passwd", "....etcpasswd"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(filter_name(c.input), c.expected) << c.input;
}

TEST(FtsTerms, QuotesEachWordAsAPrefixPhrase) {
  const auto terms = fts_terms("hello world", 8);
  EXPECT_EQ(terms, (std::vector<std::string>{"\"hello\"*", "\"world\"*"}));
  EXPECT_EQ(history_search_query("hello world"), "\"hello\"* \"world\"*");
  EXPECT_EQ(history_search_query("hello world")->size(), 17u);
}

TEST(FtsTerms, SplitsAtUnicodeWhiteSpaceAndDropsQuotesAndControls) {
  struct Case {
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\n\u3000 ", {}},
      {"a\u00A0b\u2003c", {"\"a\"*", "\"b\"*", "\"c\"*"}},
      {"say \"hi\"", {"\"say\"*", "\"hi\"*"}},
      {"x\u0001y\u0090z", {"\"xyz\"*"}},
      {"\"\"\" word", {"\"word\"*"}},
      {"naïve café", {"\"naïve\"*", "\"café\"*"}},
  };
  for (const auto& c : cases) EXPECT_EQ(fts_terms(c.input, 8), c.expected) << c.input;
}

TEST(FtsTerms, AWordWithoutTermStillCountsTowardTheLimit) {
  const std::string text = "one \"\"\" three four five six seven eight nine";
  const auto terms = fts_terms(text, 8);
  ASSERT_EQ(terms.size(), 7u);
  EXPECT_EQ(terms.front(), "\"one\"*");
  EXPECT_EQ(terms.back(), "\"eight\"*");
  EXPECT_EQ(fts_terms("a b c", 2), (std::vector<std::string>{"\"a\"*", "\"b\"*"}));
  EXPECT_TRUE(fts_terms("a b", 0).empty());
}

TEST(FtsTerms, KeepsAtMost256CharactersOfAWord) {
  const std::string letters(300, 'a');
  EXPECT_EQ(fts_terms(letters, 8), std::vector<std::string>{"\"" + std::string(256, 'a') + "\"*"});

  std::string mixed;
  for (int i = 0; i < 100; ++i) mixed += "b\"c";  // 300 characters, 100 of them quotes
  const auto terms = fts_terms(mixed, 8);
  ASSERT_EQ(terms.size(), 1u);
  std::string kept;
  for (int i = 0; i < 100; ++i) kept += "bc";
  EXPECT_EQ(terms[0], "\"" + kept + "\"*");

  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "é";  // characters, not bytes, are counted
  std::string wide_kept;
  for (int i = 0; i < 256; ++i) wide_kept += "é";
  EXPECT_EQ(fts_terms(wide, 8), std::vector<std::string>{"\"" + wide_kept + "\"*"});
}

TEST(HistorySearchQuery, RefusesLongTextsAndTextsWithoutTerms) {
  EXPECT_EQ(history_search_query(std::string(4096, 'a')), "\"" + std::string(256, 'a') + "\"*");
  EXPECT_EQ(history_search_query(std::string(4097, 'a')), std::nullopt);
  EXPECT_EQ(history_search_query("   "), std::nullopt);
  EXPECT_EQ(history_search_query("\"\" \""), std::nullopt);
  EXPECT_EQ(history_search_query("1 2 3 4 5 6 7 8 9"),
            "\"1\"* \"2\"* \"3\"* \"4\"* \"5\"* \"6\"* \"7\"* \"8\"*");
}

TEST(AdmittedMediaName, FiltersTrimsCutsAndFallsBack) {
  struct Case {
    std::string input;
    std::string expected;
  };
  std::string long_name(254, 'n');
  const Case cases[] = {
      {"  photo.png\n", "photo.png"},
      {"dir/photo.png", "dirphoto.png"},
      {"\u00A0 /\\ \t", "file"},
      {"", "file"},
      {std::string(300, 'x'), std::string(255, 'x')},
      {long_name + "é", long_name},  // the two-byte character would pass 255 bytes
      {" a \u0007b ", "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(admitted_media_name(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace corvane_store::text_filters
