#pragma once
// The application identity that the process claims at start, and the account text of its keychain items.
//
// The identity is "com.osvek.tiro", or that text followed by "." and more (lower-case ASCII letters, digits,
// "-" and "."; 15 to 100 bytes). The desktop build claims kApplicationIdentity, which is also the
// application id it registers with the desktop (GApplication id, .desktop file name). A process claims at
// most one identity: the slot is set once, and a later claim succeeds only with the same bytes.
//
// The account text of every keychain item is the identifier of a packaged build: a package defines
// CORVANE_BUNDLE_IDENTIFIER when it compiles the library (taken as it is, even if empty). A build without it
// runs unpackaged and uses "com.osvek.tiro.unbundled", so development builds never touch the items of an
// installed browser.

#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_credentials/error.hpp"

namespace corvane_credentials {

inline constexpr std::string_view kApplicationIdentity = "com.osvek.tiro";
inline constexpr std::string_view kUnbundledAccount = "com.osvek.tiro.unbundled";

// Success when the identifier has the admitted form and the slot is empty or holds the same bytes;
// Invalid otherwise.
corvane_base::Result<void, CredentialError> claim_application_identity(std::string_view identifier);

// The identity claimed so far, if any.
std::optional<std::string> claimed_application_identity();

// The process-wide account text of the keychain items, worked out once. Cannot fail.
std::string_view application_identifier();

}  // namespace corvane_credentials
