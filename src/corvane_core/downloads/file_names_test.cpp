#include "corvane_core/downloads/file_names.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/text.hpp"

namespace corvane_core::downloads {
namespace {

TEST(SanitizeFilename, Table) {
  struct Case {
    std::string suggested;
    std::size_t budget;
    std::string name;
  };
  const Case cases[] = {
      {"../../etc/passwd", 220, "passwd"},
      {"a:b*c?.txt", 220, "a_b_c_.txt"},
      {"C:\\Users\\me\\report.pdf", 220, "report.pdf"},
      {"dir/", 220, "download"},
      {"<\"quoted\">|pipe", 220, "__quoted___pipe"},
      {" . . ", 220, "download"},
      {"", 220, "download"},
      {" report.pdf. ", 220, "report.pdf"},
      {".bashrc", 220, "bashrc"},  // never a hidden file
      {". .hidden.tar.gz", 220, "hidden.tar.gz"},
      {"..", 220, "download"},
      {"tab\there\nline", 220, "tab_here_line"},
      {"\x7f\xc2\x80\xc2\x9f", 220, "___"},  // DEL, U+0080, U+009F
      {"evil\xe2\x80\xae"
       "exe.txt",
       220, "evil_exe.txt"},  // U+202E
      {"a\xe2\x80\xa8"
       "b\xe2\x81\xa6"
       "c\xd8\x9c"
       "d",
       220, "a_b_c_d"},  // U+2028, U+2066, U+061C
      {"r\xc3\xa9sum\xc3\xa9.pdf", 220, "r\xc3\xa9sum\xc3\xa9.pdf"},
      {"bad\xff.txt", 220, "bad\xef\xbf\xbd.txt"},  // an invalid byte becomes U+FFFD
      {"NUL", 220, "_NUL"},
      {"nul.tar.gz", 220, "_nul.tar.gz"},
      {"LPT9.log", 220, "_LPT9.log"},
      {"con.txt", 220, "_con.txt"},
      {"Com1", 220, "_Com1"},
      {"con .txt", 220, "_con .txt"},
      {"clock$", 220, "_clock$"},
      {"com\xc2\xb9.txt", 220, "_com\xc2\xb9.txt"},
      {"COM0", 220, "COM0"},
      {"CONSOLE", 220, "CONSOLE"},
      {"LPT10", 220, "LPT10"},
      {"abcdef", 3, "abc"},
      {"ab\xc3\xa9", 3, "ab"},  // "é" would pass the budget
      {"ab.  ", 4, "ab"},       // cut first, then trimmed
      {"aux", 3, "_aux"},       // the prefix may pass the budget by its one byte
  };
  for (const auto& c : cases) {
    const std::string name = sanitize_filename(c.suggested, c.budget);
    EXPECT_EQ(name, c.name) << c.suggested;
    EXPECT_TRUE(corvane_base::text::is_valid_utf8(name)) << c.suggested;
    EXPECT_FALSE(name.starts_with('.')) << c.suggested;
  }
}

TEST(SanitizeFilename, LongNamesStayWithinTheBudget) {
  const std::string long_name = std::string(300, 'x') + ".pdf";
  EXPECT_EQ(sanitize_filename(long_name, kSuggestedNameBudget), std::string(220, 'x'));
  // 300 bytes of two-byte letters: 110 of them fit into 220 bytes.
  std::string letters;
  for (int i = 0; i < 150; ++i) letters.append("\xc3\xa9");
  EXPECT_EQ(sanitize_filename(letters, kSuggestedNameBudget).size(), 220u);
  EXPECT_EQ(sanitize_filename(letters, 219).size(), 218u);
}

TEST(ValidFilename, Table) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {"report.pdf", true},
      {"r\xc3\xa9sum\xc3\xa9.pdf", true},
      {std::string(240, 'a'), true},
      {std::string(241, 'a'), false},
      {"a/b", false},
      {"a\\b", false},
      {" report.pdf", false},
      {"report.pdf.", false},
      {".profile", false},
      {"con", false},
      {"_con", true},
      {"download", true},
      {"a:b", false},
      {"bad\xff", false},
      {"report (1).pdf", true},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_filename(c.name), c.valid) << c.name.substr(0, 40);
}

