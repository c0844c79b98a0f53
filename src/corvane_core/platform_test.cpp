#include "corvane_core/platform.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace corvane_core::platform {
namespace {

using runtime_security::RuntimeSecurityAdvisories;
using E = AdmissionError;

constexpr std::uint64_t kBefore = kReviewDeadline;
constexpr std::uint8_t kOverdue = 1;
constexpr std::uint8_t kUpdateOs = 4;
constexpr std::uint8_t kUnreviewed = 16;

const OsRelease kDebian12{.id = "debian", .version_id = "12"};
constexpr ProductVersion kGtk{4, 8, 3};
constexpr ProductVersion kWebkit{2, 50, 6};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "run the tests from the project root: " << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(OsRelease, ReadsAFileWithEachKindOfQuoting) {
  EXPECT_EQ(parse_os_release(read_file("testdata/platform/os-release")),
            (OsRelease{.id = "example", .version_id = "24.4"}));
}

TEST(OsRelease, ReadsThisMachinesFile) {
  // The real file: whatever the distribution, it names one.
  std::ifstream probe("/etc/os-release");
  if (!probe) GTEST_SKIP() << "no /etc/os-release on this machine";
  const OsRelease release = parse_os_release(read_file("/etc/os-release"));
  EXPECT_FALSE(release.id.empty());
  EXPECT_EQ(release.id.find('"'), std::string::npos);
  if (release.id == "debian" && !release.version_id.empty()) {
    EXPECT_TRUE(macos::parse_version(release.version_id, 1, 3)) << release.version_id;
  }
}

TEST(OsRelease, ValuesAndDefaults) {
  const struct {
    std::string text;
    OsRelease release;
  } cases[] = {
      {"", {.id = "linux", .version_id = ""}},
      {"ID=debian\nVERSION_ID=\"12\"\n", {.id = "debian", .version_id = "12"}},
      {"ID='arch'\n", {.id = "arch", .version_id = ""}},
      // A later assignment wins; surrounding blanks and CR line ends are ignored.
      {"ID=a\r\n  ID=b  \r\n", {.id = "b", .version_id = ""}},
      {"ID=\"a \\\"b\\\" \\\\ \\$ \\`\"", {.id = "a \"b\" \\ $ `", .version_id = ""}},
      // A backslash before any other character stays.
      {"ID=\"a\\nb\"", {.id = "a\\nb", .version_id = ""}},
      // Broken quoting, a comment or a bad key leaves the earlier value.
      {"ID=debian\nID=\"open\n", {.id = "debian", .version_id = ""}},
      {"ID=debian\nID='it's'\n", {.id = "debian", .version_id = ""}},
      {"ID=debian\n# ID=ubuntu\n", {.id = "debian", .version_id = ""}},
      {"ID=debian\nid=ubuntu\nI D=ubuntu\n", {.id = "debian", .version_id = ""}},
      {"ID=\n", {.id = "", .version_id = ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_os_release(c.text), c.release) << c.text;
}

TEST(ReviewedReleases, AreSortedAndEachMinimumIsInTheReviewedLines) {
  const auto& releases = kReviewedReleases;
  ASSERT_FALSE(releases.empty());
  for (std::size_t i = 0; i < releases.size(); ++i) {
    const auto& r = releases[i];
    EXPECT_EQ(r.gtk_minimum.major, kReviewedGtkMajor);
    const ProductVersion series{r.webkit_gtk_minimum.major, r.webkit_gtk_minimum.minor, 0};
    EXPECT_GE(series, kOldestReviewedWebkitGtkSeries);
    EXPECT_LE(series, kNewestReviewedWebkitGtkSeries);
    if (i > 0) {
      const auto& p = releases[i - 1];
      EXPECT_TRUE(p.id < r.id || (p.id == r.id && p.major < r.major));
    }
  }
}

TEST(AssessRuntime, Admissions) {
  const struct {
    std::string name;
    OsRelease os;
    ProductVersion gtk;
    ProductVersion webkit;
    std::uint64_t now;
    std::uint8_t bits;
  } cases[] = {
      {"reviewed and current", kDebian12, kGtk, kWebkit, kBefore, 0},
      {"newer libraries", kDebian12, {4, 8, 4}, {2, 50, 7}, 0, 0},
      {"review overdue", kDebian12, kGtk, kWebkit, kReviewDeadline + 1, kOverdue},
      {"a point release in the release", {"debian", "12.11"}, kGtk, kWebkit, kBefore, 0},
      {"old GTK", kDebian12, {4, 8, 2}, kWebkit, kBefore, kUpdateOs},
      {"old WebKitGTK", kDebian12, kGtk, {2, 50, 5}, kBefore, kUpdateOs},
      {"newer GTK major", kDebian12, {5, 0, 0}, kWebkit, kBefore, kUnreviewed},
      {"newer WebKitGTK series", kDebian12, kGtk, {2, 52, 0}, kBefore, kUnreviewed},
      {"newer WebKitGTK major", kDebian12, kGtk, {3, 0, 0}, kBefore, kUnreviewed},
      // A newer release has no minimum: old libraries there raise no update.
      {"newer release", {"debian", "13"}, kGtk, kWebkit, kBefore, kUnreviewed},
      {"newer release, old libraries", {"debian", "13"}, {4, 0, 0}, {2, 50, 0}, kBefore, kUnreviewed},
      {"everything", {"debian", "14"}, {5, 1, 0}, {2, 52, 1}, kReviewDeadline + 1, kOverdue | kUnreviewed},
      {"old and newer together", kDebian12, {4, 8, 2}, {2, 52, 0}, kBefore, kUpdateOs | kUnreviewed},
  };
  for (const auto& c : cases) {
    const auto assessed = assess_runtime(c.os, c.gtk, c.webkit, c.now);
    ASSERT_TRUE(assessed) << c.name << ": " << to_string(assessed.error());
    EXPECT_EQ(assessed->bits(), c.bits) << c.name;
  }
}

TEST(AssessRuntime, Refusals) {
  const struct {
    std::string name;
    OsRelease os;
    ProductVersion gtk;
    ProductVersion webkit;
    AdmissionError error;
    std::string text;
  } cases[] = {
      {"no release",
       {"arch", ""},
       kGtk,
       kWebkit,
       E{E::InvalidOsVersion{macos::VersionParseError::Empty}},
       "invalid operating-system version: version is empty"},
      {"release of four components",
       {"debian", "12.1.1.1"},
       kGtk,
       kWebkit,
       E{E::InvalidOsVersion{macos::VersionParseError::ComponentCount}},
       "invalid operating-system version: version has an unsupported numeric component count"},
      {"leading zero",
       {"ubuntu", "24.04"},
       kGtk,
       kWebkit,
       E{E::InvalidOsVersion{macos::VersionParseError::LeadingZero}},
       "invalid operating-system version: version component has a leading zero"},
      {"older release",
       {"debian", "11"},
       kGtk,
       kWebkit,
       E{E::UnreviewedOs{"debian", 11}},
       "operating system debian 11 has not been security-reviewed"},
      {"other distribution",
       {"fedora", "41"},
       kGtk,
       kWebkit,
       E{E::UnreviewedOs{"fedora", 41}},
       "operating system fedora 41 has not been security-reviewed"},
      {"older GTK major",
       kDebian12,
       {3, 24, 38},
       kWebkit,
       E{E::UnreviewedGtkMajor{3}},
       "GTK major 3 has not been security-reviewed"},
      {"older WebKitGTK series",
       kDebian12,
       kGtk,
       {2, 48, 9},
       E{E::UnreviewedWebkitGtkSeries{2, 48}},
       "WebKitGTK series 2.48 has not been security-reviewed"},
      // On a newer release the libraries are still checked, the GTK major first.
      {"newer release, older GTK",
       {"debian", "13"},
       {3, 0, 0},
       {2, 46, 0},
       E{E::UnreviewedGtkMajor{3}},
       "GTK major 3 has not been security-reviewed"},
      {"newer release, older WebKitGTK",
       {"debian", "13"},
       kGtk,
       {2, 46, 0},
       E{E::UnreviewedWebkitGtkSeries{2, 46}},
       "WebKitGTK series 2.46 has not been security-reviewed"},
      // The release is judged before the libraries.
      {"older release and GTK",
       {"debian", "11"},
       {3, 0, 0},
       kWebkit,
       E{E::UnreviewedOs{"debian", 11}},
       "operating system debian 11 has not been security-reviewed"},
  };
  for (const auto& c : cases) {
    const auto assessed = assess_runtime(c.os, c.gtk, c.webkit, kBefore);
    ASSERT_FALSE(assessed) << c.name;
    EXPECT_EQ(assessed.error(), c.error) << c.name;
    EXPECT_EQ(to_string(assessed.error()), c.text) << c.name;
  }
}

TEST(AssessRuntime, TheReviewDeadlineIsTheLastSecondOfItsDay) {
  EXPECT_EQ(assess_runtime(kDebian12, kGtk, kWebkit, 1'800'143'999)->bits(), 0);
  EXPECT_EQ(assess_runtime(kDebian12, kGtk, kWebkit, 1'800'144'000)->bits(), kOverdue);
}

}  // namespace
}  // namespace corvane_core::platform
