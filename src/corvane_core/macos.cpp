#include "corvane_core/macos.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace corvane_core::macos {
namespace {

bool all_ascii_digits(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool has_leading_zero(std::string_view part) {
  return part.size() > 1 && part.front() == '0';
}

std::string macos_admission_text(const AdmissionError::InvalidOsVersion& e) {
  return "invalid operating-system version: " + std::string(to_string(e.error));
}

std::string macos_admission_text(const AdmissionError::InvalidSafariVersion& e) {
  return "invalid Safari version: " + std::string(to_string(e.error));
}

std::string macos_admission_text(const AdmissionError::InvalidSafariBuild& e) {
  return "invalid Safari build: " + std::string(to_string(e.error));
}

std::string macos_admission_text(const AdmissionError::InvalidWebkitBuild& e) {
  return "invalid WebKit build: " + std::string(to_string(e.error));
}

std::string macos_admission_text(const AdmissionError::UnreviewedMacosMajor& e) {
  return "macOS major " + std::to_string(e.major) + " has not been security-reviewed";
}

std::string macos_admission_text(const AdmissionError::UnreviewedSafariMajor& e) {
  return "Safari major " + std::to_string(e.major) + " has not been security-reviewed";
}

}  // namespace

std::string_view to_string(VersionParseError error) {
  switch (error) {
    case VersionParseError::Empty:
      return "version is empty";
    case VersionParseError::TooLong:
      return "version is longer than 32 bytes";
    case VersionParseError::ComponentCount:
      return "version has an unsupported numeric component count";
    case VersionParseError::NotUnsignedInteger:
      return "version component is not an unsigned ASCII integer";
    case VersionParseError::LeadingZero:
      return "version component has a leading zero";
    case VersionParseError::ExceedsU32:
      return "version component exceeds u32";
  }
  std::unreachable();
}

std::string_view to_string(BuildVersionError error) {
  switch (error) {
    case BuildVersionError::Empty:
      return "build version is empty";
    case BuildVersionError::TooLong:
      return "build version is longer than 64 bytes";
    case BuildVersionError::TooManyComponents:
      return "build version has more than eight components";
    case BuildVersionError::NotUnsignedInteger:
      return "build version component is not an unsigned ASCII integer";
    case BuildVersionError::LeadingZero:
      return "build version component has a leading zero";
  }
  std::unreachable();
}

corvane_base::Result<ProductVersion, VersionParseError> parse_version(std::string_view text,
                                                                      std::size_t min_components,
                                                                      std::size_t max_components) {
  if (text.empty()) return std::unexpected(VersionParseError::Empty);
  if (text.size() > ProductVersion::kMaxBytes) return std::unexpected(VersionParseError::TooLong);
  // The count is known before any component is looked at, so a wrong count wins over a bad component.
  std::size_t count = 1;
  for (char c : text) count += c == '.' ? 1 : 0;
  if (count < min_components || count > max_components) {
    return std::unexpected(VersionParseError::ComponentCount);
  }
  std::array<std::uint32_t, 3> values{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!all_ascii_digits(part)) return std::unexpected(VersionParseError::NotUnsignedInteger);
    if (has_leading_zero(part)) return std::unexpected(VersionParseError::LeadingZero);
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc{} || ptr != part.data() + part.size()) {
      return std::unexpected(VersionParseError::ExceedsU32);
    }
    values[i] = value;
    start = end + 1;
  }
  return ProductVersion{.major = values[0], .minor = values[1], .patch = values[2]};
}

corvane_base::Result<ProductVersion, VersionParseError> ProductVersion::from_str(std::string_view text) {
  return parse_version(text, 3, 3);
}

corvane_base::Result<void, BuildVersionError> check_build_version(std::string_view text) {
  if (text.empty()) return std::unexpected(BuildVersionError::Empty);
  if (text.size() > kMaxBuildVersionBytes) return std::unexpected(BuildVersionError::TooLong);
  std::size_t count = 1;
  for (char c : text) count += c == '.' ? 1 : 0;
  if (count > kMaxBuildVersionComponents) return std::unexpected(BuildVersionError::TooManyComponents);
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = std::min(text.find('.', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    if (!all_ascii_digits(part)) return std::unexpected(BuildVersionError::NotUnsignedInteger);
    if (has_leading_zero(part)) return std::unexpected(BuildVersionError::LeadingZero);
    start = end + 1;
  }
  return {};
}

std::string to_string(const AdmissionError& error) {
  return std::visit([](const auto& e) { return macos_admission_text(e); }, error.value);
}

}  // namespace corvane_core::macos
