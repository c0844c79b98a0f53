#pragma once
// The program's secrets as generic-password items of the person's login keyring, reached through the
// Secret Service (libsecret) on the session bus.
//
// Item coordinates: the default collection (the login keyring) only; the attributes "service" (the
// caller's service name) and "account" (application_identifier()), so `secret-tool lookup service S account
// A` finds them; the service name as the item's label; a value of 1 to 4,096 bytes. No other attribute.
//
// Each operation opens its own connection to the service and releases it afterwards. Locked items are not
// unlocked here: an unlock may prompt the person, and callers hold the process-wide keychain turn around
// these calls with a short deadline. A locked item, like every other failure of the service except
// item-not-found, is Unavailable. Without a session bus every operation is Unavailable at once.
//
// Every operation takes the held keychain turn (turn.hpp) as its first argument, so an access without it
// does not compile. The operations never take the turn themselves: the caller takes it once around a
// sequence of accesses (a read, a short pause and a second read) and lets it go right after. A moved-from
// Turn holds nothing; an operation given one gives TimedOut, as if the turn had not been had, and does not
// touch the service.

#include <cstddef>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_credentials/error.hpp"
#include "corvane_credentials/turn.hpp"

namespace corvane_credentials::keychain {

inline constexpr std::size_t kMaxValueBytes = 4096;

// The stored bytes. NotFound when no item exists; Invalid when the stored value is longer than 4,096
// bytes (nothing of it is kept); Unavailable otherwise. The caller owns the buffer and should clear it
// after use.
corvane_base::Result<std::string, CredentialError> read(const Turn& turn, std::string_view service);

// Replaces the item's value in place, or adds the item when the lookup found none. A value of 0 or more
// than 4,096 bytes is Invalid before the service is touched. A lookup that fails for any other reason than
// "not found" (the service failed, the item is locked) gives Unavailable and adds nothing, so a second item
// never appears beside one that could not be read.
corvane_base::Result<void, CredentialError> write(const Turn& turn, std::string_view service,
                                                  std::string_view value);

// Deletes the item; an absent item is success. (The name `delete` of other languages is a C++ keyword.)
corvane_base::Result<void, CredentialError> remove(const Turn& turn, std::string_view service);

// Whether an item exists for the service.
corvane_base::Result<bool, CredentialError> present(const Turn& turn, std::string_view service);

}  // namespace corvane_credentials::keychain
