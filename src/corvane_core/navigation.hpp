#pragma once
// Navigation rules: which URLs a tab may load, how typed text becomes a web address or a search, which
// texts are searches, when plain http is upgraded to https, which URLs belong to other applications (app
// links), which URLs may come in from outside, and which documents a subframe may show without a network
// load. Pure functions over text and parsed URLs. "Parsing" always means parsing an absolute URL without a
// base: text that needs a base does not parse.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "corvane_url/url.hpp"

namespace corvane_core::navigation {

using corvane_url::Url;

// The longest URL serialisation any rule accepts, and the longest text the text-taking rules read.
inline constexpr std::size_t kMaxUrlBytes = 8192;

// The hosts the application serves itself (under the reserved name "localhost"). No tab loads them over
// http or https; the desktop shell serves its assets, command bridge, shell document and onboarding page
// at exactly these names.
inline constexpr std::string_view kAssetHost = "asset.localhost";
inline constexpr std::string_view kCommandBridgeHost = "ipc.localhost";
inline constexpr std::string_view kShellHost = "corvane.localhost";
inline constexpr std::string_view kOnboardingHost = "onboarding.localhost";
inline constexpr std::array<std::string_view, 4> kInternalHosts = {kAssetHost, kCommandBridgeHost, kShellHost,
                                                                   kOnboardingHost};

// Schemes that are never app links, compared byte for byte.
inline constexpr std::array<std::string_view, 47> kKnownSchemes = {
    "about",
    "afp",
    "asset",
    "blob",
    "chrome",
    "chrome-extension",
    "data",
    "disk",
    "disks",
    "edge",
    "file",
    "filesystem",
    "ftp",
    "hcp",
    "http",
    "https",
    "ie.http",
    "intent",
    "ipc",
    "javascript",
    "mk",
    "ms-appinstaller",
    "ms-cxh",
    "ms-cxh-full",
    "ms-help",
    "ms-its",
    "ms-msdt",
    "ms-officecmd",
    "ms-search",
    "ms-settings",
    "nfs",
    "nntp",
    "res",
    "safari-web-extension",
    "search",
    "search-ms",
    "shell",
    "smb",
    "harbel",
    "vbscript",
    "view-source",
    "vnd.ms.radio",
    "webkit-extension",
    "ws",
    "wss",
    "x-apple-systempreferences",
    "corvane",
};

// The fallback search: DuckDuckGo's result page, "https://" host "/?q=" and the form-encoded text. The
// built-in "duckduckgo" search engine uses the same host.
inline constexpr std::string_view kFallbackSearchHost = "duckduckgo.com";

// Whether a tab may load the URL: exactly "about:blank", or an http or https URL of at most kMaxUrlBytes
// with no user name, no password and a host that is not one of kInternalHosts.
bool is_allowed(const Url& url);
// False when the text does not parse, else is_allowed of the URL.
bool is_allowed_str(std::string_view text);
// The URL of the text when it parses and a tab may load it (is_allowed).
std::optional<Url> allowed_url(std::string_view text);
// The same as is_allowed_str (the engine's and the extension surface's question).
bool is_browser_target_str(std::string_view text);

// The URL to open for text typed into the address field: "about:blank" for empty text, the web address it
// names, or the fallback search for it; none when it is refused (local paths, URLs of other schemes, URLs a
// tab may not load).
std::optional<Url> classify(std::string_view text);
// Whether typed text would be searched rather than loaded.
bool is_query(std::string_view text);
// The http or https URL that typed text names as a web address (never a search, never "about:blank").
std::optional<Url> web_address(std::string_view text);
// The fallback search URL for a text that may be searched for; none otherwise.
std::optional<Url> search_query(std::string_view text);

// The URL with the scheme "https" when a plain-http navigation qualifies for the upgrade: no explicit
// port, no user name, a domain host with a dot that is not on the local machine or network.
std::optional<Url> https_upgrade(const Url& url);

// Whether a scheme names an outside application: 1 to 64 bytes, a lower-case letter, then lower-case
// letters, digits, "+", "-" and "."; not a known scheme, not one of the product's own ("corvane...").
bool app_link_scheme(std::string_view scheme);
// The URL when the (untrimmed) text is a link into another application, for the system to open.
std::optional<Url> external_app_link(std::string_view text);
// The URL when text that reached the browser from outside is an allowed http or https URL.
std::optional<Url> external_target(std::string_view text);
// Whether a subframe may show the document without a network load: data and blob URLs, about:blank and
// about:srcdoc.
bool is_subframe_document(std::string_view text);

}  // namespace corvane_core::navigation
