#include "corvane_core/macos.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::macos {
namespace {

using V = VersionParseError;
using B = BuildVersionError;

TEST(ProductVersion, ReadsThreeComponents) {
  const struct {
    std::string text;
    ProductVersion version;
  } cases[] = {
      {"14.6.1", {14, 6, 1}},
      {"14.0.0", {14, 0, 0}},
      {"14.0.1", {14, 0, 1}},
      {"4294967295.0.0", {4294967295U, 0, 0}},
      {"0.0.0", {0, 0, 0}},
      // The longest text read: 32 bytes.
      {"4294967295.4294967295.4294967295", {4294967295U, 4294967295U, 4294967295U}},
  };
  for (const auto& c : cases) {
    const auto read = ProductVersion::from_str(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_EQ(*read, c.version) << c.text;
  }
}

TEST(ProductVersion, RefusesWithTheFirstBrokenRule) {
  const struct {
    std::string text;
    V error;
    std::string_view message;
  } cases[] = {
      {"", V::Empty, "version is empty"},
      // 33 bytes: the length is judged before the components.
      {"4294967295.4294967295.42949672950", V::TooLong, "version is longer than 32 bytes"},
      {"1.1.1" + std::string(28, ' '), V::TooLong, "version is longer than 32 bytes"},
      {"14.6", V::ComponentCount, "version has an unsupported numeric component count"},
      {"14.6.1.2", V::ComponentCount, "version has an unsupported numeric component count"},
      {"14", V::ComponentCount, "version has an unsupported numeric component count"},
      {"14..1", V::NotUnsignedInteger, "version component is not an unsigned ASCII integer"},
      {"+14.6.1", V::NotUnsignedInteger, "version component is not an unsigned ASCII integer"},
      {"14.-6.1", V::NotUnsignedInteger, "version component is not an unsigned ASCII integer"},
      {"14.6.1 ", V::NotUnsignedInteger, "version component is not an unsigned ASCII integer"},
      {"14.6.x", V::NotUnsignedInteger, "version component is not an unsigned ASCII integer"},
      {"14.06.1", V::LeadingZero, "version component has a leading zero"},
      {"4294967296.0.0", V::ExceedsU32, "version component exceeds u32"},
      // Left to right: the leading zero comes before the overflow.
      {"01.4294967296.0", V::LeadingZero, "version component has a leading zero"},
      {"4294967296.01.0", V::ExceedsU32, "version component exceeds u32"},
  };
  for (const auto& c : cases) {
    const auto read = ProductVersion::from_str(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
    EXPECT_EQ(to_string(read.error()), c.message) << c.text;
  }
}

TEST(ProductVersion, ComparesLexicographically) {
  EXPECT_LT((ProductVersion{14, 8, 8}), (ProductVersion{14, 8, 9}));
  EXPECT_LT((ProductVersion{14, 9, 0}), (ProductVersion{15, 0, 0}));
  EXPECT_GT((ProductVersion{26, 10, 0}), (ProductVersion{26, 9, 99}));
}

TEST(ParseVersion, ShortVersionsTakeTwoOrThreeComponentsWithPatchZero) {
  EXPECT_EQ(*parse_version("26.0", 2, 3), (ProductVersion{26, 0, 0}));
  EXPECT_EQ(*parse_version("26.6.1", 2, 3), (ProductVersion{26, 6, 1}));
  EXPECT_EQ(*parse_version("12", 1, 3), (ProductVersion{12, 0, 0}));
  EXPECT_EQ(parse_version("26", 2, 3).error(), V::ComponentCount);
  EXPECT_EQ(parse_version("26.0.1.2", 2, 3).error(), V::ComponentCount);
  EXPECT_EQ(parse_version("26.01", 2, 3).error(), V::LeadingZero);
}

TEST(BuildVersion, AcceptsUpToEightUnboundedComponents) {
  for (const std::string text : {"20621", "20621.1.15.11.10", "0.1.2.3.4.5.6.7", "99999999999999999999.0"}) {
    EXPECT_TRUE(check_build_version(text)) << text;
  }
  EXPECT_TRUE(check_build_version(std::string(64, '1')));
}

TEST(BuildVersion, RefusesWithTheFirstBrokenRule) {
  const struct {
    std::string text;
    B error;
    std::string_view message;
  } cases[] = {
      {"", B::Empty, "build version is empty"},
      {std::string(65, '1'), B::TooLong, "build version is longer than 64 bytes"},
      {"1.2.3.4.5.6.7.8.9", B::TooManyComponents, "build version has more than eight components"},
      {"1..2", B::NotUnsignedInteger, "build version component is not an unsigned ASCII integer"},
      {"20621.1a", B::NotUnsignedInteger, "build version component is not an unsigned ASCII integer"},
      {"20621.", B::NotUnsignedInteger, "build version component is not an unsigned ASCII integer"},
      {"20621.01", B::LeadingZero, "build version component has a leading zero"},
  };
  for (const auto& c : cases) {
    const auto checked = check_build_version(c.text);
    ASSERT_FALSE(checked) << c.text;
    EXPECT_EQ(checked.error(), c.error) << c.text;
    EXPECT_EQ(to_string(checked.error()), c.message) << c.text;
  }
}

TEST(AdmissionError, DisplayTexts) {
  using E = AdmissionError;
  const struct {
    AdmissionError error;
    std::string text;
  } cases[] = {
      {E{E::InvalidOsVersion{V::Empty}}, "invalid operating-system version: version is empty"},
      {E{E::InvalidSafariVersion{V::ComponentCount}},
       "invalid Safari version: version has an unsupported numeric component count"},
      {E{E::InvalidSafariBuild{B::TooManyComponents}},
       "invalid Safari build: build version has more than eight components"},
      {E{E::InvalidWebkitBuild{B::Empty}}, "invalid WebKit build: build version is empty"},
      {E{E::UnreviewedMacosMajor{13}}, "macOS major 13 has not been security-reviewed"},
      {E{E::UnreviewedSafariMajor{25}}, "Safari major 25 has not been security-reviewed"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

}  // namespace
}  // namespace corvane_core::macos
