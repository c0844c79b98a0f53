#include "corvane_core/userscripts/metadata.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/fingerprint.hpp"
#include "corvane_core/userscripts/compatibility.hpp"

namespace corvane_core::userscripts {
namespace {

using Kind = UserscriptMetadataErrorKind;
using Issue = UserscriptIssueKind;

std::string read_testdata(const std::string& name) {
  std::ifstream in("testdata/userscripts/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "run the tests from the project root: " << name;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string block(std::string_view body) {
  return std::string(kHeaderLine) + "\n" + std::string(body) + std::string(kEndLine) + "\n";
}

std::vector<Issue> kinds(const std::vector<UserscriptIssue>& issues) {
  std::vector<Issue> out;
  for (const auto& issue : issues) out.push_back(issue.kind);
  return out;
}

TEST(UserscriptFiles, CookieBanners) {
  auto metadata = parse_userscript_metadata(read_testdata("hide-cookie-banners.user.js"));
  ASSERT_TRUE(metadata) << to_string(metadata.error().kind);
  EXPECT_EQ(metadata->name, "Hide cookie banners");
  EXPECT_EQ(metadata->namespace_, "https://example.org/userscripts");
  EXPECT_EQ(metadata->version, "1.4.2");
  EXPECT_EQ(metadata->description, "Removes the consent overlays that cover the page on news sites.");
  ASSERT_EQ(metadata->matches.includes().size(), 1u);
  EXPECT_EQ(metadata->matches.includes()[0].canonical_text(), "*://*/*");
  ASSERT_EQ(metadata->matches.excludes().size(), 1u);
  EXPECT_EQ(metadata->matches.excludes()[0].canonical_text(), "https://bank.example.com/*");
  EXPECT_EQ(metadata->run_at, (UserscriptRunAt{RunAtKind::DocumentStart, {}}));
  EXPECT_FALSE(metadata->all_frames);
  EXPECT_TRUE(metadata->grants.empty());
  EXPECT_TRUE(metadata->other_keys.empty());
  const auto report = assess_userscript_compatibility(*metadata);
  EXPECT_TRUE(report.eligible);
  EXPECT_EQ(kinds(report.notes), std::vector<Issue>{Issue::RuntimeNote});
}

TEST(UserscriptFiles, GithubWideUsesWhatWeDoNotSupport) {
  auto metadata = parse_userscript_metadata(read_testdata("github-wide.user.js"));
  ASSERT_TRUE(metadata) << to_string(metadata.error().kind);
  EXPECT_EQ(metadata->other_keys,
            (std::vector<UserscriptOtherKey>{
                {"include", 5}, {"exclude", 6}, {"require", 7}, {"icon", 8}, {"author", 13}}));
  EXPECT_EQ(metadata->grants, (std::vector<UserscriptGrant>{UserscriptGrant::named("GM_addStyle"),
                                                            UserscriptGrant::named("GM.getValue")}));
  const auto report = assess_userscript_compatibility(*metadata);
  EXPECT_FALSE(report.eligible);
  const std::vector<UserscriptIssue> expected = {
      {Issue::RuntimeNote, {}},
      {Issue::UnsupportedKey, "include"},
      {Issue::UnsupportedKey, "exclude"},
      {Issue::UnsupportedKey, "require"},
      {Issue::UnsupportedKey, "icon"},
      {Issue::UnsupportedKey, "author"},
      {Issue::DocumentIdle, {}},
      {Issue::UnsupportedGrant, "GM_addStyle"},
      {Issue::UnsupportedGrant, "GM.getValue"},
  };
  EXPECT_EQ(report.notes, expected);
}

TEST(UserscriptFiles, LocalFilesOnly) {
  auto metadata = parse_userscript_metadata(read_testdata("local-notes.user.js"));
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->grants, std::vector<UserscriptGrant>{UserscriptGrant::none()});
  const auto eligibility = assess_userscript_runtime_eligibility(*metadata);
  EXPECT_EQ(kinds(eligibility.issues),
            (std::vector<Issue>{Issue::GrantNone, Issue::FileAccess, Issue::FileOnly}));
  EXPECT_FALSE(eligibility.eligible);
}

TEST(UserscriptFiles, MixedGrantsRefused) {
  auto metadata = parse_userscript_metadata(read_testdata("mixed-grants.user.js"));
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().kind, Kind::GrantNoneMixed);
  EXPECT_EQ(metadata.error().line, 5u);
}

TEST(UserscriptFiles, ByteOrderMarkAndCarriageReturns) {
  auto metadata = parse_userscript_metadata(read_testdata("reading-time-crlf.user.js"));
  ASSERT_TRUE(metadata) << to_string(metadata.error().kind);
  EXPECT_EQ(metadata->name, "Reading time");
  EXPECT_EQ(metadata->matches.includes().size(), 2u);
  EXPECT_EQ(metadata->run_at, (UserscriptRunAt{RunAtKind::DocumentEnd, {}}));
  EXPECT_TRUE(assess_userscript_compatibility(*metadata).eligible);
}

TEST(UserscriptMetadata, SmallestBlock) {
  const std::string source = "// ==UserScript==\n// @name A\n// @match *://*/*\n// ==/UserScript==";
  auto metadata = parse_userscript_metadata(source);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->name, "A");
  EXPECT_EQ(metadata->matches.includes().size(), 1u);
  EXPECT_TRUE(metadata->all_frames);
  EXPECT_FALSE(metadata->run_at);
  const auto report = assess_userscript_compatibility(*metadata);
  EXPECT_TRUE(report.eligible);
  EXPECT_EQ(kinds(report.notes), std::vector<Issue>{Issue::RuntimeNote});

