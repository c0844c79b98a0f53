// Imports and exports against the real store; the export files are read back by Python's own CSV and HTML
// parsers (export_readback.py beside this file), so the files are checked by readers that share no code
// with the writers.

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_app/store_reads/reads_test_support.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::bookmarks::BookmarkChange;
using corvane_core::bookmarks::BookmarkRequest;
using corvane_core::bookmarks::ImportNode;
using corvane_core::history::ImportedVisit;

// What the read-back script prints for the file of `text`.
std::string read_back(const corvane_base::TempDir& dir, const char* kind, const std::string& text) {
  const auto path = dir / (std::string("export.") + kind);
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
  }
  const std::string command = std::string("python3 src/corvane_app/store_reads/export_readback.py ") + kind +
                              " '" + path.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  EXPECT_TRUE(pipe != nullptr);
  if (!pipe) return {};
  std::string out;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
    out.append(buffer.data(), n);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A JSON string as Python's json.dumps writes it (ensure_ascii off): the texts here need only these escapes.
std::string py_json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string row_json(const std::vector<std::string>& cells) {
  std::string out = "[";
  for (std::size_t i = 0; i < cells.size(); ++i) out += (i == 0 ? "" : ", ") + py_json(cells[i]);
  return out + "]";
}

TEST(StoreReadsExport, HistoryCsvReadsBackCellForCell) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  // Oldest first; the export lists them newest first.
  struct Visit {
    const char* url;
    const char* title;
    std::int64_t at;
    const char* date;
    const char* title_cell;  // as a CSV reader gives it back
  };
  const std::vector<Visit> visits = {
      {"https://a.example/", "Plain", 1'000'000'000, "2001-09-09T01:46:40Z", "Plain"},
      {"https://b.example/", "=SUM(A1)", 1'200'000'000, "2008-01-10T21:20:00Z", "'=SUM(A1)"},
      {"https://c.example/", "a,b", 1'300'000'000, "2011-03-13T07:06:40Z", "a,b"},
      {"https://d.example/", "say \"hi\"", 1'400'000'000, "2014-05-13T16:53:20Z", "say \"hi\""},
      {"https://e.example/", "-minus \"q\"", 1'500'000'000, "2017-07-14T02:40:00Z", "'-minus \"q\""},
      {"https://f.example/", "@at", 1'600'000'000, "2020-09-13T12:26:40Z", "'@at"},
      {"https://g.example/", "+plus", 1'700'000'000, "2023-11-14T22:13:20Z", "'+plus"},
      {"https://h.example/?q=1,2", "Caf\xC3\xA9", 1'700'000'001, "2023-11-14T22:13:21Z", "Caf\xC3\xA9"},
  };
  std::vector<ImportedVisit> imported;
  for (const auto& v : visits) imported.push_back({v.url, v.title, v.at});
  ASSERT_EQ(f.store->import_history(f.profile, imported).answer, visits.size());

  const auto outcomes = perform_export(*f.store, ExportRead{4, f.profile, ExportKind::HistoryCsv});
  ASSERT_EQ(outcomes.size(), 1U);
  const auto& result = std::get<ExportResult>(outcomes[0].value);
  EXPECT_EQ(result.sequence, 4U);
  ASSERT_TRUE(result.text.has_value());
  EXPECT_EQ(result.text->substr(0, 16), "date,title,url\r\n");
  // The formula guard is written as the spreadsheet expects it, byte for byte.
  EXPECT_NE(result.text->find("2008-01-10T21:20:00Z,\"'=SUM(A1)\",https://b.example/\r\n"),
            std::string::npos);

  std::string expected = "[[\"date\", \"title\", \"url\"]";
  for (auto v = visits.rbegin(); v != visits.rend(); ++v)
    expected += ", " + row_json({v->date, v->title_cell, v->url});
  expected += "]";
  EXPECT_EQ(read_back(f.dir, "csv", *result.text), expected);
}

TEST(StoreReadsExport, HistoryCsvReadsEveryPage) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{200}, std::size_t{201}, std::size_t{401}}) {
    ReadsStore f;
    ASSERT_TRUE(f.store);
    std::vector<ImportedVisit> visits;
    for (std::size_t i = 0; i < count; ++i) {
      visits.push_back({"https://site" + std::to_string(i) + ".example/", "T" + std::to_string(i),
                        1'700'000'000 + static_cast<std::int64_t>(i)});
    }
    if (count > 0) {
      ASSERT_EQ(f.store->import_history(f.profile, visits).answer, count);
    }
    const auto text = export_history_csv(*f.store, f.profile);
    ASSERT_TRUE(text.has_value());
    std::size_t lines = 0;
    for (std::size_t at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at + 2))
      ++lines;
    EXPECT_EQ(lines, count + 1) << count;
    // Newest first, each visit once.
    if (count > 0) {
      EXPECT_EQ(text->find("T" + std::to_string(count - 1) + ","), text->find("\r\n") + 23) << count;
      EXPECT_NE(text->find(",T0,https://site0.example/\r\n"), std::string::npos) << count;
    }
  }
}

TEST(StoreReadsExport, BookmarksHtmlReadsBackAsItsTree) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  auto add = [&](BookmarkRequest request) {
    const auto reply = f.store->bookmarks(f.profile, std::move(request)).answer;
    const auto* saved = std::get_if<corvane_core::bookmarks::BookmarkReply::Saved>(&reply.value);
    EXPECT_TRUE(saved != nullptr);
    return saved != nullptr ? saved->id : 0;
  };
  const auto work = add(BookmarkRequest{BookmarkRequest::AddFolder{std::nullopt, "Work & Play"}});
  add(BookmarkRequest{
      BookmarkRequest::AddLink{work, "<Docs> \"quoted\"", "https://docs.example/?a=1&b=2", false}});
  const auto deep = add(BookmarkRequest{BookmarkRequest::AddFolder{work, "Deep"}});
  add(BookmarkRequest{BookmarkRequest::AddLink{deep, "It's deep", "https://deep.example/", false}});
  add(BookmarkRequest{BookmarkRequest::AddLink{std::nullopt, "Top", "https://top.example/", false}});

  const auto outcomes = perform_export(*f.store, ExportRead{6, f.profile, ExportKind::BookmarksHtml});
  ASSERT_EQ(outcomes.size(), 1U);
  const auto& text = std::get<ExportResult>(outcomes[0].value).text;
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n", 0), 0U);
  EXPECT_EQ(read_back(f.dir, "html", *text),
            R"({"title": "Bookmarks", "tree": [{"folder": "Work & Play", "children": [)"
            R"({"link": "<Docs> \"quoted\"", "url": "https://docs.example/?a=1&b=2"}, )"
            R"({"folder": "Deep", "children": [{"link": "It's deep", "url": "https://deep.example/"}]}]}, )"
            R"({"link": "Top", "url": "https://top.example/"}]})");
}

TEST(StoreReadsExport, AStoreThatFailsFailsTheExport) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const auto stranger = corvane_core::ids::ProfileId::generate();
  for (const auto kind : {ExportKind::HistoryCsv, ExportKind::BookmarksHtml}) {
    EXPECT_EQ(perform_export(*f.store, ExportRead{2, stranger, kind}),
              (std::vector<StoreReadOutcome>{StoreReadOutcome{ExportResult{2, stranger, std::nullopt}}}));
  }
}

TEST(StoreReadsImport, EachKindAnswersTheCountStored) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const std::vector<ImportNode> tree = {
      ImportNode{ImportNode::Link{"A", "https://a.example/"}},
      ImportNode{ImportNode::Folder{"F", {ImportNode{ImportNode::Link{"B", "https://b.example/"}}}}},
      ImportNode{ImportNode::Link{"Refused", "javascript:void 0"}},
  };
  const auto bookmarks = perform_import(*f.store, std::nullopt,
                                        ImportRead{1, f.profile, BookmarkRequest::Import{"Imported", tree}});
  ASSERT_EQ(bookmarks.size(), 1U);
  const auto& imported = std::get<ImportResult>(bookmarks[0].value);
  EXPECT_EQ(imported.sequence, 1U);
  EXPECT_TRUE(imported.count.has_value());
  EXPECT_GE(imported.count.value_or(0), 2U);
  EXPECT_FALSE(imported.truncated);

  const auto history = perform_import(*f.store, std::nullopt,
                                      ImportRead{2, f.profile,
                                                 ImportedHistory{{{"https://a.example/", "A", 1'700'000'000},
                                                                  {"https://b.example/", "B", 0}}}});
  EXPECT_EQ(history, (std::vector<StoreReadOutcome>{StoreReadOutcome{ImportResult{2, f.profile, 1, false}}}));

  const auto icons = perform_import(*f.store, std::nullopt,
                                    ImportRead{3, f.profile,
                                               ImportedFavicons{{{"https://a.example", raster_of(1)},
                                                                 {"https://b.example", raster_of(2)}}}});
  EXPECT_EQ(icons, (std::vector<StoreReadOutcome>{StoreReadOutcome{ImportResult{3, f.profile, 2, false}}}));
  const auto stored = f.store->favicon_raster_with_age(f.profile, "https://b.example").answer;
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->first, raster_of(2));
}

