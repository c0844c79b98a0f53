#include "corvane_core/downloads/file_names.hpp"

#include <algorithm>
#include <array>

#include "corvane_base/text.hpp"
#include "corvane_core/certificates.hpp"

namespace corvane_core::downloads {
namespace {

namespace text = corvane_base::text;

constexpr std::array<std::string_view, 156> kDangerousExtensions = {
    // Programs, libraries and drivers of other systems.
    "exe",
    "msi",
    "msp",
    "mst",
    "com",
    "scr",
    "pif",
    "cpl",
    "dll",
    "sys",
    "drv",
    "ocx",
    // Shortcuts, shell links and system packages.
    "lnk",
    "url",
    "website",
    "scf",
    "msc",
    "library-ms",
    "search-ms",
    "searchconnector-ms",
    "settingcontent-ms",
    "gadget",
    "application",
    "appref-ms",
    "appx",
    "appxbundle",
    "msix",
    "msixbundle",
    "appinstaller",
    "msu",
    "diagcab",
    "diagcfg",
    "diagpkg",
    // Office add-ins and database applications.
    "xll",
    "wll",
    "xnk",
    "ade",
    "adp",
    "mde",
    "mdb",
    "mda",
    "mdz",
    "mdt",
    "mdw",
    // Command and PowerShell scripts.
    "bat",
    "cmd",
    "ps1",
    "ps1xml",
    "ps2",
    "ps2xml",
    "psc1",
    "psc2",
    "psm1",
    "psd1",
    "msh",
    "msh1",
    "msh2",
    "mshxml",
    "msh1xml",
    "msh2xml",
    "vb",
    "vbe",
    "vbs",
    "vbscript",
    // Script hosts, installers and registry files.
    "jse",
    "ws",
    "wsc",
    "wsf",
    "wsh",
    "hta",
    "inf",
    "ins",
    "isp",
    "reg",
    "sct",
    "shb",
    "shs",
    "pcd",
    "plg",
    "prf",
    "prg",
    "ops",
    // Unix shell scripts and terminal launchers.
    "sh",
    "bash",
    "zsh",
    "csh",
    "tcsh",
    "ksh",
    "shar",
    "command",
    "tool",
    "terminal",
    // Automation scripts.
    "scpt",
    "scptd",
    "applescript",
    "workflow",
    "wflow",
    "action",
    // Java, browser and office extensions, web queries.
    "jar",
    "jnlp",
    "class",
    "xbap",
    "crx",
    "oxt",
    "iqy",
    // Documents with macros.
    "vsmacros",
    "vss",
    "vst",
    "vsw",
    "docm",
    "dotm",
    "xlsm",
    "xltm",
    "xlam",
    "pptm",
    "potm",
    "ppam",
    "ppsm",
    "sldm",
    "vsdm",
    "vssm",
    "vstm",
    // Application bundles and disk images.
    "app",
    "dmg",
    "pkg",
    "mpkg",
    "iso",
    "img",
    "dmgpart",
    "imgpart",
    "udif",
    "ndif",
    "smi",
    "dc42",
    "diskcopy42",
    "sparseimage",
    "sparsebundle",
    "dvdr",
    "toast",
    // Libraries and packages.
    "dylib",
    "apk",
    "deb",
    "rpm",
    "appimage",
    "run",
    "bin",
    // Configuration profiles and location links.
    "mobileconfig",
    "configprofile",
    "webloc",
    "inetloc",
    "fileloc",
    "ftploc",
    // What launches code on a Linux desktop besides the packages above: launchers, Flatpak references and
    // repositories, snap packages.
    "desktop",
    "flatpakref",
    "flatpakrepo",
    "snap",
};

constexpr std::array<std::string_view, 29> kExtendedDangerousExtensions = {
    // Scripts of interpreters that are often installed.
    "js",
    "py",
    "pyw",
    "pyc",
    "pyo",
    "pyd",
    "pyz",
    "pyzw",
    "rb",
    "rbw",
    "pl",
    // Virtual disks and help files.
    "vhd",
    "vhdx",
    "chm",
    "hlp",
    // Database applications and macro files.
    "accdb",
    "accde",
    "accdr",
    "accda",
    "mad",
    "maf",
    "mag",
    "mam",
    "maq",
    "mar",
    "mas",
    "mat",
    "mav",
    "maw",
};

// Characters a file name never keeps: controls (which also covers tab and line breaks), the characters other
// systems forbid in names, and the bidirectional and line controls that can make a name read differently
// from what it is (an ".exe" shown as ".txt").
bool is_unsafe_filename_char(char32_t c) {
  if (text::is_control(c) || text::is_bidi_format(c)) return true;
  switch (c) {
    case U'"':
    case U'*':
    case U':':
    case U'<':
    case U'>':
    case U'?':
    case U'|':
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

bool is_space_or_dot(char c) {
  return c == ' ' || c == '.';
}

std::string_view trim_spaces_and_dots_end(std::string_view s) {
  while (!s.empty() && is_space_or_dot(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim_spaces_and_dots(std::string_view s) {
  while (!s.empty() && is_space_or_dot(s.front())) s.remove_prefix(1);
  return trim_spaces_and_dots_end(s);
}

bool is_reserved_stem(std::string_view name) {
  std::string stem(trim_spaces_and_dots_end(name.substr(0, name.find('.'))));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return std::find(kReservedDeviceNames.begin(), kReservedDeviceNames.end(), stem) !=
         kReservedDeviceNames.end();
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool listed(std::span<const std::string_view> list, std::string_view extension) {
  return std::any_of(list.begin(), list.end(), [extension](std::string_view entry) {
    return equals_ignoring_ascii_case(entry, extension);
  });
}

}  // namespace

std::span<const std::string_view> dangerous_extensions() {
  return kDangerousExtensions;
}

std::span<const std::string_view> extended_dangerous_extensions() {
  return kExtendedDangerousExtensions;
}

std::string sanitize_filename(std::string_view suggested, std::size_t budget) {
  if (const std::size_t slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string copy;
  std::string encoded;
  for (std::size_t i = 0; i < suggested.size();) {
    const auto c = text::decode_char(suggested, i);
    i += c.size;
    encoded.clear();
    if (is_unsafe_filename_char(c.value)) {
      encoded.push_back('_');
    } else {
      text::append_char(encoded, c.value);
    }
    if (copy.size() + encoded.size() > budget) break;
    copy.append(encoded);
  }
  // Trimming dots at the start is what keeps a download from landing as a hidden file (".bashrc" becomes
  // "bashrc"); trimming at the end keeps names that other systems would silently shorten.
  std::string name(trim_spaces_and_dots(copy));
  if (name.empty()) return std::string(kFallbackFilename);
  if (is_reserved_stem(name)) name.insert(name.begin(), '_');
  return name;
}

bool valid_filename(std::string_view name) {
  return !name.empty() && name.size() <= kMaxFilenameBytes &&
         sanitize_filename(name, kMaxFilenameBytes) == name;
}

std::string collision_filename(std::string_view name, std::uint64_t n) {
  if (n == 0) return std::string(name);
  std::string_view stem = name;
  std::optional<std::string_view> extension;
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot != 0) {
    const std::string_view after = name.substr(dot + 1);
    if (after.size() <= kMaxCollisionExtensionBytes) {
      stem = name.substr(0, dot);
      extension = after;
    }
  }
  std::string suffix = " (" + std::to_string(n) + ")";
  if (extension) {
    suffix.push_back('.');
    suffix.append(*extension);
  }
  const std::size_t room = kMaxFilenameBytes > suffix.size() ? kMaxFilenameBytes - suffix.size() : 0;
  std::string out(text::cut_to_bytes(stem, room));
  out.append(suffix);
  return out;
}

bool is_dangerous_file_on(std::string_view name, bool extended) {
  name = trim_spaces_and_dots_end(name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
  const std::string_view extension = name.substr(dot + 1);
  return listed(kDangerousExtensions, extension) ||
         (extended && listed(kExtendedDangerousExtensions, extension));
}

bool is_insecure_source(const Url& url) {
  return url.scheme() == "http" && (!url.has_host() || !certificates::is_local_host(url.hostname()));
}

bool is_insecure_response(std::optional<std::string_view> url_text) {
  if (!url_text) return true;
  const auto url = Url::parse(*url_text);
  return !url || is_insecure_source(*url);
}

}  // namespace corvane_core::downloads