  std::string crlf = source;
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.insert(at, "\r");
  EXPECT_EQ(parse_userscript_metadata(crlf).value(), *metadata);
  EXPECT_EQ(parse_userscript_metadata("\xEF\xBB\xBF" + source).value(), *metadata);
  // Blank comment lines inside the block are skipped.
  EXPECT_EQ(parse_userscript_metadata(block("//\n// @name A\n//   \t\n// @match *://*/*\n")).value(),
            *metadata);
}

TEST(UserscriptMetadata, Refusals) {
  struct Case {
    std::string source;
    UserscriptMetadataError error;
  };
  auto at = [](Kind kind, std::size_t line, std::string key = {}) {
    UserscriptMetadataError e;
    e.kind = kind;
    e.line = line;
    e.key = std::move(key);
    return e;
  };
  auto counted = [](Kind kind, std::size_t count, std::size_t limit) {
    UserscriptMetadataError e;
    e.kind = kind;
    e.count = count;
    e.limit = limit;
    return e;
  };
  const std::string m = "// @match *://*/*\n";
  UserscriptMetadataError too_large;
  too_large.kind = Kind::SourceTooLarge;
  too_large.length = kMaxSourceBytes + 1;
  too_large.limit = kMaxSourceBytes;
  UserscriptMetadataError long_line = at(Kind::LineTooLong, 2);
  long_line.length = 4097;
  long_line.limit = 4096;
  UserscriptMetadataError long_name = at(Kind::ValueTooLong, 2, "name");
  long_name.length = 257;
  long_name.limit = 256;
  UserscriptMetadataError long_grant = at(Kind::ValueTooLong, 3, "grant");
  long_grant.length = 65;
  long_grant.limit = 64;
  UserscriptMetadataError too_many_lines = at(Kind::TooManyLines, 257);
  too_many_lines.limit = 256;
  std::string lines_255;
  for (int i = 0; i < 255; ++i) lines_255 += "//\n";
  std::string entries_129;
  for (int i = 0; i < 127; ++i) entries_129 += "// @x" + std::to_string(i) + " y\n";
  std::string grants_65;
  for (int i = 0; i < 65; ++i) grants_65 += "// @grant GM_" + std::to_string(i) + "\n";

  const Case cases[] = {
      {"", at(Kind::EmptySource, 0)},
      {std::string(kMaxSourceBytes + 1, 'a'), too_large},
      {block("// @name A\n" + m) + '\0', at(Kind::EmbeddedNul, 0)},
      {"\n" + block("// @name A\n" + m), at(Kind::MissingHeader, 0)},
      {" // ==UserScript==\n", at(Kind::MissingHeader, 0)},
      {"// ==UserScript==\n// @name A\n", at(Kind::UnterminatedHeader, 0)},
      {block("// just a comment\n"), at(Kind::NotMetadataLine, 2)},
      {block("let x = 1;\n"), at(Kind::NotMetadataLine, 2)},
      {block("// @name\n"), at(Kind::EmptyValue, 2, "name")},
      {block("// @name A\n// @name B\n"), at(Kind::DuplicateKey, 3, "name")},
      {block("// @Name A\n" + m), at(Kind::MissingName, 0)},
      {block("// @name A\n"), at(Kind::MissingMatch, 0)},
      {block("// @noframes yes\n"), at(Kind::UnexpectedValue, 2, "noframes")},
      {block("// @noframes\n// @noframes\n"), at(Kind::DuplicateKey, 3, "noframes")},
      {block("// @run-at document-end\n// @run-at document-end\n"), at(Kind::DuplicateKey, 3, "run-at")},
      {block("// @grant GM_a\n// @grant GM_a\n"), at(Kind::DuplicateGrant, 3)},
      {block("// @grant GM_a\n// @grant none\n"), at(Kind::GrantNoneMixed, 3)},
      {block("// @grant none\n// @grant none\n"), at(Kind::DuplicateGrant, 3)},
      {block("// @grant\n"), at(Kind::EmptyValue, 2, "grant")},
      {block("// @\n"), at(Kind::InvalidKey, 2)},
      {block("// @na.me A\n"), at(Kind::InvalidKey, 2)},
      {block("// @" + std::string(65, 'k') + " v\n"), at(Kind::KeyTooLong, 2)},
      {block("// @name A\x7F\n"), at(Kind::ControlCharacter, 2)},
      {block("// @name " + std::string(257, 'n') + "\n"), long_name},
      {block("// @name A\n// @grant " + std::string(65, 'g') + "\n"), long_grant},
      {block("// " + std::string(4094, 'x') + "\n"), long_line},
      {"// ==UserScript==\n" + lines_255 + std::string(kEndLine) + "\n", too_many_lines},
      {block("// @name A\n" + m + entries_129), counted(Kind::TooManyEntries, 129, 128)},
      {block(grants_65), counted(Kind::TooManyGrants, 65, 64)},
  };
  for (const auto& c : cases) {
    auto metadata = parse_userscript_metadata(c.source);
    ASSERT_FALSE(metadata) << c.source.substr(0, 80);
    EXPECT_EQ(metadata.error(), c.error)
        << c.source.substr(0, 80) << " gave " << to_string(metadata.error().kind);
  }
  // The end line as line 256 is still within the limit.
  auto longest = parse_userscript_metadata("// ==UserScript==\n// @name A\n" + m + lines_255.substr(9) +
                                           std::string(kEndLine));
  ASSERT_TRUE(longest) << to_string(longest.error().kind);
  EXPECT_EQ(longest->name, "A");
}

