#pragma once
// The values HTTP authentication compares: the normalised origin of a server (`AuthOrigin`), the user name
// and password a person typed (`HttpCredentials`), one challenge as the engine reports it (`AuthChallenge`),
// and the origins of a view's main frame, which decide whether a challenge may be shown at all
// (`MainFrame`). Certificate exceptions key their entries by `AuthOrigin` too. Pure values: the engine
// builds them from what the platform reports and keeps the per-view session itself.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_url/url.hpp"

namespace corvane_core::http_auth {

using corvane_url::Url;

// The longest host an origin holds, in bytes.
inline constexpr std::size_t kMaxHostBytes = 255;
// The longest user name and password, in bytes.
inline constexpr std::size_t kMaxUsernameBytes = 1024;
inline constexpr std::size_t kMaxPasswordBytes = 1024;

// 80 for "http", 443 for "https", none for every other scheme (compared byte for byte). Only these two
// schemes carry authentication to web pages; other schemes always name their port.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// The normalised scheme, host and port of a server. Two origins are equal when all three are equal byte for
// byte, so "HTTPS", "Example.COM." and no port name the same origin as "https", "example.com" and 443.
class AuthOrigin {
 public:
  // The scheme with its ASCII letters lower-cased (not checked further); the host without the brackets of
  // an IPv6 literal and without trailing dots, ASCII lower-cased, 1 to kMaxHostBytes bytes of UTF-8 without
  // control characters, spaces or other white space; the port, where an absent port or 0 stands for the
  // scheme's default. None when the host breaks a rule or the port is missing without a default.
  static std::optional<AuthOrigin> create(std::string_view scheme, std::string_view host,
                                          std::optional<std::uint16_t> port);
  // The origin of an http or https URL with a host: its explicit port, else the scheme's default. None for
  // every other URL.
  static std::optional<AuthOrigin> of_url(const Url& url);

  std::string_view scheme() const { return scheme_; }
  std::string_view host() const { return host_; }
  std::uint16_t port() const { return port_; }

  // The host as the person sees it: an IPv6 address in brackets again, then ":" and the port unless it is
  // the scheme's default (a scheme without a default always shows its port).
  std::string display_host() const;

  friend bool operator==(const AuthOrigin&, const AuthOrigin&) = default;
  friend auto operator<=>(const AuthOrigin&, const AuthOrigin&) = default;

 private:
  AuthOrigin() = default;
  std::string scheme_;
  std::string host_;
  std::uint16_t port_ = 0;
};

namespace detail {
// A text that is overwritten with zeros, its whole buffer, before the buffer is released or handed on: when
// it is destroyed, and when it is moved from (a short string lives inside the object, so a move copies the
// bytes and leaves them behind). Taking a std::string&& wipes what the moved-from string still holds.
class SecretText {
 public:
  explicit SecretText(std::string&& text) noexcept;
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText();

  std::string_view view() const { return text_; }

 private:
  std::string text_;
};
}  // namespace detail

// A user name and password the person typed for a challenge. Move-only; both texts are wiped from memory
// when the credentials go away, and already when `create` refuses them.
class HttpCredentials {
 public:
  // Takes both texts over (the caller's strings are left empty and wiped). Refuses an empty user name, a
  // user name over kMaxUsernameBytes, a password over kMaxPasswordBytes, and a NUL byte in either. An empty
  // password is accepted.
  static std::optional<HttpCredentials> create(std::string&& username, std::string&& password);

  std::string_view username() const { return username_.view(); }
  std::string_view password() const { return password_.view(); }

 private:
  HttpCredentials(detail::SecretText username, detail::SecretText password)
      : username_(std::move(username)), password_(std::move(password)) {}
  detail::SecretText username_;
  detail::SecretText password_;
};

// One authentication challenge as the engine reports it from the platform.
struct AuthChallenge {
  // The protection space: its protocol (a proxy's type for a proxy challenge), host and port.
  AuthOrigin origin;
  // How many answers to this challenge failed before; none when the platform does not say.
  std::optional<std::uint32_t> previous_failure_count;
  // Whether a proxy asks rather than the server.
  bool proxy = false;
  // Whether the origin's scheme is not "https", so the answer would travel unencrypted.
  bool insecure = false;

  // The challenge with the platform's failure count made to fit (a negative count is 0, a count beyond the
  // 32-bit range stays at its maximum) and `insecure` taken from the origin's scheme.
  static AuthChallenge of(AuthOrigin origin, std::optional<std::int64_t> previous_failure_count, bool proxy);

  friend bool operator==(const AuthChallenge&, const AuthChallenge&) = default;
};

// The origins a view's main frame stands for, as the engine tracks them; either may be absent.
struct MainFrame {
  std::array<std::optional<AuthOrigin>, 2> origins;

  // Whether the challenge may be shown to the person: a proxy challenge when the frame has any origin at
  // all, any other challenge when its origin is one of the frame's. A frame without origins admits nothing,
  // so a background request can never put a password prompt in front of an empty page.
  bool admits(const AuthChallenge& challenge) const;

  friend bool operator==(const MainFrame&, const MainFrame&) = default;
};

}  // namespace corvane_core::http_auth
