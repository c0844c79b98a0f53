#pragma once
// A URL as the WHATWG URL Standard defines it: parsed from text (optionally against a base URL), kept as its
// serialisation in one string plus the end offsets of its components, so that every getter is a view into
// that string and parsing allocates one buffer. The setters follow the standard's URL API (href, protocol,
// username, password, host, hostname, port, pathname, search, hash): a value the setter refuses leaves the
// URL unchanged.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_url/host.hpp"

namespace corvane_url {

enum class ParseError : std::uint8_t {
  MissingSchemeNonRelativeUrl,  // no scheme, and no base URL it could be relative to
  HostMissing,                  // a special URL (or credentials, a port) without a host
  InvalidHost,                  // not a valid domain, IPv4, IPv6 or opaque host
  InvalidPort,                  // a port with a non-digit
  PortOutOfRange,               // a port above 65535
  InputTooLong,                 // more than kMaxInputBytes
};
std::string_view to_string(ParseError error);

// The longest text the parser and the setters take. Offsets are 32-bit: a serialisation stays below 2 GiB,
// and a text that could make it grow past that (percent-encoding triples a byte) is refused.
inline constexpr std::size_t kMaxInputBytes = std::size_t{1} << 28;
inline constexpr std::size_t kMaxHrefBytes = std::size_t{1} << 31;

// An encoding other than UTF-8 for the query of special URLs, as documents in legacy encodings use.
class QueryEncoder {
 public:
  virtual ~QueryEncoder() = default;
  // Appends the bytes of one code point. When the encoding cannot represent it, appends nothing and gives
  // the code point to write instead as a character reference (normally the code point itself).
  virtual std::optional<char32_t> encode(char32_t code_point, std::string& out) = 0;
  // Appends what returns a stateful encoding to its initial state at the end of the text.
  virtual void finish(std::string& out) = 0;
};

// An origin: a (scheme, host, port) tuple, or opaque. An opaque origin is equal only to itself and its
// copies: each one made by opaque() carries an identity of its own (a process-wide counter), so two
// documents given separately made opaque origins are never the same origin, while a document compares
// equal to itself. Origins are ordered and hashable, so they serve as keys of sets and maps.
class Origin {
 public:
  // A new opaque origin, different from every other one made before it.
  static Origin opaque();
  static Origin tuple(std::string_view scheme, std::string_view host, std::optional<std::uint16_t> port) {
    Origin o;
    o.scheme_ = scheme;
    o.host_ = host;
    o.port_ = port;
    return o;
  }
  bool is_opaque() const { return opaque_id_ != 0; }
  std::string_view scheme() const { return scheme_; }
  std::string_view host() const { return host_; }
  std::optional<std::uint16_t> port() const { return port_; }
  // "null" for an opaque origin, else scheme "://" host, and ":" port when there is one.
  std::string serialize() const;
  std::size_t hash() const noexcept;

  // Member-wise: tuples by their parts (an opaque origin's parts are empty), opaque origins by identity
  // (a tuple's is 0). Tuple origins order before opaque ones.
  friend bool operator==(const Origin& a, const Origin& b) = default;
  friend auto operator<=>(const Origin& a, const Origin& b) = default;

 private:
  Origin() = default;
  std::uint64_t opaque_id_ = 0;  // 0 for a tuple
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
};

namespace detail {
class Parser;
}

class Url {
 public:
  // Parses `input`; relative references resolve against `base`. `encoder`, when given, encodes the query
  // of special URLs other than ws and wss.
  static corvane_base::Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr,
                                                     QueryEncoder* encoder = nullptr);
  // Parses `base` first; a base that does not parse fails the whole parse.
  static corvane_base::Result<Url, ParseError> parse(std::string_view input, std::string_view base);
  static bool can_parse(std::string_view input, const Url* base = nullptr);

