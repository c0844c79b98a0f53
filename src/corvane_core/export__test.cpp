#include "corvane_core/export_.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::export_ {
namespace {

BookmarkRow folder(std::int64_t id, std::optional<std::int64_t> parent, std::string title) {
  return BookmarkRow{id, parent, std::move(title), std::nullopt};
}
BookmarkRow bookmark(std::int64_t id, std::optional<std::int64_t> parent, std::string title,
                     std::string url) {
  return BookmarkRow{id, parent, std::move(title), std::move(url)};
}

std::string body(const std::string& file) {
  EXPECT_TRUE(file.starts_with(kBookmarkFileHeader));
  return file.substr(kBookmarkFileHeader.size());
}

TEST(BookmarkExport, HeaderAndEmptyList) {
  EXPECT_EQ(kBookmarkFileHeader.size(), 254u);
  EXPECT_EQ(bookmarks_html({}),
            "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
            "<!-- This is an automatically generated file.\n"
            "     It will be read and overwritten.\n"
            "     DO NOT EDIT! -->\n"
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
            "<TITLE>Bookmarks</TITLE>\n"
            "<H1>Bookmarks</H1>\n"
            "<DL><p>\n"
            "</DL><p>\n");
}

TEST(BookmarkExport, FoldersNestAndKeepInputOrder) {
  const std::vector<BookmarkRow> rows = {
      bookmark(5, 1, "Inside", "https://a.example/"),
      folder(1, std::nullopt, "A"),
      bookmark(2, std::nullopt, "Tom & Jerry <3", "https://b.example/?q=\"x\"&y='z'"),
      bookmark(3, 1, "Second\tinside\n", "https://c.example/"),
      bookmark(6, 2, "Under a bookmark", "https://d.example/"),  // a bookmark holds nothing
      bookmark(7, 99, "Orphan", "https://e.example/"),           // no such folder
      folder(8, 1, "Empty"),
  };
  EXPECT_EQ(
      body(bookmarks_html(rows)),
      "<DL><p>\n"
      "    <DT><H3>A</H3>\n"
      "    <DL><p>\n"
      "        <DT><A HREF=\"https://a.example/\">Inside</A>\n"
      "        <DT><A HREF=\"https://c.example/\">Second inside </A>\n"
      "        <DT><H3>Empty</H3>\n"
      "        <DL><p>\n"
      "        </DL><p>\n"
      "    </DL><p>\n"
      "    <DT><A HREF=\"https://b.example/?q=&quot;x&quot;&amp;y=&#39;z&#39;\">Tom &amp; Jerry &lt;3</A>\n"
      "</DL><p>\n");
}

TEST(BookmarkExport, DeepNestingAndCyclesStopAtDepth32) {
  std::vector<BookmarkRow> rows;
  for (std::int64_t i = 0; i < 40; ++i) {
    rows.push_back(
        folder(i, i == 0 ? std::nullopt : std::optional<std::int64_t>(i - 1), "F" + std::to_string(i)));
  }
  rows.push_back(bookmark(100, 31, "deepest kept", "https://x.example/"));
  rows.push_back(bookmark(101, 32, "lost", "https://y.example/"));
  const std::string file = bookmarks_html(rows);
  // Folder i stands at depth i: F31 is written, F32 and everything in it is not.
  EXPECT_NE(
      file.find(std::string(4 * 32, ' ') + "<DT><H3>F31</H3>\n" + std::string(4 * 32, ' ') + "<DL><p>\n"),
      std::string::npos);
  EXPECT_NE(file.find(std::string(4 * 33, ' ') + "<DT><A HREF=\"https://x.example/\">deepest kept</A>\n"),
            std::string::npos);
  EXPECT_EQ(file.find("F32"), std::string::npos);
  EXPECT_EQ(file.find("lost"), std::string::npos);
  EXPECT_EQ(file.find(std::string(4 * 33, ' ') + "<DL>"), std::string::npos);

  // A folder listed as its own child (a repeated id) nests until the bound and then stops.
  const std::vector<BookmarkRow> cycle = {folder(1, std::nullopt, "Loop"), folder(1, 1, "Loop")};
  const std::string looped = bookmarks_html(cycle);
  std::size_t lists = 0;
  for (std::size_t at = looped.find("<DL><p>"); at != std::string::npos;
       at = looped.find("<DL><p>", at + 1)) {
    ++lists;
  }
  EXPECT_EQ(lists, 33u);
}

TEST(BookmarkExport, EscapesMarkupAndControls) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"Tom & Jerry <3", "Tom &amp; Jerry &lt;3"},
      {"a\"b'c>d", "a&quot;b&#39;c&gt;d"},
      {"tab\tline\nreturn\r\x7F", "tab line return  "},
      {"c1\u0085\u009F end", "c1   end"},
      {"caf\u00E9 \u202E \U0001F600", "caf\u00E9 \u202E \U0001F600"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out = "pre:";
    escape_html(c.text, out);
    EXPECT_EQ(out, "pre:" + c.escaped) << c.text;
  }
}

TEST(HistoryExport, TimesInUtc) {
  const struct {
    std::int64_t seconds;
    const char* time;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-86400, "1969-12-31T00:00:00Z"},
      {-86401, "1969-12-30T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
      {-62135596800, "0001-01-01T00:00:00Z"},
      {-62167219200, "0000-01-01T00:00:00Z"},
      {-62167219201, "-0001-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    std::string out;
    push_history_rows(std::vector<HistoryRow>{{"u", "t", c.seconds}}, out);
    EXPECT_EQ(out, std::string(c.time) + ",t,u\r\n") << c.seconds;
  }
  // The extremes of the range do not overflow.
  for (std::int64_t seconds : {INT64_MIN, INT64_MAX}) {
    std::string out;
    push_history_rows(std::vector<HistoryRow>{{"u", "t", seconds}}, out);
    EXPECT_TRUE(out.ends_with("Z,t,u\r\n")) << out;
  }
}

TEST(HistoryExport, CsvFields) {
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"plain title", "plain title"},
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"+1", "\"'+1\""},
      {"-1", "\"'-1\""},
      {"@cmd", "\"'@cmd\""},
      {"\tx", "\"'\tx\""},
      {"=\"q\"", "\"'=\"\"q\"\"\""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\tb", "\"a\tb\""},
      {"line\nbreak", "line break"},
      {"\r\n=x", "  =x"},  // the spaces come first, so no formula mark
      {"\n,", "\" ,\""},   // but a comma still quotes
      {"\x01x\u0085", " x "},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    push_csv_field(c.text, out);
    EXPECT_EQ(out, c.field) << c.text;
  }
  std::string rows;
  push_history_rows(
      std::vector<HistoryRow>{{"https://a.example/?a=1,2", "=evil", 0}, {"https://b.example/", "", 60}},
      rows);
  EXPECT_EQ(rows,
            "1970-01-01T00:00:00Z,\"'=evil\",\"https://a.example/?a=1,2\"\r\n"
            "1970-01-01T00:01:00Z,,https://b.example/\r\n");
}

}  // namespace
}  // namespace corvane_core::export_
