#include "corvane_core/http_auth.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <string.h>  // explicit_bzero

#include "corvane_base/text.hpp"

namespace corvane_core::http_auth {
namespace {

namespace text = corvane_base::text;

void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
}

// Controls, the space and every other Unicode white space; a host is one word the person reads.
bool is_refused_host_char(char32_t c) {
  return text::is_control(c) || text::is_white_space(c);
}

bool is_acceptable_host(std::string_view host) {
  if (!text::is_valid_utf8(host)) return false;
  for (std::size_t i = 0; i < host.size();) {
    const auto c = text::decode_char(host, i);
    if (is_refused_host_char(c.value)) return false;
    i += c.size;
  }
  return true;
}

// Overwrites the string's whole buffer, the bytes past its end included, in a way the compiler may not drop.
void wipe(std::string& s) noexcept {
  explicit_bzero(s.data(), s.capacity() + 1);
  s.clear();
}

}  // namespace

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

std::optional<AuthOrigin> AuthOrigin::create(std::string_view scheme, std::string_view host,
                                             std::optional<std::uint16_t> port) {
  if (host.starts_with('[')) {
    const std::string_view rest = host.substr(1);
    if (!rest.empty() && rest.ends_with(']')) host = rest.substr(0, rest.size() - 1);
  }
  while (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.size() > kMaxHostBytes || !is_acceptable_host(host)) return std::nullopt;

  AuthOrigin origin;
  origin.scheme_ = scheme;
  lower_ascii(origin.scheme_);
  origin.host_ = host;
  lower_ascii(origin.host_);
  if (port && *port != 0) {
    origin.port_ = *port;
  } else if (const auto fallback = default_port(origin.scheme_)) {
    origin.port_ = *fallback;
  } else {
    return std::nullopt;
  }
  return origin;
}

std::optional<AuthOrigin> AuthOrigin::of_url(const Url& url) {
  if ((url.scheme() != "http" && url.scheme() != "https") || !url.has_host()) return std::nullopt;
  // The parser drops a port equal to the scheme's default, so the default restores it.
  const auto port = url.port() ? url.port() : default_port(url.scheme());
  return create(url.scheme(), url.hostname(), port);
}

std::string AuthOrigin::display_host() const {
  std::string out;
  if (host_.find(':') != std::string::npos) {
    out.push_back('[');
    out.append(host_);
    out.push_back(']');
  } else {
    out = host_;
  }
  if (default_port(scheme_) != port_) {
    out.push_back(':');
    out.append(std::to_string(port_));
  }
  return out;
}

namespace detail {

SecretText::SecretText(std::string&& text) noexcept : text_(std::move(text)) {
  wipe(text);
}

SecretText::SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
  wipe(other.text_);
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe(text_);
    text_ = std::move(other.text_);
    wipe(other.text_);
  }
  return *this;
}

SecretText::~SecretText() {
  wipe(text_);
}

}  // namespace detail

std::optional<HttpCredentials> HttpCredentials::create(std::string&& username, std::string&& password) {
  // Both texts are taken over first, so a refusal wipes them as the secrets go out of scope.
  detail::SecretText user(std::move(username));
  detail::SecretText secret(std::move(password));
  const auto has_nul = [](std::string_view s) { return s.find('\0') != std::string_view::npos; };
  if (user.view().empty() || user.view().size() > kMaxUsernameBytes ||
      secret.view().size() > kMaxPasswordBytes || has_nul(user.view()) || has_nul(secret.view())) {
    return std::nullopt;
  }
  return HttpCredentials(std::move(user), std::move(secret));
}

AuthChallenge AuthChallenge::of(AuthOrigin origin, std::optional<std::int64_t> previous_failure_count,
                                bool proxy) {
  std::optional<std::uint32_t> failures;
  if (previous_failure_count) {
    constexpr std::int64_t kMax = std::numeric_limits<std::uint32_t>::max();
    failures = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*previous_failure_count, 0, kMax));
  }
  const bool insecure = origin.scheme() != "https";
  return AuthChallenge{
      .origin = std::move(origin), .previous_failure_count = failures, .proxy = proxy, .insecure = insecure};
}

bool MainFrame::admits(const AuthChallenge& challenge) const {
  for (const auto& origin : origins) {
    if (!origin) continue;
    if (challenge.proxy || *origin == challenge.origin) return true;
  }
  return false;
}

}  // namespace corvane_core::http_auth
