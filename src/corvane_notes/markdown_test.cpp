#include "corvane_notes/markdown.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_base/text.hpp"
#include "corvane_json/value.hpp"

namespace corvane_notes::markdown {
namespace {

using Keys = std::vector<std::string>;

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "run the tests from the project root: " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// --- Text routines -------------------------------------------------------------------------------------

TEST(MarkdownTest, AppendWordsCollapsesWhiteSpaceWithinAndBetweenPieces) {
  struct Case {
    std::string buffer;
    std::string piece;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "  two\t words ", "two words "},
      {"", "", ""},
      {"", " ", ""},
      {"a", "b", "ab"},
      {"a", " b", "a b"},
      {"a ", " b", "a b"},
      {"a", " ", "a "},
      {"a ", " \n ", "a "},
      {"a", "x\u00A0y\u3000z", "ax y z"},  // no-break space and ideographic space are white space
      {"a", "\u2026", "a\u2026"},
  };
  for (const Case& c : cases) {
    std::string buffer = c.buffer;
    append_words(buffer, c.piece);
    EXPECT_EQ(buffer, c.expected) << "[" << c.buffer << "] + [" << c.piece << "]";
  }
}

TEST(MarkdownTest, ShortenTrimsAndCutsAtCharacters) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"  short  ", 10, "short"},
      {"abcdef", 6, "abcdef"},
      {"abcdefg", 6, "abcdef\u2026"},
      {"abc defg", 4, "abc\u2026"},  // trimmed before the ellipsis
      {repeat("\u00e9", 7), 5, repeat("\u00e9", 5) + "\u2026"},
      {" \t", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten(c.text, c.count), c.expected) << c.text;
}

TEST(MarkdownTest, LinkKeys) {
  struct Case {
    std::string target;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" Weekly  Plan.md#Monday ", "weekly plan"},
      {"weekly plan", "weekly plan"},
      {"Plan.MD", "plan"},
      {"Plan.Md", "plan.md"},  // only ".md" and ".MD" are dropped
      {".md", ""},
      {"Note^block-1", "note"},
      {"#heading", ""},
      {"   ", ""},
      {"STRASSE \u1E9E", "strasse \u00DF"},  // full lower-casing
      {"Cafe\u0301", "caf\u00E9"},           // NFC
      {"\u0130stanbul", "i\u0307stanbul"},   // one capital, two lower-case characters
      {"a\t\u2003b", "a b"},
  };
  for (const Case& c : cases) EXPECT_EQ(link_key(c.target), c.expected) << c.target;
}

TEST(MarkdownTest, RevisionIsTheStartOfTheSha256OfTheRawBytes) {
  EXPECT_EQ(revision_of(""), "e3b0c44298fc1c149afbf4c8996fb924");
  EXPECT_EQ(revision_of("abc"), "ba7816bf8f01cfea414140de5dae2223");
  // The mark and line ends count: the revision is of the bytes on disk, not of the text.
  EXPECT_NE(revision_of("\xEF\xBB\xBF"
                        "a\r\n"),
            revision_of("a\n"));
}

// --- Decoding --------------------------------------------------------------------------------------------

TEST(MarkdownTest, DecodeText) {
  struct Case {
    std::string bytes;
    std::string text;
    bool crlf;
    bool bom;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", "", false, false, true},
      {"plain\n", "plain\n", false, false, true},
      {"\xEF\xBB\xBF# T\r\nline\r\n", "# T\nline\n", true, true, true},
      {"\xEF\xBB\xBF", "", false, true, true},
      {"\xEF\xBB", "\xEF\xBF\xBD", false, false, false},  // a cut-off mark is one bad sequence
      {"a\rb\r\nc\r", "a\rb\nc\r", true, false, true},    // a lone CR stays
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b",
       false, false, false},
      {"x\xE2\x82", "x\xEF\xBF\xBD", false, false, false},  // a cut-off character: one U+FFFD
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false, false,
       false},                                                    // a surrogate: each byte
      {"\r\n\xEF\xBB\xBF", "\n\xEF\xBB\xBF", true, false, true},  // the mark counts only at the start
  };
  for (const Case& c : cases) {
    const DecodedText decoded = decode_text(c.bytes);
    EXPECT_EQ(decoded.text, c.text) << c.bytes;
    EXPECT_EQ(decoded.crlf, c.crlf) << c.bytes;
    EXPECT_EQ(decoded.bom, c.bom) << c.bytes;
    EXPECT_EQ(decoded.valid, c.valid) << c.bytes;
    EXPECT_TRUE(corvane_base::text::is_valid_utf8(decoded.text));
  }
}

