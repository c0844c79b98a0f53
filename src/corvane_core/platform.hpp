#pragma once
// The start-up runtime check on Linux: before any web view exists, the application passes the operating
// system's release (from os-release), the GTK version and the WebKitGTK version it runs with, and the current
// time. A refusal makes the application show why and exit with status 78; an admission carries the runtime
// security advisories shown later. What was reviewed for this build is the data below. Nothing here reads the
// system: the desktop reads the file and asks the libraries.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_base/error.hpp"
#include "corvane_core/macos.hpp"
#include "corvane_core/runtime_security.hpp"

namespace corvane_core::platform {

using macos::ProductVersion;
using macos::VersionParseError;

// The two fields of os-release the check uses.
struct OsRelease {
  // "ID": the distribution, lower case ("debian"); "linux" when the file does not set it.
  std::string id = "linux";
  // "VERSION_ID": the release ("12"); empty when the file does not set it (rolling distributions).
  std::string version_id;

  bool operator==(const OsRelease&) const = default;
};

// Reads the text of an os-release file: lines of KEY=value, the value bare or in single or double quotes
// (in double quotes a backslash escapes \, ", $ and `). Blank lines, comments and lines that are not
// assignments are skipped, as the format asks of readers; a later assignment wins.
OsRelease parse_os_release(std::string_view text);

// A release of a distribution reviewed for this build, with the oldest GTK and WebKitGTK versions that carry
// the fixes of the review. Both libraries come with the distribution's updates, so being below either
// minimum recommends an operating-system update.
struct ReviewedRelease {
  std::string_view id;
  std::uint32_t major = 0;
  ProductVersion gtk_minimum;
  ProductVersion webkit_gtk_minimum;
};

// What was reviewed for this build: the one place to change when a review adds a release or a library line.
// The releases, by distribution and then major, ascending. Debian 12 ships GTK 4.8.3 and, through its
// security updates, WebKitGTK 2.50.6 (libwebkitgtk-6.0-4).
inline constexpr std::array kReviewedReleases{
    ReviewedRelease{.id = "debian",
                    .major = 12,
                    .gtk_minimum = {.major = 4, .minor = 8, .patch = 3},
                    .webkit_gtk_minimum = {.major = 2, .minor = 50, .patch = 6}},
};

// The reviewed GTK major; an older one is refused, a newer one is admitted as unreviewed.
inline constexpr std::uint32_t kReviewedGtkMajor = 4;
// The reviewed WebKitGTK release series (major.minor, the stable line that security updates follow): an older
// series is refused, a newer one is admitted as unreviewed.
inline constexpr ProductVersion kOldestReviewedWebkitGtkSeries{.major = 2, .minor = 50, .patch = 0};
inline constexpr ProductVersion kNewestReviewedWebkitGtkSeries{.major = 2, .minor = 50, .patch = 0};
// The exit status of the application when the check refuses (EX_CONFIG: the system is not set up to run it).
inline constexpr int kRefusalExitStatus = 78;
// The review is overdue after this time, 2027-01-16 23:59:59 UTC, in seconds since the Unix epoch.
inline constexpr std::uint64_t kReviewDeadline = 1'800'143'999;

// Why the runtime check refused to run.
struct AdmissionError {
  struct InvalidOsVersion {
    VersionParseError error;
    bool operator==(const InvalidOsVersion&) const = default;
  };
  struct UnreviewedOs {
    std::string id;
    std::uint32_t major;
    bool operator==(const UnreviewedOs&) const = default;
  };
  struct UnreviewedGtkMajor {
    std::uint32_t major;
    bool operator==(const UnreviewedGtkMajor&) const = default;
  };
  struct UnreviewedWebkitGtkSeries {
    std::uint32_t major;
    std::uint32_t minor;
    bool operator==(const UnreviewedWebkitGtkSeries&) const = default;
  };

  std::variant<InvalidOsVersion, UnreviewedOs, UnreviewedGtkMajor, UnreviewedWebkitGtkSeries> value;

  bool operator==(const AdmissionError&) const = default;
};

// "invalid operating-system version: " followed by the failure's text; "operating system debian 11 has not
// been security-reviewed"; "GTK major 3 has not been security-reviewed"; "WebKitGTK series 2.46 has not been
// security-reviewed".
std::string to_string(const AdmissionError& error);

// The check. `os.version_id` is read as one to three components under the rules of ProductVersion::from_str;
// `now` is whole seconds since the Unix epoch (0 before it). Refused: a version that does not read, a
// distribution or release never reviewed (an older major of a reviewed distribution, or another
// distribution), a GTK major below the reviewed one, a WebKitGTK series below the reviewed ones. Admitted
// with: review overdue after kReviewDeadline; unreviewed runtime for a newer release of a reviewed
// distribution, GTK major or WebKitGTK series; an operating-system update when GTK or WebKitGTK is below
// the minimum of a reviewed release (a newer release has no minimum).
corvane_base::Result<runtime_security::RuntimeSecurityAdvisories, AdmissionError> assess_runtime(
    const OsRelease& os, ProductVersion gtk, ProductVersion webkit_gtk, std::uint64_t now);

}  // namespace corvane_core::platform
