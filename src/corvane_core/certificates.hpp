#pragma once
// Certificate rules: the host rule the navigation rules share, whether a certificate failure may be passed
// at all, and the bounded list of certificates the person accepted. Passing a failure is offered only for
// servers on the local machine or network (a router, a printer, a development server), where no public
// authority can vouch for the certificate; an exception binds the origin to the exact certificate, so a
// different certificate on the same origin fails again. The engine keeps the list in memory only: every
// exception ends with the application or when the list is cleared.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/fingerprint.hpp"
#include "corvane_core/http_auth.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::certificates {

using corvane_base::fingerprint::Digest;
using corvane_core::http_auth::AuthOrigin;
using corvane_url::Url;

// Whether a host is on the local machine or network: private, loopback, link-local and shared-address
// IPv4 ranges; IPv6 loopback, unique-local, link-local and IPv4-mapped local addresses; single-label names;
// and names under local, lan, internal, home.arpa, test and localhost. Brackets around an IPv6 address,
// trailing dots and ASCII case do not matter.
bool is_local_host(std::string_view host);

// Whether a certificate failure on the URL may be passed: an https URL whose host, as the URL writes it, is
// local by is_local_host.
bool may_continue(const Url& url);

// The certificate the person accepted for one origin. Equal when origin and digest are equal.
class CertificateException {
 public:
  // The exception for the URL's origin (by AuthOrigin::of_url) and the SHA-256 digest of the DER encoding
  // of the server's leaf certificate; none when may_continue refuses the URL or it has no origin.
  static std::optional<CertificateException> create(const Url& url, const Digest& certificate_sha256);

  const AuthOrigin& origin() const { return origin_; }
  const Digest& certificate_sha256() const { return certificate_sha256_; }

  friend bool operator==(const CertificateException&, const CertificateException&) = default;

 private:
  CertificateException(AuthOrigin origin, const Digest& certificate_sha256)
      : origin_(std::move(origin)), certificate_sha256_(certificate_sha256) {}
  AuthOrigin origin_;
  Digest certificate_sha256_;
};

// The accepted certificates, oldest first: at most kMaxEntries, no two equal, several digests per origin
// allowed (a server that rotates between certificates). Starts empty.
class CertificateExceptions {
 public:
  static constexpr std::size_t kMaxEntries = 64;

  // Adds the exception at the end. An equal entry already present keeps its place and the new one is
  // dropped; a full list first drops its oldest entry.
  void insert(CertificateException exception);
  // Whether the certificate with this digest is accepted for the origin. The origin is normalised as
  // AuthOrigin::create does; a port of 0 stands for the scheme's default. A refused origin is false.
  bool allows(std::string_view scheme, std::string_view host, std::uint16_t port, const Digest& digest) const;
  // Whether the origin has any exception, whatever the certificate.
  bool covers(std::string_view scheme, std::string_view host, std::uint16_t port) const;
  void clear() { entries_.clear(); }

  std::span<const CertificateException> entries() const { return entries_; }

 private:
  std::vector<CertificateException> entries_;
};

}  // namespace corvane_core::certificates