// --- Reading -----------------------------------------------------------------------------------------------

struct Reading {
  std::string name;
  std::string markdown;
  std::optional<std::string> title;
  std::string preview;
  std::string body;
  Keys links;
};

void expect_reading(const Reading& c) {
  const MarkdownFacts facts = read_markdown(c.markdown);
  EXPECT_EQ(facts.title, c.title) << c.name;
  EXPECT_EQ(facts.preview, c.preview) << c.name;
  EXPECT_EQ(facts.body, c.body) << c.name;
  EXPECT_EQ(facts.links, c.links) << c.name;
}

TEST(MarkdownTest, TitlesComeOnlyFromAFirstHeading) {
  const std::vector<Reading> cases = {
      {"heading then text",
       "# Groceries\n\nMilk and eggs\n",
       "Groceries",
       "Milk and eggs",
       "Groceries Milk and eggs",
       {}},
      {"plain first line",
       "Milk and eggs\nand bread\n",
       std::nullopt,
       "Milk and eggs and bread",
       "Milk and eggs and bread",
       {}},
      {"heading not first", "Intro\n\n# Later\n", std::nullopt, "Intro Later", "Intro Later", {}},
      {"setext heading", "Big\nplan\n===\n\ntext\n", "Big plan", "text", "Big plan text", {}},
      {"level 3 heading", "### Small *title*\ntext\n", "Small title", "text", "Small title text", {}},
      {"inline elements", "# *Big* `plan`\n", "Big plan", "", "Big plan", {}},
      {"empty heading", "#\n\nbody\n", std::nullopt, "body", "body", {}},
      {"front matter",
       "---\ntags: [a, b]\ndate: 2026-01-02\n---\n# Title\n\nText [[x]]\n",
       "Title",
       "Text x",
       "Title Text x",
       {"x"}},
      {"front matter closed by dots", "---\ntitle: no\n...\nPlain\n", std::nullopt, "Plain", "Plain", {}},
      // A "---" line followed by an empty line is a thematic break, which starts no block of its own.
      {"thematic break first", "---\n\n# Title\n\ntext\n", "Title", "text", "Title text", {}},
      {"unclosed front matter", "---\nkey: value\n", std::nullopt, "key: value", "key: value", {}},
      {"heading in a quote", "> # Quoted\n\nafter\n", std::nullopt, "Quoted after", "Quoted after", {}},
      {"empty note", "", std::nullopt, "", "", {}},
  };
  for (const Reading& c : cases) expect_reading(c);
}