TEST(UserscriptMetadata, BlockBytesAreLimited) {
  std::string body = "// @name A\n// @match *://*/*\n";
  const std::string filler = "// @note " + std::string(4000, 'x') + "\n";
  for (int i = 0; i < 17; ++i) body += filler;
  auto metadata = parse_userscript_metadata(block(body));
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().kind, Kind::HeaderTooLarge);
  EXPECT_EQ(metadata.error().limit, 65'536u);
  EXPECT_GT(metadata.error().count, 65'536u);
}

TEST(UserscriptMetadata, InvalidMatchCarriesTheSetError) {
  auto metadata = parse_userscript_metadata(block("// @name A\n// @match https://example.com\n"));
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().kind, Kind::InvalidMatch);
  ASSERT_TRUE(metadata.error().match);
  EXPECT_EQ(metadata.error().match->kind, injection::MatchSetErrorKind::Pattern);
  EXPECT_EQ(metadata.error().match->pattern->kind, injection::MatchPatternErrorKind::MissingPath);
}

TEST(UserscriptCompatibility, RunAtAndFiles) {
  struct Case {
    std::string body;
    std::vector<Issue> issues;
    bool eligible;
  };
  const Case cases[] = {
      {"// @match *://*/*\n// @run-at document-idle\n", {Issue::DocumentIdle}, false},
      {"// @match *://*/*\n// @run-at context-menu\n", {Issue::UnsupportedRunAt}, false},
      {"// @match *://*/*\n// @require https://example.com/lib.js\n", {Issue::UnsupportedKey}, false},
      {"// @match file:///*\n", {Issue::FileAccess, Issue::FileOnly}, false},
      {"// @match file:///*\n// @match https://*/*\n", {Issue::FileAccess}, true},
      {"// @match <all_urls>\n", {Issue::FileAccess}, true},
      {"// @match https://example.com/*\n// @grant GM_xmlhttpRequest\n", {Issue::UnsupportedGrant}, false},
  };
  for (const auto& c : cases) {
    auto metadata = parse_userscript_metadata(block("// @name A\n" + c.body));
    ASSERT_TRUE(metadata) << c.body;
    const auto eligibility = assess_userscript_runtime_eligibility(*metadata);
    EXPECT_EQ(kinds(eligibility.issues), c.issues) << c.body;
    EXPECT_EQ(eligibility.eligible, c.eligible) << c.body;
  }
  auto other = parse_userscript_metadata(block("// @name A\n// @match *://*/*\n// @run-at context-menu\n"));
  EXPECT_EQ(assess_userscript_runtime_eligibility(*other).issues[0].detail, "context-menu");
}

TEST(UserscriptSourceDigest, LabelledSha256) {
  // SHA-256 of "corvane-userscript-source-v1" followed by "x", computed independently.
  const auto digest = UserscriptSourceDigest::for_source("x");
  const auto same = UserscriptSourceDigest::for_source("x");
  EXPECT_EQ(digest, same);
  EXPECT_NE(digest, UserscriptSourceDigest::for_source("y"));
  EXPECT_EQ(digest.bytes, corvane_base::fingerprint::sha256("corvane-userscript-source-v1x"));
}

}  // namespace
}  // namespace corvane_core::userscripts
