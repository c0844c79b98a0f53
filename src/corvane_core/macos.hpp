#pragma once
// The platform version records of macOS: a product version (major.minor.patch), the failures of reading a
// version or checking a build number, and the refusals of the start-up runtime check with their texts.
// The version and build readers are shared with the Linux runtime check (corvane_core::platform), which
// reads the same dotted texts.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_base/error.hpp"

namespace corvane_core::macos {

// Why a version text was not read.
enum class VersionParseError {
  Empty,
  TooLong,
  ComponentCount,
  NotUnsignedInteger,
  LeadingZero,
  ExceedsU32,
};

// "version is empty", "version is longer than 32 bytes", "version has an unsupported numeric component
// count", "version component is not an unsigned ASCII integer", "version component has a leading zero",
// "version component exceeds u32".
std::string_view to_string(VersionParseError error);

// Why a build version text was refused.
enum class BuildVersionError {
  Empty,
  TooLong,
  TooManyComponents,
  NotUnsignedInteger,
  LeadingZero,
};

// "build version is empty", "build version is longer than 64 bytes", "build version has more than eight
// components", "build version component is not an unsigned ASCII integer", "build version component has a
// leading zero".
std::string_view to_string(BuildVersionError error);

// A version of three unsigned 32-bit components, ordered lexicographically.
struct ProductVersion {
  // The longest version text read, in bytes.
  static constexpr std::size_t kMaxBytes = 32;

  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;

  // Exactly three components of ASCII digits, without a leading zero unless the component is "0", each
  // within 32 bits; the text 1 to 32 bytes. The first failure, from left to right, is the answer.
  static corvane_base::Result<ProductVersion, VersionParseError> from_str(std::string_view text);

  friend constexpr auto operator<=>(const ProductVersion&, const ProductVersion&) = default;
};

// Reads a version of `min_components` to `max_components` components (1 <= min <= max <= 3) under the
// rules of ProductVersion::from_str; a missing minor or patch is 0. A short version such as Safari's
// "26.1" is read with 2 and 3.
corvane_base::Result<ProductVersion, VersionParseError> parse_version(std::string_view text,
                                                                      std::size_t min_components,
                                                                      std::size_t max_components);

// The longest build version text accepted, in bytes, and its most components.
inline constexpr std::size_t kMaxBuildVersionBytes = 64;
inline constexpr std::size_t kMaxBuildVersionComponents = 8;

// Checks a build version: 1 to 64 bytes, at most eight "."-separated components, each ASCII digits without
// a leading zero unless it is "0". Components are not limited in value, so the text is only checked.
corvane_base::Result<void, BuildVersionError> check_build_version(std::string_view text);

// Why the start-up runtime check refused to run.
struct AdmissionError {
  struct InvalidOsVersion {
    VersionParseError error;
    bool operator==(const InvalidOsVersion&) const = default;
  };
  struct InvalidSafariVersion {
    VersionParseError error;
    bool operator==(const InvalidSafariVersion&) const = default;
  };
  struct InvalidSafariBuild {
    BuildVersionError error;
    bool operator==(const InvalidSafariBuild&) const = default;
  };
  struct InvalidWebkitBuild {
    BuildVersionError error;
    bool operator==(const InvalidWebkitBuild&) const = default;
  };
  struct UnreviewedMacosMajor {
    std::uint32_t major;
    bool operator==(const UnreviewedMacosMajor&) const = default;
  };
  struct UnreviewedSafariMajor {
    std::uint32_t major;
    bool operator==(const UnreviewedSafariMajor&) const = default;
  };

  std::variant<InvalidOsVersion, InvalidSafariVersion, InvalidSafariBuild, InvalidWebkitBuild,
               UnreviewedMacosMajor, UnreviewedSafariMajor>
      value;

  bool operator==(const AdmissionError&) const = default;
};

// "invalid operating-system version: ", "invalid Safari version: ", "invalid Safari build: " or "invalid
// WebKit build: " followed by the failure's text; "macOS major N has not been security-reviewed" or "Safari
// major N has not been security-reviewed".
std::string to_string(const AdmissionError& error);

}  // namespace corvane_core::macos
