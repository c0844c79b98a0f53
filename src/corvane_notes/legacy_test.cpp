#include "corvane_notes/legacy.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_notes::legacy {
namespace {

using corvane_core::resources::DocumentAttrs;
using corvane_core::resources::DocumentMark;

constexpr std::string_view kPlansId = "01HZY8K7Q2V3W4X5Y6Z7A8B9C0";
constexpr std::string_view kMissingId = "01HZY8K7Q2V3W4X5Y6Z7A8B9C1";

DocumentNode node(std::string kind, std::vector<DocumentNode> content = {}) {
  DocumentNode out;
  out.kind = std::move(kind);
  out.content = std::move(content);
  return out;
}

DocumentNode text(std::string characters, std::vector<std::string> marks = {}) {
  DocumentNode out = node("text");
  out.text = std::move(characters);
  for (std::string& kind : marks) out.marks.push_back(DocumentMark{std::move(kind), std::nullopt});
  return out;
}

DocumentNode para(std::vector<DocumentNode> content) {
  return node("paragraph", std::move(content));
}

DocumentNode heading(std::optional<std::uint8_t> level, std::string title) {
  DocumentNode out = node("heading", {text(std::move(title))});
  if (level) out.attrs = DocumentAttrs{std::nullopt, level, std::nullopt};
  return out;
}

DocumentNode item(std::vector<DocumentNode> blocks) {
  return node("listItem", std::move(blocks));
}

DocumentNode ordered(std::optional<std::int32_t> start, std::vector<DocumentNode> items) {
  DocumentNode out = node("orderedList", std::move(items));
  if (start) out.attrs = DocumentAttrs{start, std::nullopt, std::nullopt};
  return out;
}

DocumentNode reference(std::optional<std::string_view> id) {
  DocumentNode out = node("noteReference");
  if (id) out.attrs = DocumentAttrs{std::nullopt, std::nullopt, std::string(*id)};
  return out;
}

LegacyNote note(std::string title, std::vector<DocumentNode> blocks) {
  LegacyNote out;
  out.id = "01HZY8K7Q2V3W4X5Y6Z7A8B9CZ";
  out.title = std::move(title);
  out.content.version = 1;
  out.content.document = node("doc", std::move(blocks));
  return out;
}

TitleMap titles() {
  LegacyNote plans = note("Plans [old] | next", {});
  plans.id = std::string(kPlansId);
  LegacyNote replaced = note("Replaced", {});
  replaced.id = "01HZY8K7Q2V3W4X5Y6Z7A8B9C2";
  LegacyNote replacing = replaced;
  replacing.title = " Second\ttitle ^1 #a ";
  const std::vector<LegacyNote> notes = {plans, replaced, replacing};
  return title_map(notes);
}

TEST(LegacyConversion, WritesTheNoteAsMarkdown) {
  struct Case {
    std::string_view name;
    LegacyNote note;
    std::string_view markdown;
  };
  const Case cases[] = {
      {"title already the first heading", note("Plan", {heading(1, "Plan"), para({text("Body")})}),
       "# Plan\n\nBody\n"},
      {"title before a paragraph", note("Plan", {para({text("Body")})}), "# Plan\n\nBody\n"},
      {"title differs from the first heading", note("Plan", {heading(2, "Other")}), "# Plan\n\n## Other\n"},
      {"title compared escaped and trimmed", note(" a*b ", {heading(1, " a*b ")}), "#  a\\*b \n"},
      {"empty title, no blocks", note("", {}), "\n"},
      {"blank title, one block", note(" \t", {para({text("x")})}), "x\n"},
      {"title, no blocks", note("Plan", {}), "# Plan\n"},
      {"title not at a line start", note("1. Intro", {}), "# 1. Intro\n"},
      {"paragraph at a line start", note("", {para({text("1. Intro")})}), "1\\. Intro\n"},
      {"blocks that render empty disappear",
       note("", {para({text("a")}), para({}), node("table", {para({text("lost")})}), para({text("b")})}),
       "a\n\nb\n"},
      {"code block with four backticks",
       note("", {node("codeBlock", {text("x\n````\n"), node("hardBreak"), text("y")})}),
       "`````\nx\n````\ny\n`````\n"},
      {"code block of plain code", note("", {node("codeBlock", {text("a_b *c*")})}), "```\na_b *c*\n```\n"},
      {"empty code block", note("", {node("codeBlock")}), "```\n\n```\n"},
      {"quote with two paragraphs", note("", {node("blockquote", {para({text("a")}), para({text("b")})})}),
       "> a\n>\n> b\n"},
      {"nested quote",
       note("", {node("blockquote", {node("blockquote", {para({text("deep")})}), para({text("> x")})})}),
       "> > deep\n>\n> \\> x\n"},
      {"empty quote", note("", {node("blockquote")}), ">\n"},
      {"bullet list", note("", {node("bulletList", {item({para({text("a")})}), item({para({text("b")})})})}),
       "- a\n- b\n"},
      {"ordered list from 1",
       note("", {ordered(std::nullopt, {item({para({text("a")})}), item({para({})})})}), "1. a\n2. \n"},
      {"ordered list from -3",
       note("",
            {ordered(-3, {item({para({text("a")})}), item({para({text("b")})}), item({para({text("c")})})})}),
       "0. a\n1. b\n2. c\n"},
      {"ordered list from 9, wider markers",
       note("", {ordered(9, {item({para({text("a")})}), item({para({text("b")}), para({text("c")})})})}),
       "9. a\n10. b\n\n    c\n"},
      {"item with two lines and a nested list",
       note("", {node("bulletList", {item({para({text("one"), node("hardBreak"), text("two")}),
                                           node("bulletList", {item({para({text("inner")})})})})})}),
       "- one\\\n  two\n  - inner\n"},
      {"item whose first block renders empty",
       note("", {node("bulletList", {item({para({}), para({text("b")})})})}), "- b\n"},
      {"empty item", note("", {node("bulletList", {item({})})}), "- \n"},
      {"heading levels",
       note("",
            {heading(std::nullopt, "a"), heading(0, "b"), heading(5, "c"), heading(6, "d"), heading(9, "e")}),
       "# a\n\n# b\n\n##### c\n\n###### d\n\n###### e\n"},
  };
  const TitleMap map = titles();
  for (const Case& c : cases) EXPECT_EQ(to_markdown(c.note, map), c.markdown) << c.name;
}

TEST(LegacyConversion, RendersInlineNodes) {
  struct Case {
    std::string_view name;
    std::vector<DocumentNode> nodes;
    std::string_view markdown;
  };
  const Case cases[] = {
      {"escapes between letters", {text("a*b_c")}, "a\\*b\\_c"},
      {"exclamation mark before a letter", {text("Hi!there")}, "Hi!there"},
      {"exclamation mark before a bracket", {text("see ![x]")}, "see \\!\\[x\\]"},
      {"bold word with blanks", {text(" word ", {"bold"})}, " **word** "},
      {"bold and italic", {text(" word ", {"italic", "bold"})}, " ***word*** "},
      {"italic", {text("word", {"italic"})}, "*word*"},
      {"link only", {text("site", {"link"})}, "*site*"},
      {"marked text escaped", {text("a*b", {"bold"})}, "**a\\*b**"},
      {"marked blank text", {text("  ", {"bold"})}, "  "},
      {"code span with a backtick inside", {text("a`b", {"code"})}, "``a`b``"},
      {"code span beginning with a backtick", {text("`a", {"code"})}, "`` `a ``"},
      {"code span ending with backticks", {text("a``", {"code", "bold"})}, "``` a`` ```"},
      {"code span not escaped", {text("*_", {"code"})}, "`*_`"},
      {"empty code span", {text("", {"code"})}, "``"},
      {"text without text", {node("text")}, ""},
      {"line start after a hard break", {text("a"), node("hardBreak"), text("# b")}, "a\\\n\\# b"},
      {"no line start after text", {text("a "), text("# b")}, "a # b"},
      {"line start after a line feed in text", {text("a\n"), text("- b")}, "a\n\\- b"},
      {"reference to a known note", {reference(kPlansId)}, "[[Plans old next]]"},
      {"reference title cleaned of white space and marks",
       {reference("01HZY8K7Q2V3W4X5Y6Z7A8B9C2")},
       "[[Second title 1 a]]"},
      {"reference to an unknown note", {reference(kMissingId)}, "linked note"},
      {"reference without a resource", {reference(std::nullopt)}, "linked note"},
      {"unknown inline kind", {node("mention"), text("x")}, "x"},
  };
  const TitleMap map = titles();
  for (const Case& c : cases) EXPECT_EQ(render_inline(c.nodes, map), c.markdown) << c.name;
  EXPECT_EQ(render_inline(std::vector<DocumentNode>{reference(kPlansId)}, TitleMap{}), "linked note");
}

TEST(LegacyConversion, EscapesMarkdownSyntax) {
  struct Case {
    std::string_view text;
    bool at_line_start;
    std::string_view escaped;
  };
  const Case cases[] = {
      {"*&|~<[\\]_`", false, "\\*\\&\\|\\~\\<\\[\\\\\\]\\_\\`"},
      {"> >", true, "\\> >"},
      {"> >", false, "> >"},
      {"# #", true, "\\# #"},
      {"=x", true, "\\=x"},
      {"=x", false, "=x"},
      {"- x", true, "\\- x"},
      {"-", true, "\\-"},
      {"-x", true, "-x"},
      {"+\xc2\xa0x", true, "\\+\xc2\xa0x"},  // no-break space is white space
      {"+ x", false, "+ x"},
      {"12. x", true, "12\\. x"},
      {"12)", true, "12\\)"},
      {"12.x", true, "12.x"},
      {"a1. x", true, "a1. x"},
      {". x", true, ". x"},
      {"12. x", false, "12. x"},
      {"1. 2. x", true, "1\\. 2. x"},
      {"x\n# y", true, "x\n# y"},  // only the text's first character is at a line start
      {"!", false, "!"},
      {"caf\xc3\xa9 & th\xc3\xa9", false, "caf\xc3\xa9 \\& th\xc3\xa9"},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_markdown(c.text, c.at_line_start), c.escaped) << c.text;
}

TEST(LegacyConversion, HelpersForQuotesListsBlocksAndCode) {
  EXPECT_EQ(quote_lines("a\n\nb"), (std::vector<std::string>{"> a", ">", "> b"}));
  EXPECT_EQ(quote_lines("a\n"), (std::vector<std::string>{"> a", ">"}));
  EXPECT_EQ(quote_lines(""), (std::vector<std::string>{">"}));

  const TitleMap map = titles();
  EXPECT_EQ(render_list_items(ordered(2, {item({para({text("a")})}), item({para({text("b")})})}), map),
            (std::vector<std::string>{"2. a", "3. b"}));
  EXPECT_EQ(render_list_items(ordered(2'147'483'647, {item({}), item({})}), map),
            (std::vector<std::string>{"2147483647. ", "2147483648. "}));
  const std::vector<DocumentNode> blocks = {para({}), heading(2, "T"), node("hardBreak"), para({text("p")})};
  EXPECT_EQ(render_block_list(blocks, map), (std::vector<std::string>{"## T", "p"}));
  EXPECT_EQ(render_blocks(blocks, map), "## T\n\np");

  EXPECT_EQ(code_block_text(node("codeBlock", {text("a"), node("hardBreak"), text("b"), node("text")})),
            "ab");
}

TEST(LegacyConversion, TitleMapKeepsTheLastTitleOfAnId) {
  const TitleMap map = titles();
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("01HZY8K7Q2V3W4X5Y6Z7A8B9C2"), " Second\ttitle ^1 #a ");
}

}  // namespace
}  // namespace corvane_notes::legacy
