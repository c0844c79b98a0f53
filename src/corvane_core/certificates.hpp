#pragma once
// Certificate rules. For now only the host rule the navigation rules share.

#include <string_view>

namespace corvane_core::certificates {

// Whether a host is on the local machine or network: private, loopback, link-local and shared-address
// IPv4 ranges; IPv6 loopback, unique-local, link-local and IPv4-mapped local addresses; single-label names;
// and names under local, lan, internal, home.arpa, test and localhost. Brackets around an IPv6 address,
// trailing dots and ASCII case do not matter.
bool is_local_host(std::string_view host);

}  // namespace corvane_core::certificates
