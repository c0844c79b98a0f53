#include "corvane_notes/names.hpp"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace corvane_notes::names {
namespace {

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(NotePath, WhichPathsAreNotePaths) {
  const struct {
    std::string path;
    bool valid;
  } cases[] = {
      {"a.md", true},
      {"Work/Plans/Q3 plan.md", true},
      {".trash/a.md", true},
      {".trash/Work/a.md", true},
      {"Ünïcödé 📝.md", true},
      {"a/b/c/d/e/f/g/h.md", true},
      {".md", false},
      {"a.MD", false},
      {"a.txt", false},
      {"a.md/", false},
      {"/a.md", false},
      {"a//b.md", false},
      {".hidden/a.md", false},
      {"a/.b.md", false},
      {"../a.md", false},
      {"a/../b.md", false},
      {"./a.md", false},
      {".trash", false},
      {".trash.md", false},
      {"a/.trash/b.md", false},
      {".trash/.trash/b.md", false},
      {"a/b/c/d/e/f/g/h/i.md", false},
      {"a\\b.md", false},
      {std::string("a\0b.md", 6), false},
      {"a\tb.md", false},
      {"a\x7f.md", false},
      {"a\xc2\x85.md", false},  // U+0085, a C1 control
      {"a\xc2\xa0.md", true},   // U+00A0 is not a control
      {repeat("x", 252) + ".md", true},
      {repeat("x", 253) + ".md", false},
      {"d/" + repeat("x", 252) + ".md", true},
      {repeat(repeat("x", 200) + "/", 4) + repeat("x", 217) + ".md", true},  // 1,024 bytes
      {repeat(repeat("x", 200) + "/", 4) + repeat("x", 218) + ".md", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_note_path(c.path), c.valid) << c.path << " (" << c.path.size() << ")";
}

TEST(NotePath, StemsAndKeys) {
  const std::pair<std::string_view, std::string_view> stems[] = {
      {"a.md", "a"},
      {"Work/Plan.md", "Plan"},
      {".trash/x/Old.md", "Old"},
      {".md", ""},
      {"md", "md"},
      {"a/b", "b"},
      {"a.md.md", "a.md"},
      {"dir.md/", ""},
  };
  for (const auto& [path, stem] : stems) EXPECT_EQ(note_stem(path), stem) << path;

  // NFC and full lower-casing: decomposed and precomposed, upper and lower case give one key.
  EXPECT_EQ(path_key("Café/PLAN.md"), "café/plan.md");
  EXPECT_EQ(path_key("Cafe\xcc\x81/Plan.md"), path_key("CAFÉ/plan.md"));
  EXPECT_EQ(path_key("STRASSE/ΟΔΟΣ/ΣΟΦΟΣ.md"),
            "strasse/οδος/σοφοσ.md");  // ς only where no letter follows; "." is skipped over
  EXPECT_NE(path_key("a.md"), path_key("b.md"));
}

TEST(StemForTitle, BuildsFileStemsFromTitles) {
  const struct {
    std::string title;
    std::string stem;
  } cases[] = {
      {"  Plan: Q3 / Q4?  ", "Plan Q3 Q4"},
      {"....", "Untitled"},
      {"", "Untitled"},
      {" \t ", "Untitled"},
      {"words\tand\xe2\x80\x83spaces", "words and spaces"},  // a tab, then an em space
      {"a\xc2\xa0\xc2\x85\xe3\x80\x80"
       "b",
       "a b"},  // no-break space, next line, ideographic space
      {"a\"b\\c*d<e>f|g", "a b c d e f g"},
      {"line\nbreak\r\nhere", "line break here"},
      {"..hidden name..", "hidden name"},
      {"version 1.2.", "version 1.2"},
      {"Cafe\xcc\x81", "Café"},  // NFC
      {"日本語のメモ 📝", "日本語のメモ 📝"},
      {"Ελληνικά — ok", "Ελληνικά — ok"},
      {"aux", "aux note"},
      {"AUX", "AUX note"},
      {"con.txt", "con note.txt"},
      {"com1.backup", "com1 note.backup"},
      {"LPT1", "LPT1 note"},
      {"lpt9.a.b", "lpt9 note.a.b"},
      {"COM10", "COM10"},
      {"auxiliary", "auxiliary"},
      {"nul: device", "nul device"},
      {repeat("é", 300), repeat("é", 100)},
      {repeat("a", 130), repeat("a", 120)},
      {repeat("a", 119) + ". b", repeat("a", 119)},     // cut to 120 characters, then the end trimmed again
      {"a" + repeat("é", 100), "a" + repeat("é", 99)},  // 201 bytes in 101 characters: the last é goes
  };
  for (const auto& c : cases) EXPECT_EQ(stem_for_title(c.title), c.stem) << c.title;
}

TEST(StemForTitle, NumberedStemsMatchTheirTitle) {
  const struct {
    std::string_view stem;
    std::string_view title;
    bool matches;
  } cases[] = {
      {"Plan", "Plan", true},
      {"Plan 2", "Plan", true},
      {"Plan 17", "Plan", true},
      {"Plan +3", "Plan", true},
      {"Plan 4294967295", "Plan", true},
      {"Plan 4294967296", "Plan", false},
      {"Plan 1", "Plan", false},
      {"Plan 0", "Plan", false},
      {"Plan x", "Plan", false},
      {"Plan  2", "Plan", false},
      {"Plan 2 ", "Plan", false},
      {"Plan -2", "Plan", false},
      {"Plan +", "Plan", false},
      {"Plan2", "Plan", false},
      {"plan", "Plan", false},
      {"Plan Q3 Q4 2", "  Plan: Q3 / Q4?  ", true},
      {"Untitled 3", "...", true},
      {"aux note", "aux", true},
      {"aux note 2", "aux", true},
      {"aux", "aux", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stem_matches_title(c.stem, c.title), c.matches) << c.stem << " / " << c.title;

  // The names given to notes are note paths whose stems match their titles.
  for (const std::string_view title : {"Plan", "  Plan: Q3 / Q4?  ", "....", "aux", "com1.backup"}) {
    for (const std::uint32_t number : {1u, 2u, 17u, 4294967295u}) {
      const std::string name = file_name(stem_for_title(title), number);
      EXPECT_TRUE(is_note_path(name)) << name;
      EXPECT_TRUE(stem_matches_title(note_stem(name), title)) << name;
    }
  }
  EXPECT_EQ(file_name("Plan"), "Plan.md");
  EXPECT_EQ(file_name("Plan", 0), "Plan.md");
  EXPECT_EQ(file_name("Plan", 2), "Plan 2.md");
}

}  // namespace
}  // namespace corvane_notes::names