TEST(CollisionFilename, Table) {
  const std::string long_extension = "x." + std::string(33, 'e');
  struct Case {
    std::string name;
    std::uint64_t n;
    std::string result;
  };
  const Case cases[] = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"report.pdf", 2, "report (2).pdf"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"README", 7, "README (7)"},
      {".profile", 3, ".profile (3)"},
      {"..profile", 1, ". (1).profile"},
      {long_extension, 2, long_extension + " (2)"},
      {"x." + std::string(32, 'e'), 2, "x (2)." + std::string(32, 'e')},
      {"report.pdf", 10'000, "report (10000).pdf"},
      {"report.pdf", 18'446'744'073'709'551'615u, "report (18446744073709551615).pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(collision_filename(c.name, c.n), c.result) << c.name << " " << c.n;
}

TEST(CollisionFilename, LongNamesLoseTheEndOfTheirStem) {
  const std::string full = std::string(236, 'a') + ".pdf";  // 240 bytes
  const std::string first = collision_filename(full, 1);
  EXPECT_EQ(first, std::string(232, 'a') + " (1).pdf");
  EXPECT_EQ(first.size(), kMaxFilenameBytes);
  EXPECT_TRUE(valid_filename(first));

  // A stem of two-byte letters is cut at a character boundary.
  std::string letters;
  for (int i = 0; i < 118; ++i) letters.append("\xc3\xa9");  // 236 bytes
  const std::string cut = collision_filename(letters + ".pdf", 12);
  EXPECT_EQ(cut.size(), 239u);
  EXPECT_TRUE(cut.ends_with(" (12).pdf"));
  EXPECT_TRUE(corvane_base::text::is_valid_utf8(cut));
}

TEST(CollisionFilename, EverySanitizedNameGivesValidDistinctNames) {
  const std::string names[] = {"report.pdf", "archive.tar.gz", "download", std::string(220, 'z') + ".iso",
                               "_con.txt"};
  for (const auto& suggested : names) {
    const std::string name = sanitize_filename(suggested, kSuggestedNameBudget);
    std::set<std::string> seen;
    for (std::uint64_t n = 0; n < 50; ++n) {
      const std::string attempt = collision_filename(name, n);
      EXPECT_TRUE(valid_filename(attempt)) << attempt;
      EXPECT_TRUE(seen.insert(attempt).second) << attempt;
    }
  }
}

TEST(IsDangerousFileOn, Table) {
  struct Case {
    const char* name;
    bool main;
    bool extended;
  };
  const Case cases[] = {
      {"Setup.EXE", true, true},
      {"photo.jpg.app...", true, true},
      {"photo.jpg.app . .", true, true},
      {"script.py", false, true},
      {"script.JS", false, true},
      {".bashrc", false, false},
      {".exe", false, false},
      {"exe", false, false},
      {"name.", false, false},
      {"notes.txt", false, false},
      {"archive.tar.gz", false, false},
      {"install.sh", true, true},
      {"Tool.AppImage", true, true},
      {"installer.run", true, true},
      {"launcher.desktop", true, true},
      {"org.example.App.flatpakref", true, true},
      {"example.flatpakrepo", true, true},
      {"app_1.0_amd64.snap", true, true},
      {"package.deb", true, true},
      {"library-ms.library-ms", true, true},
      {"exe.pdf", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_dangerous_file_on(c.name, false), c.main) << c.name;
    EXPECT_EQ(is_dangerous_file_on(c.name, true), c.extended) << c.name;
  }
}

TEST(IsDangerousFileOn, ListsAreLowerCaseAndDistinct) {
  std::set<std::string_view> all;
  const auto check = [&all](std::string_view extension) {
    EXPECT_TRUE(all.insert(extension).second) << extension;
    EXPECT_FALSE(extension.empty());
    for (char c : extension) EXPECT_FALSE((c >= 'A' && c <= 'Z') || c == '.') << extension;
    EXPECT_TRUE(is_dangerous_file_on(std::string("file.") + std::string(extension), true)) << extension;
  };
  for (auto extension : dangerous_extensions()) check(extension);
  for (auto extension : extended_dangerous_extensions()) check(extension);
  EXPECT_EQ(all.size(), 156u + 29u);
}

TEST(InsecureDownloads, SourceAndResponse) {
  struct Case {
    const char* url;
    bool insecure;
  };
  const Case cases[] = {
      {"http://example.com/file.zip", true},
      {"HTTP://EXAMPLE.COM/file.zip", true},
      {"http://192.168.1.20/file.zip", false},
      {"http://localhost:8000/file.zip", false},
      {"http://[::1]/file.zip", false},
      {"http://nas.local/file.zip", false},
      {"https://example.com/file.zip", false},
      {"ftp://example.com/file.zip", false},
      {"data:application/octet-stream,abc", false},
      {"blob:http://example.com/1", false},
  };
  for (const auto& c : cases) {
    const auto url = Url::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(is_insecure_source(*url), c.insecure) << c.url;
    EXPECT_EQ(is_insecure_response(std::string_view(c.url)), c.insecure) << c.url;
  }
  EXPECT_TRUE(is_insecure_response(std::nullopt));
  EXPECT_TRUE(is_insecure_response("not a url"));
  EXPECT_TRUE(is_insecure_response(""));
}

}  // namespace
}  // namespace corvane_core::downloads