TEST(MarkdownTest, BlocksAndInlinesBecomePlainText) {
  const std::vector<Reading> cases = {
      {"lists and tasks",
       "# Todo\n\n- [ ] milk\n- [x] eggs\n  1. brown\n",
       "Todo",
       "milk eggs brown",
       "Todo milk eggs brown",
       {}},
      {"table",
       "| Day | Task |\n|---|---|\n| Mon | gym |\n",
       std::nullopt,
       "Day Task Mon gym",
       "Day Task Mon gym",
       {}},
      {"code",
       "Run `make`:\n\n```sh\nmake  test\n```\n",
       std::nullopt,
       "Run make: make test",
       "Run make: make test",
       {}},
      {"html is left out",
       "<div>\nhidden\n</div>\n\nA <b>bold</b> word\n",
       std::nullopt,
       "A bold word",
       "A bold word",
       {}},
      {"link and image text",
       "See [the docs](https://example.com) and ![a cat](cat.png).\n",
       std::nullopt,
       "See the docs and a cat.",
       "See the docs and a cat.",
       {}},
      {"emphasis joins words",
       "un*believ*able ~~old~~new\n",
       std::nullopt,
       "unbelievable oldnew",
       "unbelievable oldnew",
       {}},
      {"breaks",
       "one\ntwo  \nthree\n\n***\n\nfour\n",
       std::nullopt,
       "one two three four",
       "one two three four",
       {}},
      {"entities and escapes",
       "&copy; \\*not emphasis\\*\n",
       std::nullopt,
       "\u00A9 *not emphasis*",
       "\u00A9 *not emphasis*",
       {}},
  };
  for (const Reading& c : cases) expect_reading(c);
}

// Footnote definitions are read where they are written, also when nothing refers to them.
TEST(MarkdownTest, FootnotesInPlace) {
  const std::vector<Reading> cases = {
      {"reference adds nothing",
       "Fact[^1].\n\n[^1]: Source.\n",
       std::nullopt,
       "Fact. Source.",
       "Fact. Source.",
       {}},
      {"definition in the middle", "A[^n]\n\n[^n]: Note.\n\nB\n", std::nullopt, "A Note. B", "A Note. B", {}},
      {"unreferenced definition",
       "A\n\n[^lost]: Kept [[There]].\n\nB\n",
       std::nullopt,
       "A Kept There. B",
       "A Kept There. B",
       {"there"}},
      {"definition before the heading",
       "[^x]: First.\n\n# Heading\n",
       std::nullopt,
       "First. Heading",
       "First. Heading",
       {}},
      {"definitions in reverse",
       "[^b]: Two.\n\n[^a]: One.\n\nRefs[^a][^b]\n",
       std::nullopt,
       "Two. One. Refs",
       "Two. One. Refs",
       {}},
      // A fence left open takes everything after it, the footnote-like line included.
      {"open fence", "A\n\n```\n[^x]: code\n", std::nullopt, "A [^x]: code", "A [^x]: code", {}},
      {"label in code only", "`[^x]:` and [^x]\n", std::nullopt, "[^x]: and [^x]", "[^x]: and [^x]", {}},
  };
  for (const Reading& c : cases) expect_reading(c);
}

TEST(MarkdownTest, WikiLinks) {
  const std::vector<Reading> cases = {
      {"ordinary link", "[text](other.md)\n", std::nullopt, "text", "text", {}},
      {"labelled",
       "Read [[Other note|see here]] now\n",
       std::nullopt,
       "Read see here now",
       "Read see here now",
       {"other note"}},
      {"plain",
       "[[Weekly Plan.md#Monday]]\n",
       std::nullopt,
       "Weekly Plan.md#Monday",
       "Weekly Plan.md#Monday",
       {"weekly plan"}},
      {"repeated", "[[A]] [[a]] [[ a.md ]] [[B]]\n", std::nullopt, "A a a.md B", "A a a.md B", {"a", "b"}},
      {"label with emphasis",
       "[[Plan|the *big* plan]]!\n",
       std::nullopt,
       "the big plan!",
       "the big plan!",
       {"plan"}},
      {"in a heading", "# About [[Home]]\n", "About Home", "", "About Home", {"home"}},
      {"empty key", "[[#top]]\n", std::nullopt, "#top", "#top", {}},
      {"not in code",
       "`[[code]]`\n\n    [[block]]\n",
       std::nullopt,
       "[[code]] [[block]]",
       "[[code]] [[block]]",
       {}},
      {"unclosed", "[[open and [[x|y\n", std::nullopt, "[[open and [[x|y", "[[open and [[x|y", {}},
      {"empty target", "[[]] [[|x]]\n", std::nullopt, "[[]] [[|x]]", "[[]] [[|x]]", {}},
      {"escaped",
       "\\[\\[Not]] \\[[Not]] [[Yes]] \\[\\[not]] [[Yes\\*|a]]\n",
       std::nullopt,
       "[[Not]] [[Not]] Yes [[not]] a",
       "[[Not]] [[Not]] Yes [[not]] a",
       {"yes", "yes*"}},
      {"escaped on a later line",
       "a [[x]]\n\\[\\[y]] [[z]]\n> [[q]]\n",
       std::nullopt,
       "a x [[y]] z q",
       "a x [[y]] z q",
       {"x", "z", "q"}},
      {"entity brackets", "&#91;&#91;x]]\n", std::nullopt, "[[x]]", "[[x]]", {}},
      {"nested brackets", "[[[foo]]]\n", std::nullopt, "[foo]", "[foo]", {"foo"}},
      {"front matter links are not read",
       "---\nsee: [[Hidden]]\n---\n[[Shown]]\n",
       std::nullopt,
       "Shown",
       "Shown",
       {"shown"}},
  };
  for (const Reading& c : cases) expect_reading(c);
}

