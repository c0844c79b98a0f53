#include "corvane_core/resources/note_document.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

constexpr std::string_view kIdA = "01HZY8K7Q2V3W4X5Y6Z7A8B9C0";
constexpr std::string_view kIdB = "01HZY8K7Q2V3W4X5Y6Z7A8B9C1";

DocumentNode node(std::string kind, std::vector<DocumentNode> content = {}) {
  DocumentNode out;
  out.kind = std::move(kind);
  out.content = std::move(content);
  return out;
}

DocumentNode text(std::string characters, std::vector<DocumentMark> marks = {}) {
  DocumentNode out;
  out.kind = "text";
  out.text = std::move(characters);
  out.marks = std::move(marks);
  return out;
}

DocumentNode paragraph(std::vector<DocumentNode> content = {}) {
  return node("paragraph", std::move(content));
}

DocumentNode heading(std::optional<std::uint8_t> level, std::vector<DocumentNode> content = {}) {
  DocumentNode out = node("heading", std::move(content));
  out.attrs = DocumentAttrs{std::nullopt, level, std::nullopt};
  return out;
}

DocumentNode reference(std::string_view id) {
  DocumentNode out = node("noteReference");
  out.attrs = DocumentAttrs{std::nullopt, std::nullopt, std::string(id)};
  return out;
}

DocumentNode ordered(std::optional<DocumentAttrs> attrs) {
  DocumentNode out = node("orderedList", {node("listItem", {paragraph()})});
  out.attrs = std::move(attrs);
  return out;
}

DocumentMark mark(std::string kind) {
  return DocumentMark{std::move(kind), std::nullopt};
}

DocumentMark link(std::string href) {
  return DocumentMark{.kind = "link", .attrs = DocumentMarkAttrs{.href = std::move(href)}};
}

NoteDocument doc(std::vector<DocumentNode> blocks) {
  return NoteDocument{.version = 1, .document = node("doc", std::move(blocks))};
}

// A document whose one paragraph holds `node`.
NoteDocument with_inline(DocumentNode inline_node) {
  return doc({paragraph({std::move(inline_node)})});
}

// A text node `depth` levels below the root: quotes down to the paragraph at depth - 1.
NoteDocument text_at_depth(std::size_t depth) {
  DocumentNode inner = paragraph({text("deep")});
  for (std::size_t level = depth - 1; level > 1; --level) inner = node("blockquote", {std::move(inner)});
  return doc({std::move(inner)});
}

// A document of exactly `count` nodes: the root, one paragraph and count - 2 text nodes.
NoteDocument with_nodes(std::size_t count) {
  std::vector<DocumentNode> texts(count - 2, text("x"));
  return doc({paragraph(std::move(texts))});
}

// A document whose "text" values hold `bytes` bytes in all, in runs of at most 60,000.
NoteDocument with_text_bytes(std::size_t bytes) {
  std::vector<DocumentNode> runs;
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t run = left < 60'000 ? left : 60'000;
    runs.push_back(text(std::string(run, 'a')));
    left -= run;
  }
  return doc({paragraph(std::move(runs))});
}

// References to `distinct` different ids, each twice.
NoteDocument with_references(std::size_t distinct) {
  std::vector<DocumentNode> refs;
  for (std::size_t i = 0; i < distinct; ++i) {
    std::string id(kIdA);
    id[22] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[i / 32];
    id[25] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"[i % 32];
    refs.push_back(reference(id));
    refs.push_back(reference(id));
  }
  return doc({paragraph(std::move(refs))});
}

std::string https_of_bytes(std::size_t bytes) {
  const std::string prefix = "https://example.com/";
  return prefix + std::string(bytes - prefix.size(), 'a');
}