TEST(StoreReadsImport, ABookmarkImportIsToldToListeningExtensions) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const auto outcomes = perform_import(
      *f.store, ExtensionInterest{false, true, false},
      ImportRead{
          1, f.profile,
          BookmarkRequest::Import{"Imported", {ImportNode{ImportNode::Link{"A", "https://a.example/"}}}}});
  ASSERT_EQ(outcomes.size(), 2U);
  EXPECT_EQ(
      outcomes[1],
      (StoreReadOutcome{ExtensionChanged{f.profile, ExtensionChange{ExtensionChange::Bookmark{
                                                        BookmarkChange{BookmarkChange::Imported{}}}}}}));
  EXPECT_EQ(change_kind(std::get<ExtensionChanged>(outcomes[1].value).change), 4U);
}

TEST(StoreReadsImport, AFailedImportHasNoCount) {
  ReadsStore f;
  ASSERT_TRUE(f.store);
  const auto stranger = corvane_core::ids::ProfileId::generate();
  const std::vector<ImportRead> reads = {
      ImportRead{1, stranger,
                 BookmarkRequest::Import{"I", {ImportNode{ImportNode::Link{"A", "https://a.example/"}}}}},
      ImportRead{2, stranger, ImportedHistory{{{"https://a.example/", "A", 1'700'000'000}}}},
      ImportRead{3, stranger, ImportedFavicons{{{"https://a.example", raster_of(1)}}}},
  };
  for (const auto& read : reads) {
    const auto outcomes = perform_import(*f.store, std::nullopt, read);
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(std::get<ImportResult>(outcomes[0].value).count, std::nullopt) << read.sequence;
  }
}

}  // namespace
}  // namespace corvane_app::store_reads
