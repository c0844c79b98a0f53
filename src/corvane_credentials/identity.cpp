#include "corvane_credentials/identity.hpp"

#include "corvane_base/error.hpp"
#include "corvane_base/guarded.hpp"

namespace corvane_credentials {

std::string_view to_string(CredentialError error) {
  switch (error) {
    case CredentialError::NotFound:
      return "not found";
    case CredentialError::Unavailable:
      return "unavailable";
    case CredentialError::Invalid:
      return "invalid";
    case CredentialError::TimedOut:
      return "timed out";
  }
  return "unavailable";
}

namespace {

constexpr std::size_t kMaxIdentityBytes = 100;

bool is_identity_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool has_identity_form(std::string_view identifier) {
  if (identifier.size() == kApplicationIdentity.size()) {
    if (identifier != kApplicationIdentity) return false;
  } else if (identifier.size() > kApplicationIdentity.size() && identifier.size() <= kMaxIdentityBytes) {
    if (!identifier.starts_with(kApplicationIdentity) || identifier[kApplicationIdentity.size()] != '.')
      return false;
  } else {
    return false;
  }
  for (char c : identifier) {
    if (!is_identity_byte(c)) return false;
  }
  return true;
}

corvane_base::Guarded<std::optional<std::string>>& claimed_slot() {
  static corvane_base::Guarded<std::optional<std::string>> slot;
  return slot;
}

}  // namespace

corvane_base::Result<void, CredentialError> claim_application_identity(std::string_view identifier) {
  if (!has_identity_form(identifier)) return std::unexpected(CredentialError::Invalid);
  auto slot = claimed_slot().lock_ignoring_poison();
  if (!slot->has_value()) {
    *slot = std::string(identifier);
    return {};
  }
  if (**slot == identifier) return {};
  return std::unexpected(CredentialError::Invalid);
}

std::optional<std::string> claimed_application_identity() {
  return *claimed_slot().lock_ignoring_poison();
}

std::string_view application_identifier() {
#ifdef CORVANE_BUNDLE_IDENTIFIER
  static const std::string account(CORVANE_BUNDLE_IDENTIFIER);
  return account;
#else
  return kUnbundledAccount;
#endif
}

}  // namespace corvane_credentials
