#pragma once
// Registrable sites (eTLD+1) by the public suffix list. The list is the one the system ships
// (/usr/share/publicsuffix), loaded once; when it cannot be read, the copy built into libpsl serves.

#include <optional>
#include <string>
#include <string_view>

namespace corvane_url {

class Url;

// The registrable domain of a host: the public suffix and the one label before it ("example.co.uk" for
// "www.example.co.uk"). The host is lower-cased (ASCII) and loses its trailing dots first. None when the
// host is empty, an IP address (dotted IPv4, or in brackets), itself a public suffix, or has no label
// before its suffix. Internationalised names are expected in their ASCII form, as the URL parser gives them.
std::optional<std::string> registrable_domain(std::string_view host);

// The site of a host: its registrable domain, or the lower-cased host without trailing dots when it has
// none (IP addresses, public suffixes, single labels such as "localhost"). None for an empty host.
std::optional<std::string> registrable_site(std::string_view host);

// The site of a URL's host; none when the URL has no host or an empty one.
std::optional<std::string> registrable_site(const Url& url);

// Whether the host is itself a public suffix ("com", "co.uk", "github.io").
bool is_public_suffix(std::string_view host);

// Where the list came from: "system" or "builtin".
std::string_view public_suffix_list_source();

}  // namespace corvane_url