  // --- Getters: views into the serialisation, valid until the URL changes ---
  std::string_view href() const { return href_; }
  std::string_view scheme() const { return std::string_view(href_).substr(0, ends_[kScheme] - 1); }
  std::string_view protocol() const { return piece(kScheme); }  // with ":"
  std::string_view username() const { return piece(kUsername); }
  std::string_view password() const;
  HostKind host_kind() const { return host_kind_; }
  bool has_host() const { return host_kind_ != HostKind::None; }
  // The host's serialisation (IPv6 in brackets), empty when there is none.
  std::string_view hostname() const { return piece(kHost); }
  // The hostname, then ":" and the port when there is one.
  std::string_view host() const;
  std::optional<std::uint16_t> port() const {
    return port_ < 0 ? std::nullopt : std::optional<std::uint16_t>(static_cast<std::uint16_t>(port_));
  }
  // The port as decimal text, empty when there is none.
  std::string_view port_text() const;
  // The port, or the scheme's default port.
  std::optional<std::uint16_t> port_or_default() const;
  std::string_view pathname() const { return piece(kPath); }
  bool has_opaque_path() const { return opaque_path_; }
  std::optional<std::string_view> query() const;
  // "?" and the query, or empty when the query is empty or absent.
  std::string_view search() const;
  std::optional<std::string_view> fragment() const;
  // "#" and the fragment, or empty when the fragment is empty or absent.
  std::string_view hash() const;
  // The serialisation without the fragment.
  std::string_view href_without_fragment() const { return std::string_view(href_).substr(0, ends_[kQuery]); }

  bool is_special() const { return scheme_kind_ != SchemeKind::Other; }
  bool has_credentials() const { return ends_[kAt] != ends_[kPassword]; }
  Origin origin() const;

  // --- Setters (the URL API); a refused value changes nothing ---
  bool set_href(std::string_view value);
  void set_protocol(std::string_view value);
  void set_username(std::string_view value);
  void set_password(std::string_view value);
  void set_host(std::string_view value);
  void set_hostname(std::string_view value);
  void set_port(std::string_view value);
  void set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class detail::Parser;

  // The serialisation is these pieces in this order; ends_ holds the offset where each one ends.
  enum Piece : std::uint8_t {
    kScheme,      // "http:"
    kSlashes,     // "//" when there is a host
    kUsername,    // percent-encoded
    kPassword,    // ":" and the password when it is not empty
    kAt,          // "@" when there are credentials
    kHost,        // the host's serialisation
    kPort,        // ":" and the port when there is one
    kPathPrefix,  // "/." when a path beginning with "//" would otherwise read as a host
    kPath,        // segments each preceded by "/", or the opaque path
    kQuery,       // "?" and the query when there is one
    kFragment,    // "#" and the fragment when there is one
    kPieceCount,
  };
  enum class SchemeKind : std::uint8_t { Other, Http, Https, Ws, Wss, Ftp, File };

  Url() = default;
  std::size_t start(Piece p) const { return p == kScheme ? 0 : ends_[p - 1]; }
  std::string_view piece(Piece p) const {
    return std::string_view(href_).substr(start(p), ends_[p] - start(p));
  }
  void replace_piece(Piece p, std::string_view text);
  void shift_from(Piece p, std::int64_t delta);
  // Cuts the piece to `length` bytes.
  void truncate_piece(Piece p, std::size_t length);
  void set_scheme_kind();
  void update_path_prefix();
  bool cannot_have_credentials_or_port() const;
  // Whether `input_bytes` more bytes of input, percent-encoded, keep the serialisation below kMaxHrefBytes.
  bool has_room_for(std::size_t input_bytes) const {
    return input_bytes <= kMaxInputBytes && href_.size() + 3 * input_bytes + 16 < kMaxHrefBytes;
  }

  std::string href_;
  std::array<std::uint32_t, kPieceCount> ends_{};
  std::int32_t port_ = -1;
  HostKind host_kind_ = HostKind::None;
  SchemeKind scheme_kind_ = SchemeKind::Other;
  bool opaque_path_ = false;
};

// The default port of a special scheme (ftp 21, http and ws 80, https and wss 443); none otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace corvane_url

template <>
struct std::hash<corvane_url::Origin> {
  std::size_t operator()(const corvane_url::Origin& origin) const noexcept { return origin.hash(); }
};