TEST(NoteDocument, ValidatesGrammarAttributesMarksAndLimits) {
  struct Case {
    std::string_view name;
    NoteDocument document;
    bool valid;
  };
  NoteDocument version_two = doc({paragraph()});
  version_two.version = 2;
  NoteDocument paragraph_root = doc({});
  paragraph_root.document = paragraph();
  NoteDocument doc_with_text = doc({paragraph()});
  doc_with_text.document.text = "x";
  DocumentNode paragraph_with_text = paragraph();
  paragraph_with_text.text = "x";
  DocumentNode paragraph_with_attrs = paragraph();
  paragraph_with_attrs.attrs = DocumentAttrs{};
  DocumentNode marked_break = node("hardBreak");
  marked_break.marks = {mark("bold")};
  DocumentNode break_with_text = node("hardBreak");
  break_with_text.text = "x";
  DocumentNode text_with_child = text("x");
  text_with_child.content = {text("y")};
  DocumentNode heading_with_start = heading(2);
  heading_with_start.attrs->start = 1;
  DocumentNode heading_without_attrs = node("heading");
  DocumentNode reference_with_level = reference(kIdA);
  reference_with_level.attrs->level = 1;
  DocumentNode ordered_with_level = ordered(DocumentAttrs{1, 1, std::nullopt});
  DocumentMark bold_with_attrs = mark("bold");
  bold_with_attrs.attrs = DocumentMarkAttrs{};
  DocumentMark link_without_href = mark("link");
  link_without_href.attrs = DocumentMarkAttrs{};

  const Case cases[] = {
      {"one empty paragraph", doc({paragraph()}), true},
      {"every block kind",
       doc({heading(3, {text("Title")}), paragraph({text("a"), node("hardBreak"), reference(kIdA)}),
            node("codeBlock", {text("int x;")}),
            node("blockquote",
                 {paragraph({text("q")}), node("bulletList", {node("listItem", {paragraph()})})}),
            node("orderedList", {node("listItem", {paragraph(), node("codeBlock")})})}),
       true},
      {"version 2", version_two, false},
      {"root not a doc", paragraph_root, false},
      {"doc with text", doc_with_text, false},
      {"doc without children", doc({}), false},
      {"text directly under doc", doc({text("x")}), false},
      {"list item outside a list", doc({node("listItem", {paragraph()})}), false},
      {"unknown block kind", doc({node("table")}), false},
      {"paragraph with text", doc({paragraph_with_text}), false},
      {"paragraph with attributes", doc({paragraph_with_attrs}), false},
      {"text node with empty text", with_inline(text("")), false},
      {"text node without text", with_inline(node("text")), false},
      {"text node with NUL", with_inline(text(std::string("a\0b", 3))), false},
      {"text node with children", with_inline(text_with_child), false},
      {"hard break with marks", with_inline(marked_break), false},
      {"hard break with text", with_inline(break_with_text), false},
      {"block inside a paragraph", doc({paragraph({paragraph()})}), false},
      {"heading level 1", doc({heading(1)}), true},
      {"heading level 3", doc({heading(3)}), true},
      {"heading level 0", doc({heading(0)}), false},
      {"heading level 4", doc({heading(4)}), false},
      {"heading without level", doc({heading(std::nullopt)}), false},
      {"heading without attributes", doc({heading_without_attrs}), false},
      {"heading with start", doc({heading_with_start}), false},
      {"ordered list without attributes", doc({ordered(std::nullopt)}), true},
      {"ordered list start 1000000", doc({ordered(DocumentAttrs{1'000'000, std::nullopt, std::nullopt})}),
       true},
      {"ordered list start -1000000", doc({ordered(DocumentAttrs{-1'000'000, std::nullopt, std::nullopt})}),
       true},
      {"ordered list start 1000001", doc({ordered(DocumentAttrs{1'000'001, std::nullopt, std::nullopt})}),
       false},
      {"ordered list start -1000001", doc({ordered(DocumentAttrs{-1'000'001, std::nullopt, std::nullopt})}),
       false},
      {"ordered list attributes all null", doc({ordered(DocumentAttrs{})}), false},
      {"ordered list with level", doc({ordered_with_level}), false},
      {"bullet list with attributes", doc({[] {
         DocumentNode list = node("bulletList", {node("listItem", {paragraph()})});
         list.attrs = DocumentAttrs{1, std::nullopt, std::nullopt};
         return list;
       }()}),
       false},
      {"reference to a canonical id", with_inline(reference(kIdA)), true},
      {"reference to a lower-case id", with_inline(reference("01hzy8k7q2v3w4x5y6z7a8b9c0")), false},
      {"reference without attributes", with_inline(node("noteReference")), false},
      {"reference with level", with_inline(reference_with_level), false},
      {"empty bullet list", doc({node("bulletList")}), false},
      {"empty ordered list", doc({node("orderedList")}), false},
      {"empty quote", doc({node("blockquote")}), false},
      {"empty list item", doc({node("bulletList", {node("listItem")})}), false},
      {"list item beginning with a heading", doc({node("bulletList", {node("listItem", {heading(1)})})}),
       false},
      {"bullet list holding a paragraph", doc({node("bulletList", {paragraph()})}), false},
      {"code block with a bold text", doc({node("codeBlock", {text("x", {mark("bold")})})}), false},
      {"paragraph with a bold text", with_inline(text("x", {mark("bold")})), true},
      {"code block holding a hard break", doc({node("codeBlock", {node("hardBreak")})}), false},
      {"code block with an empty text", doc({node("codeBlock", {text("")})}), false},
      {"four distinct marks",
       with_inline(text("x", {mark("bold"), mark("italic"), mark("code"), link("https://example.com/")})),
       true},
      {"a mark twice", with_inline(text("x", {mark("bold"), mark("italic"), mark("bold")})), false},
      {"five marks",
       with_inline(text("x", {mark("bold"), mark("italic"), mark("code"), link("https://example.com/"),
                              link("https://example.org/")})),
       false},
      {"unknown mark", with_inline(text("x", {mark("underline")})), false},
      {"bold with attributes", with_inline(text("x", {bold_with_attrs})), false},
      {"link without attributes", with_inline(text("x", {mark("link")})), false},
      {"link without href", with_inline(text("x", {link_without_href})), false},
      {"javascript link", with_inline(text("x", {link("javascript:alert(1)")})), false},
      {"https link of 2048 bytes", with_inline(text("x", {link(https_of_bytes(2'048))})), true},
      {"https link of 2049 bytes", with_inline(text("x", {link(https_of_bytes(2'049))})), false},
      {"4096 nodes", with_nodes(4'096), true},
      {"4097 nodes", with_nodes(4'097), false},
      {"text at depth 16", text_at_depth(16), true},
      {"text at depth 17", text_at_depth(17), false},
      {"262144 bytes of text", with_text_bytes(262'144), true},
      {"262145 bytes of text", with_text_bytes(262'145), false},
      {"64 distinct references, each twice", with_references(64), true},
      {"65 distinct references", with_references(65), false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.document), c.valid) << c.name;
}

TEST(NoteDocument, PlainTextStartsALineForEachBlockButNeverFirstOrTwice) {
  struct Case {
    std::string_view name;
    NoteDocument document;
    std::string_view text;
  };
  const Case cases[] = {
      {"paragraph, break and list",
       doc({paragraph({text("a"), node("hardBreak"), text("b")}),
            node("bulletList", {node("listItem", {paragraph({text("c")})})})}),
       "ab\nc"},
      {"heading, code and quote",
       doc({heading(1, {text("T")}), node("codeBlock", {text("x\n")}),
            node("blockquote", {paragraph({text("q")})})}),
       "T\nx\nq"},
      {"empty paragraphs add nothing", doc({paragraph(), paragraph(), paragraph({text("z")}), paragraph()}),
       "z\n"},
      {"references add nothing", with_inline(reference(kIdA)), ""},
      {"text is not trimmed", doc({paragraph({text("  a ")}), paragraph({text(" b")})}), "  a \n b"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_text(c.document), c.text) << c.name;
}

TEST(NoteDocument, ReferencesComeLaterSiblingsFirstWithDuplicates) {
  const NoteDocument two = doc({paragraph({reference(kIdA)}), paragraph({reference(kIdB)})});
  EXPECT_EQ(references(two), (std::vector<std::string_view>{kIdB, kIdA}));

  const NoteDocument repeated = doc({paragraph({reference(kIdA), text("x"), reference(kIdB)}),
                                     node("bulletList", {node("listItem", {paragraph({reference(kIdA)})})})});
  const std::vector<std::string_view> found = references(repeated);
  EXPECT_EQ(found, (std::vector<std::string_view>{kIdA, kIdB, kIdA}));
  // Views into the document's own texts, not copies.
  EXPECT_EQ(found.front().data(),
            repeated.document.content[1].content[0].content[0].content[0].attrs->resource->data());
  EXPECT_TRUE(references(doc({paragraph({text("no links")})})).empty());
}

TEST(NoteDocument, JsonFormsWriteOnlyWhatIsPresent) {
  struct Case {
    std::string_view name;
    DocumentNode node;
    std::string_view json;
  };
  DocumentNode all_null = paragraph();
  all_null.attrs = DocumentAttrs{};
  const Case cases[] = {
      {"text without marks", text("hi"), R"({"type":"text","text":"hi"})"},
      {"paragraph without children", paragraph(), R"({"type":"paragraph"})"},
      {"heading attributes", heading(2, {text("T")}),
       R"({"type":"heading","content":[{"type":"text","text":"T"}],"attrs":{"start":null,"level":2,"resource":null}})"},
      {"attributes all null", all_null,
       R"({"type":"paragraph","attrs":{"start":null,"level":null,"resource":null}})"},
      {"marks", text("x", {mark("bold"), link("https://a.example/")}),
       R"({"type":"text","text":"x","marks":[{"type":"bold"},{"type":"link","attrs":{"href":"https://a.example/"}}]})"},
      {"link attributes without href",
       text("x", {DocumentMark{.kind = "link", .attrs = DocumentMarkAttrs{}}}),
       R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{}}]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.node), c.json) << c.name;
    const auto read = corvane_json::from_text<DocumentNode>(c.json);
    ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().display();
    EXPECT_EQ(*read, c.node) << c.name;
  }

  const NoteDocument note = doc({paragraph({text("a")})});
  const std::string note_json =
      R"({"version":1,"document":{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]}]}})";
  EXPECT_EQ(corvane_json::to_json(note), note_json);
  EXPECT_EQ(corvane_json::from_text<NoteDocument>(note_json).value(), note);
  // Missing "content", "text", "attrs" and "marks" read as empty or absent; each attribute key may be
  // missing.
  EXPECT_EQ(corvane_json::from_text<DocumentNode>(R"({"attrs":{"level":3},"type":"heading"})").value(),
            heading(3));
}

TEST(NoteDocument, JsonReadingRefusesUnknownKeysAndAMissingType) {
  struct Case {
    std::string_view json;
    std::string_view message;
  };
  const Case cases[] = {
      {R"({"type":"paragraph","id":"x"})",
       "unknown field `id`, expected one of `type`, `content`, `text`, `attrs`, `marks` at line 1 column 24"},
      {R"({"type":"text","text":"x","marks":[{"type":"bold","x":1}]})",
       "unknown field `x`, expected `type` or `attrs` at line 1 column 53"},
      {R"({"type":"heading","attrs":{"level":1,"size":2}})",
       "unknown field `size`, expected one of `start`, `level`, `resource` at line 1 column 43"},
      {R"({"type":"text","text":"x","marks":[{"type":"link","attrs":{"url":"https://a.example/"}}]})",
       "unknown field `url`, expected `href` at line 1 column 64"},
      {R"({"text":"x"})", "missing field `type` at line 1 column 12"},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<DocumentNode>(c.json);
    ASSERT_FALSE(read.has_value()) << c.json;
    EXPECT_EQ(read.error().display(), c.message) << c.json;
  }
  EXPECT_FALSE(corvane_json::from_text<NoteDocument>(R"({"version":1,"document":{"type":"doc"},"title":"x"})")
                   .has_value());
}

}  // namespace
}  // namespace corvane_core::resources
