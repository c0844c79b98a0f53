#pragma once
// How a downloaded file is named on disk and whether a download needs the person's attention: the file
// name rule, the rule for a name already taken, the dangerous file types, and the rule that marks a
// download as coming over an unencrypted connection. The engine sanitises the name a server or page
// suggests to kSuggestedNameBudget bytes, so that collision suffixes still fit into kMaxFilenameBytes, and
// publishes the finished file under collision_filename(name, n) for n = 0, 1, 2 ..., at most
// kMaxCollisionAttempts times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane_url/url.hpp"

namespace corvane_core::downloads {

using corvane_url::Url;

inline constexpr std::size_t kMaxFilenameBytes = 240;
inline constexpr std::size_t kSuggestedNameBudget = 220;
inline constexpr std::uint64_t kMaxCollisionAttempts = 10'000;
// The longest text after the last "." that collision_filename keeps as an extension.
inline constexpr std::size_t kMaxCollisionExtensionBytes = 32;
// The name of a download whose suggested name leaves nothing.
inline constexpr std::string_view kFallbackFilename = "download";

// Device names that other systems reserve, compared after ASCII upper-casing with the stem's trailing spaces
// and dots removed. A file named so cannot be opened or copied there, so a download never takes one.
inline constexpr std::array<std::string_view, 29> kReservedDeviceNames = {
    "CON",       "PRN",       "AUX",       "NUL",       "CLOCK$",    "COM1", "COM2", "COM3",
    "COM4",      "COM5",      "COM6",      "COM7",      "COM8",      "COM9", "LPT1", "LPT2",
    "LPT3",      "LPT4",      "LPT5",      "LPT6",      "LPT7",      "LPT8", "LPT9", "COM\u00b9",
    "COM\u00b2", "COM\u00b3", "LPT\u00b9", "LPT\u00b2", "LPT\u00b3",
};

// File types that run code or change the system when opened (156), compared ignoring ASCII case, without
// the dot, lower case here: what launches code on a Linux desktop (scripts, packages, AppImages, launchers,
// Flatpak references, snaps), and the types of other systems too, since a file downloaded here is often
// carried there. The engine holds a finished download of one of these for the person's decision.
std::span<const std::string_view> dangerous_extensions();
// Further types (29) that only the stricter check names: scripts of interpreters that are often installed,
// virtual disks, help files, database applications and macro files.
std::span<const std::string_view> extended_dangerous_extensions();

// A safe file name for the suggested one, at most `budget` bytes before a reserved name gains its "_"
// prefix, never empty: the last path component (after the last "/" or "\"), with every control,
// bidirectional-formatting and line-separator character and each of `"*:<>?|` replaced by "_", cut before
// the first character that would pass the budget, without spaces and dots at either end (so the name is
// never hidden, as a name starting with "." would be, and never ends in a form other systems drop), else
// kFallbackFilename; a reserved device name as the stem gets "_" in front. Invalid UTF-8 bytes become
// U+FFFD.
std::string sanitize_filename(std::string_view suggested, std::size_t budget);

// Whether the name is 1 to kMaxFilenameBytes bytes and sanitize_filename with that budget leaves it as it is.
bool valid_filename(std::string_view name);

// The name to try for attempt n: the name itself for 0; otherwise the stem, " (n)" and the extension, the
// stem cut at a character boundary so the whole stays within kMaxFilenameBytes ("report (1).pdf",
// "archive.tar (1).gz"). The extension is the text after the last "." when that is at most
// kMaxCollisionExtensionBytes and the "." is not the name's first character.
std::string collision_filename(std::string_view name, std::uint64_t n);

// Whether the file's type is dangerous: its extension (after trailing dots and spaces are removed, the text
// after the last "." when that is neither the first character nor the last) is in dangerous_extensions() or,
// with `extended`, in extended_dangerous_extensions(). A name starting with its only "." (".bashrc") has
// none.
bool is_dangerous_file_on(std::string_view name, bool extended);

// Whether the file comes over plain http from a host that is not local (certificates::is_local_host), or
// from an http URL without a host. Other schemes are not insecure by this rule.
bool is_insecure_source(const Url& url);
// The same for the response's URL text; no text, or text that does not parse, counts as insecure.
bool is_insecure_response(std::optional<std::string_view> url_text);

}  // namespace corvane_core::downloads
