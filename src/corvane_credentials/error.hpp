#pragma once
// CredentialError: the failure of every operation of the credentials library. The library writes no
// diagnostics; callers report each case in their own words.

#include <cstdint>
#include <string_view>

namespace corvane_credentials {

enum class CredentialError : std::uint8_t {
  NotFound,     // no item exists for the service and account
  Unavailable,  // no Secret Service (no session bus, no daemon, no default collection), a locked item, or
                // any other failure of the service than item-not-found
  Invalid,      // a value outside 1 to 4,096 bytes, a stored value above 4,096 bytes, a refused identity
  TimedOut,     // the keychain turn was not free before the deadline, or a keychain call was given a
                // moved-from turn
};

std::string_view to_string(CredentialError error);

}  // namespace corvane_credentials
