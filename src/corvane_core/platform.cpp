#include "corvane_core/platform.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "corvane_base/text.hpp"

namespace corvane_core::platform {
namespace {

using runtime_security::RuntimeSecurityAdvisories;
using runtime_security::RuntimeSecurityAdvisory;
using runtime_security::RuntimeUpdateTarget;

bool is_key(std::string_view key) {
  if (key.empty()) return false;
  return std::ranges::all_of(
      key, [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The value of an assignment, or none when its quoting is broken.
std::optional<std::string> read_value(std::string_view raw) {
  if (raw.empty()) return std::string();
  const char quote = raw.front();
  if (quote != '"' && quote != '\'') return std::string(raw);
  if (raw.size() < 2 || raw.back() != quote) return std::nullopt;
  const std::string_view inner = raw.substr(1, raw.size() - 2);
  if (quote == '\'') {
    if (inner.find('\'') != std::string_view::npos) return std::nullopt;
    return std::string(inner);
  }
  std::string value;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '\\' && i + 1 < inner.size()) {
      const char next = inner[i + 1];
      if (next == '\\' || next == '"' || next == '$' || next == '`') {
        value += next;
        ++i;
        continue;
      }
    } else if (c == '"') {
      return std::nullopt;
    }
    value += c;
  }
  return value;
}

// A version series (major.minor) as a comparable version.
ProductVersion series_of(ProductVersion version) {
  return {.major = version.major, .minor = version.minor};
}

std::string platform_admission_text(const AdmissionError::InvalidOsVersion& e) {
  return "invalid operating-system version: " + std::string(to_string(e.error));
}

std::string platform_admission_text(const AdmissionError::UnreviewedOs& e) {
  return "operating system " + e.id + " " + std::to_string(e.major) + " has not been security-reviewed";
}

std::string platform_admission_text(const AdmissionError::UnreviewedGtkMajor& e) {
  return "GTK major " + std::to_string(e.major) + " has not been security-reviewed";
}

std::string platform_admission_text(const AdmissionError::UnreviewedWebkitGtkSeries& e) {
  return "WebKitGTK series " + std::to_string(e.major) + "." + std::to_string(e.minor) +
         " has not been security-reviewed";
}

}  // namespace

OsRelease parse_os_release(std::string_view text) {
  OsRelease release;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = corvane_base::text::trim_white_space(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == '#') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    if (!is_key(key)) continue;
    auto value = read_value(line.substr(equals + 1));
    if (!value) continue;
    if (key == "ID") {
      release.id = std::move(*value);
    } else if (key == "VERSION_ID") {
      release.version_id = std::move(*value);
    }
  }
  return release;
}

std::string to_string(const AdmissionError& error) {
  return std::visit([](const auto& e) { return platform_admission_text(e); }, error.value);
}

corvane_base::Result<RuntimeSecurityAdvisories, AdmissionError> assess_runtime(const OsRelease& os,
                                                                               ProductVersion gtk,
                                                                               ProductVersion webkit_gtk,
                                                                               std::uint64_t now) {
  const auto os_version = macos::parse_version(os.version_id, 1, 3);
  if (!os_version)
    return std::unexpected(AdmissionError{AdmissionError::InvalidOsVersion{os_version.error()}});
  const std::uint32_t major = os_version->major;

  RuntimeSecurityAdvisories advisories;
  if (now > kReviewDeadline)
    advisories = advisories.with_optional(RuntimeSecurityAdvisory{RuntimeSecurityAdvisory::ReviewOverdue{}});

  const ReviewedRelease* release = nullptr;
  const ReviewedRelease* newest = nullptr;
  for (const auto& r : kReviewedReleases) {
    if (r.id != os.id) continue;
    if (r.major == major) release = &r;
    if (newest == nullptr || r.major > newest->major) newest = &r;
  }
  const bool newer_release = release == nullptr && newest != nullptr && major > newest->major;
  if (release == nullptr && !newer_release) {
    return std::unexpected(AdmissionError{AdmissionError::UnreviewedOs{os.id, major}});
  }
  if (gtk.major < kReviewedGtkMajor)
    return std::unexpected(AdmissionError{AdmissionError::UnreviewedGtkMajor{gtk.major}});
  if (series_of(webkit_gtk) < kOldestReviewedWebkitGtkSeries) {
    return std::unexpected(
        AdmissionError{AdmissionError::UnreviewedWebkitGtkSeries{webkit_gtk.major, webkit_gtk.minor}});
  }
  if (newer_release || gtk.major > kReviewedGtkMajor ||
      series_of(webkit_gtk) > kNewestReviewedWebkitGtkSeries) {
    advisories =
        advisories.with_optional(RuntimeSecurityAdvisory{RuntimeSecurityAdvisory::UnreviewedRuntime{}});
  }
  // A newer release than any reviewed has no minimum to fall below.
  if (release != nullptr && (gtk < release->gtk_minimum || webkit_gtk < release->webkit_gtk_minimum)) {
    advisories = advisories.with_optional(RuntimeSecurityAdvisory{
        RuntimeSecurityAdvisory::UpdateRecommended{RuntimeUpdateTarget::OperatingSystem}});
  }
  return advisories;
}

}  // namespace corvane_core::platform