TEST(MarkdownTest, LinkKeysStopAt128) {
  std::string markdown;
  Keys expected;
  for (int i = 0; i < 200; ++i) {
    markdown += "[[Note " + std::to_string(i) + "]] [[note " + std::to_string(i) + "]]\n";
    if (i < 128) expected.push_back("note " + std::to_string(i));
  }
  EXPECT_EQ(read_markdown(markdown).links, expected);
}

TEST(MarkdownTest, LongTextsAreCut) {
  const std::string title(300, 't');
  const MarkdownFacts titled = read_markdown("# " + title + "\n\n" + repeat("word ", 100));
  EXPECT_EQ(titled.title, std::string(256, 't') + "\u2026");
  EXPECT_EQ(titled.preview, repeat("word ", 35) + "word\u2026");  // 180 characters, trimmed, then "…"

  // A preview that ends exactly at 180 characters keeps no ellipsis.
  EXPECT_EQ(read_markdown(std::string(180, 'p')).preview, std::string(180, 'p'));

  // The body is cut to 262,144 bytes at a character boundary.
  const std::string long_text = repeat("\u00e9", 150'000);
  EXPECT_EQ(read_markdown(long_text).body, repeat("\u00e9", 131'072));
  const MarkdownFacts odd = read_markdown("x" + long_text);
  EXPECT_EQ(odd.body, "x" + repeat("\u00e9", 131'071));  // the next é would end one byte beyond the limit
}

// --- Notes as a person writes them -------------------------------------------------------------------

TEST(MarkdownTest, RealNotes) {
  struct Fixture {
    std::string file;
    std::optional<std::string> title;
    std::string preview;
    Keys links;
    std::vector<std::string> body_words;  // a few words the body must hold
  };
  const std::vector<Fixture> fixtures = {
      {"groceries.md",
       "Groceries",
       "Milk and eggs Bread (the dark one) Coffee beans see Budget for the limit",
       {"budget"},
       {"Groceries", "Coffee"}},
      {"meeting.md",
       "Planning: Q3",
       "Attendees: Ana, Bo Decisions Ship the new sidebar first. See Roadmap 2026. Owner Item Ana retro "
       "Notes from "
       "the last call are in the doc.",
       {"sidebar spec", "roadmap 2026"},
       {"retro", "sidebar"}},
      {"journal.md",
       std::nullopt,
       "Tuesday. Walked to the river; the water was high after the rain. Finished Piranesi - recommend it to "
       "Sam. "
       "Added it to Books#2026. \"The Beauty of the House is immeasurable\"",
       {"books"},
       {"Piranesi", "river"}},
      {"recipe-crlf.md",
       "Pancakes",
       "Serves 4. Ingredients 200 g flour 2 eggs 300 ml milk Steps Whisk everything. "
       "Rest 10 minutes. Fry in butter. Note: see Breakfast ideas.md.",
       {"breakfast ideas"},
       {"Whisk", "butter"}},
  };
  for (const Fixture& f : fixtures) {
    const std::string bytes = read_file("testdata/commonmark/notes/" + f.file);
    ASSERT_FALSE(bytes.empty()) << f.file << " not found (tests run from the project root)";
    const DecodedText decoded = decode_text(bytes);
    EXPECT_TRUE(decoded.valid) << f.file;
    EXPECT_EQ(decoded.crlf, f.file.find("crlf") != std::string::npos) << f.file;
    const MarkdownFacts facts = read_markdown(decoded.text);
    EXPECT_EQ(facts.title, f.title) << f.file;
    EXPECT_EQ(facts.preview, f.preview) << f.file;
    EXPECT_EQ(facts.links, f.links) << f.file;
    for (const std::string& word : f.body_words) {
      EXPECT_NE(facts.body.find(word), std::string::npos) << f.file << ": " << word;
    }
  }
}

// --- The CommonMark examples --------------------------------------------------------------------------
// testdata/commonmark/examples.json holds the CommonMark reference examples that make titles,
// previews and links. What the reading must give for each is taken from the example's HTML by a reduction
// of its own: block tags separate words, inline tags join them, an image gives its alternative text, the
// four escaped characters are restored, white space collapses. A heading first in the HTML is the title.

struct HtmlText {
  std::optional<std::string> title;
  std::string preview;
  std::string body;
  bool known = true;  // only tags the renderer itself writes
};

std::string collapse(std::string_view text) {
  std::string out;
  bool blank_before = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const corvane_base::text::DecodedChar c = corvane_base::text::decode_char(text, pos);
    if (corvane_base::text::is_white_space(c.value)) {
      blank_before = true;
    } else {
      if (blank_before && !out.empty()) out += ' ';
      out.append(text.substr(pos, c.size));
      blank_before = false;
    }
    pos += c.size;
  }
  return out;
}

std::string unescape_html(std::string_view text) {
  static const std::vector<std::pair<std::string_view, std::string_view>> kEntities = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto& [entity, character] : kEntities) {
      if (text.substr(i, entity.size()) == entity) {
        out += character;
        i += entity.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

HtmlText html_text(std::string_view html) {
  static const std::vector<std::string_view> kBlockTags = {"p",  "h1", "h2", "h3",         "h4",  "h5", "h6",
                                                           "ul", "ol", "li", "blockquote", "pre", "hr", "br"};
  static const std::vector<std::string_view> kInlineTags = {"em", "strong", "a", "code", "img", "del"};
  HtmlText result;
  std::string all;
  std::optional<std::size_t> title_end;  // where the heading's text ends in `all`
  // A thematic break starts no block, so a heading after it is still the first.
  while (html.starts_with("<hr />\n")) html.remove_prefix(7);
  const bool headed = html.size() > 3 && html.substr(0, 2) == "<h" && html[2] >= '1' && html[2] <= '6';
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      const std::size_t next = std::min(html.find('<', i), html.size());
      all += unescape_html(html.substr(i, next - i));
      i = next;
      continue;
    }
    const std::size_t close = html.find('>', i);
    const std::string_view tag = html.substr(i + 1, close - i - 1);
    i = close + 1;
    const bool closing = tag.starts_with("/");
    const std::string_view name = tag.substr(closing ? 1 : 0, tag.find_first_of(" /", 1) - (closing ? 1 : 0));
    if (std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end()) {
      if (headed && !title_end && closing && name == html.substr(1, 2)) title_end = all.size();
      all += ' ';
    } else if (std::find(kInlineTags.begin(), kInlineTags.end(), name) != kInlineTags.end()) {
      if (name == "img") {
        const std::size_t alt = tag.find("alt=\"");
        if (alt == std::string_view::npos) {
          result.known = false;  // raw HTML, not the renderer's image
          continue;
        }
        all += unescape_html(tag.substr(alt + 5, tag.find('"', alt + 5) - alt - 5));
      }
    } else {
      result.known = false;
    }
  }
  if (title_end) {
    const std::string title = collapse(std::string_view(all).substr(0, *title_end));
    if (!title.empty()) result.title = shorten(title, kTitleMaxChars);
    result.preview = shorten(collapse(std::string_view(all).substr(*title_end)), kPreviewMaxChars);
  } else {
    result.preview = shorten(collapse(all), kPreviewMaxChars);
  }
  result.body = collapse(all);
  return result;
}

struct Example {
  std::uint64_t number;
  std::string section;
  std::string markdown;
  std::string html;
};

std::vector<Example> commonmark_examples() {
  const std::string json = read_file("testdata/commonmark/examples.json");
  const auto value = corvane_json::parse_value(json);
  EXPECT_TRUE(value.has_value());
  std::vector<Example> examples;
  if (!value) return examples;
  for (const corvane_json::Value& item : value->array()) {
    Example example{item.find("number")->number().u, item.find("section")->string(),
                    item.find("markdown")->string(), item.find("html")->string()};
    // The examples write a tab as "→".
    for (std::string* text : {&example.markdown, &example.html}) {
      for (std::size_t at; (at = text->find("\u2192")) != std::string::npos;) text->replace(at, 3, "\t");
    }
    examples.push_back(std::move(example));
  }
  return examples;
}

TEST(MarkdownTest, CommonMarkExamples) {
  // Where the extensions switched on here (front matter, wiki links) read an example otherwise than plain
  // CommonMark does.
  struct ExtendedReading {
    std::optional<std::string> title;
    std::string preview;
    std::string body;
    Keys links;
  };
  const std::map<std::uint64_t, ExtendedReading> extended_readings = {
      {96, {"Bar", "Baz", "Bar Baz", {}}},  // "---", "Foo", "---" is a front-matter block
      {548, {std::nullopt, "[foo] [foo]: /url", "[foo] [foo]: /url", {"foo"}}},
  };
  // Where the examples (0.31.2) are newer than the parser (0.29): a numeric reference of more
  // than 7 digits, and currency symbols counting as punctuation next to "*".
  const std::vector<std::uint64_t> older_parser = {28, 354};
  const std::vector<Example> examples = commonmark_examples();
  ASSERT_EQ(examples.size(), 373u);
  std::map<std::string, int> compared;
  for (const Example& example : examples) {
    const HtmlText expected = html_text(example.html);
    if (!expected.known) continue;  // raw HTML passes through the renderer and says nothing of the text
    const MarkdownFacts facts = read_markdown(example.markdown);
    const std::string where = "example " + std::to_string(example.number) + " (" + example.section + ")";
    if (std::find(older_parser.begin(), older_parser.end(), example.number) != older_parser.end()) continue;
    if (const auto extended = extended_readings.find(example.number); extended != extended_readings.end()) {
      EXPECT_EQ(facts.title, extended->second.title) << where;
      EXPECT_EQ(facts.preview, extended->second.preview) << where;
      EXPECT_EQ(facts.body, extended->second.body) << where;
      EXPECT_EQ(facts.links, extended->second.links) << where;
      continue;
    }
    EXPECT_EQ(facts.title, expected.title) << where;
    EXPECT_EQ(facts.preview, expected.preview) << where;
    EXPECT_EQ(facts.body, expected.body) << where;
    EXPECT_EQ(facts.links, Keys{}) << where;  // inline, reference and autolinks give no link key
    ++compared[example.section];
  }
  // Every section is mostly compared, not skipped.
  for (const std::string section :
       {"ATX headings", "Setext headings", "Paragraphs", "Emphasis and strong emphasis", "Code spans",
        "Entity and numeric character references", "Backslash escapes", "Links", "Link reference definitions",
        "Autolinks"}) {
    EXPECT_GE(compared[section], 5) << section;
  }
}

// --- Rows from files -------------------------------------------------------------------------------------

using MarkdownScratch = corvane_base::TempDir;

TEST(MarkdownTest, RowsFromRealFiles) {
  struct Case {
    std::string path;
    std::string bytes;
    std::string title;
    bool headed;
    std::string preview;
    bool editable;
    bool crlf;
    bool bom;
    Keys links;
  };
  const std::string big = "# Big\n\n" + std::string(2 * 1024 * 1024, 'b');
  const std::string full = std::string(kEditableMaxBytes - 5, 'f') + "\n\nend";  // exactly 1 MiB
  const std::vector<Case> cases = {
      {"Groceries.md",
       "\xEF\xBB\xBF# Groceries\r\n\r\nMilk and [[Eggs]]\r\n",
       "Groceries",
       true,
       "Milk and Eggs",
       true,
       true,
       true,
       {"eggs"}},
      {"lists/Shopping list.md",
       "Milk\nBread\n",
       "Shopping list",
       false,
       "Milk Bread",
       true,
       false,
       false,
       {}},
      {".trash/old/Gone.md", "", "Gone", false, "", true, false, false, {}},
      {"Broken.md", "caf\xE9 au lait\n", "Broken", false, "caf\uFFFD au lait", false, false, false, {}},
      {"Big.md", big, "Big", true, std::string(180, 'b') + "\u2026", false, false, false, {}},
      {"Full.md", full, "Full", false, std::string(180, 'f') + "\u2026", true, false, false, {}},
  };
  MarkdownScratch scratch;
  auto folder = folder::Folder::open(scratch.path());
  ASSERT_TRUE(folder.has_value()) << folder::to_string(folder.error());
  std::int64_t when = 1'700'000'000'000;
  for (const Case& c : cases) {
    when += 1000;
    const auto created = folder->create(c.path, c.bytes, when);
    ASSERT_TRUE(created.has_value()) << c.path << ": " << folder::to_string(created.error());
    const auto file = folder->read(c.path);
    ASSERT_TRUE(file.has_value()) << c.path << ": " << folder::to_string(file.error());
    ASSERT_EQ(file->bytes.size(), std::min(c.bytes.size(), folder::kReadLimit)) << c.path;

    const NoteReading reading = row_from_file("01HZY3J5K6M7N8P9QRSTVWXYZ0", c.path, *file);
    const index::NoteRow& row = reading.row;
    EXPECT_EQ(row.id, "01HZY3J5K6M7N8P9QRSTVWXYZ0") << c.path;
    EXPECT_EQ(row.path, c.path);
    EXPECT_EQ(row.title, c.title) << c.path;
    EXPECT_EQ(row.headed, c.headed) << c.path;
    EXPECT_EQ(row.preview, c.preview) << c.path;
    EXPECT_EQ(row.editable, c.editable) << c.path;
    EXPECT_EQ(row.crlf, c.crlf) << c.path;
    EXPECT_EQ(row.bom, c.bom) << c.path;
    EXPECT_EQ(reading.links, c.links) << c.path;
    // The revision is of the bytes read, so a file over 1 MiB has the revision of its first part.
    EXPECT_EQ(row.revision, revision_of(std::string_view(c.bytes).substr(0, folder::kReadLimit))) << c.path;
    EXPECT_EQ(reading.body, read_markdown(decode_text(file->bytes).text).body) << c.path;
    // The file's facts come from the stat; pin and trash state are the caller's.
    EXPECT_EQ(row.size, static_cast<std::int64_t>(c.bytes.size())) << c.path;
    EXPECT_EQ(row.modified, when) << c.path;
    EXPECT_EQ(row.created, created->created) << c.path;
    ASSERT_TRUE(row.identity.has_value() && created->identity.has_value()) << c.path;
    EXPECT_EQ(row.identity->dev, created->identity->dev) << c.path;
    EXPECT_EQ(static_cast<std::uint64_t>(row.identity->ino), created->identity->ino) << c.path;
    EXPECT_FALSE(row.pinned);
    EXPECT_FALSE(row.origin.has_value());
    EXPECT_FALSE(row.trashed_at.has_value());
  }
}

}  // namespace
}  // namespace corvane_notes::markdown
