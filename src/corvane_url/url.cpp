#include "corvane_url/url.hpp"

#include <atomic>

#include "corvane_base/error.hpp"
#include "corvane_url/parser.hpp"
#include "corvane_url/percent_encoding.hpp"

namespace corvane_url {

std::string_view to_string(ParseError error) {
  switch (error) {
    case ParseError::MissingSchemeNonRelativeUrl:
      return "missing scheme, and no base url";
    case ParseError::HostMissing:
      return "host missing";
    case ParseError::InvalidHost:
      return "invalid host";
    case ParseError::InvalidPort:
      return "invalid port";
    case ParseError::PortOutOfRange:
      return "port out of range";
    case ParseError::InputTooLong:
      return "input too long";
  }
  return "invalid url";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

Origin Origin::opaque() {
  // Starts at 1: 0 marks a tuple. Relaxed is enough, the identities only need to be distinct; 2^64 of them
  // never run out.
  static std::atomic<std::uint64_t> next_id{1};
  Origin o;
  o.opaque_id_ = next_id.fetch_add(1, std::memory_order_relaxed);
  return o;
}

std::size_t Origin::hash() const noexcept {
  if (is_opaque()) return std::hash<std::uint64_t>{}(opaque_id_);
  // Boost's combine step: cheap, and order-sensitive so that ("a", "b") and ("b", "a") differ.
  std::size_t h = std::hash<std::string>{}(scheme_);
  const auto combine = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15U + (h << 6) + (h >> 2); };
  combine(std::hash<std::string>{}(host_));
  combine(port_ ? std::size_t{*port_} + 1 : 0);
  return h;
}

std::string Origin::serialize() const {
  if (is_opaque()) return "null";
  std::string out = scheme_;
  out.append("://");
  out.append(host_);
  if (port_) {
    out.push_back(':');
    out.append(std::to_string(*port_));
  }
  return out;
}

// --- Parsing ---

corvane_base::Result<Url, ParseError> Url::parse(std::string_view input, const Url* base,
                                                 QueryEncoder* encoder) {
  return detail::Parser::parse(input, base, encoder);
}

corvane_base::Result<Url, ParseError> Url::parse(std::string_view input, std::string_view base) {
  auto parsed_base = detail::Parser::parse(base, nullptr, nullptr);
  if (!parsed_base) return parsed_base;
  return detail::Parser::parse(input, &*parsed_base, nullptr);
}

bool Url::can_parse(std::string_view input, const Url* base) {
  return detail::Parser::parse(input, base, nullptr).has_value();
}

// --- Pieces ---

void Url::shift_from(Piece p, std::int64_t delta) {
  for (int q = p; q < kPieceCount; ++q) {
    ends_[static_cast<std::size_t>(q)] =
        static_cast<std::uint32_t>(ends_[static_cast<std::size_t>(q)] + delta);
  }
}

void Url::replace_piece(Piece p, std::string_view text) {
  const std::size_t begin = start(p);
  const std::size_t length = ends_[p] - begin;
  if (begin + length == href_.size()) {
    href_.resize(begin);
    href_.append(text);
  } else {
    href_.replace(begin, length, text);
  }
  shift_from(p, static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(length));
}

void Url::truncate_piece(Piece p, std::size_t length) {
  const std::size_t begin = start(p);
  const std::size_t old_length = ends_[p] - begin;
  href_.erase(begin + length, old_length - length);
  shift_from(p, -static_cast<std::int64_t>(old_length - length));
}

void Url::set_scheme_kind() {
  const std::string_view s = scheme();
  if (s == "http") {
    scheme_kind_ = SchemeKind::Http;
  } else if (s == "https") {
    scheme_kind_ = SchemeKind::Https;
  } else if (s == "ws") {
    scheme_kind_ = SchemeKind::Ws;
  } else if (s == "wss") {
    scheme_kind_ = SchemeKind::Wss;
  } else if (s == "ftp") {
    scheme_kind_ = SchemeKind::Ftp;
  } else if (s == "file") {
    scheme_kind_ = SchemeKind::File;
  } else {
    scheme_kind_ = SchemeKind::Other;
  }
}

void Url::update_path_prefix() {
  const bool needs_prefix = host_kind_ == HostKind::None && !opaque_path_ && piece(kPath).starts_with("//");
  if (needs_prefix != !piece(kPathPrefix).empty()) replace_piece(kPathPrefix, needs_prefix ? "/." : "");
}

bool Url::cannot_have_credentials_or_port() const {
  return host_kind_ == HostKind::None || host_kind_ == HostKind::Empty || scheme_kind_ == SchemeKind::File;
}

// --- Getters ---

std::string_view Url::password() const {
  const std::string_view p = piece(kPassword);
  return p.empty() ? p : p.substr(1);
}

std::string_view Url::host() const {
  return std::string_view(href_).substr(start(kHost), ends_[kPort] - start(kHost));
}

std::string_view Url::port_text() const {
  const std::string_view p = piece(kPort);
  return p.empty() ? p : p.substr(1);
}

std::optional<std::uint16_t> Url::port_or_default() const {
  if (port_ >= 0) return static_cast<std::uint16_t>(port_);
  return default_port(scheme());
}

std::optional<std::string_view> Url::query() const {
  const std::string_view q = piece(kQuery);
  if (q.empty()) return std::nullopt;
  return q.substr(1);
}

std::string_view Url::search() const {
  const std::string_view q = piece(kQuery);
  return q.size() <= 1 ? std::string_view() : q;
}

std::optional<std::string_view> Url::fragment() const {
  const std::string_view f = piece(kFragment);
  if (f.empty()) return std::nullopt;
  return f.substr(1);
}

std::string_view Url::hash() const {
  const std::string_view f = piece(kFragment);
  return f.size() <= 1 ? std::string_view() : f;
}

// Every branch that gives an opaque origin makes a new one: two calls never give equal opaque origins, so a
// caller that needs one origin for, say, a document computes it once and keeps it.
Origin Url::origin() const {
  switch (scheme_kind_) {
    case SchemeKind::Http:
    case SchemeKind::Https:
    case SchemeKind::Ws:
    case SchemeKind::Wss:
    case SchemeKind::Ftp:
      return Origin::tuple(scheme(), hostname(), port());
    case SchemeKind::File:
      return Origin::opaque();
    case SchemeKind::Other:
      break;
  }
  if (scheme() == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is an http, https or file URL (a file
    // URL's origin is itself a new opaque one).
    const auto inner = parse(pathname());
    if (inner && (inner->scheme_kind_ == SchemeKind::Http || inner->scheme_kind_ == SchemeKind::Https ||
                  inner->scheme_kind_ == SchemeKind::File)) {
      return inner->origin();
    }
  }
  return Origin::opaque();
}

// --- Setters ---

bool Url::set_href(std::string_view value) {
  auto parsed = parse(value);
  if (!parsed) return false;
  *this = std::move(*parsed);
  return true;
}

void Url::set_protocol(std::string_view value) {
  if (!has_room_for(value.size())) return;
  std::string input(value);
  input.push_back(':');
  detail::Parser::parse_override(*this, input, detail::State::SchemeStart);
}

void Url::set_username(std::string_view value) {
  if (cannot_have_credentials_or_port() || !has_room_for(value.size())) return;
  std::string encoded;
  percent_encode_append(encoded, value, encode_sets::kUserinfo);
  replace_piece(kUsername, encoded);
  replace_piece(kAt, username().empty() && password().empty() ? "" : "@");
}

void Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port() || !has_room_for(value.size())) return;
  std::string encoded;
  if (!value.empty()) {
    encoded.push_back(':');
    percent_encode_append(encoded, value, encode_sets::kUserinfo);
  }
  replace_piece(kPassword, encoded);
  replace_piece(kAt, username().empty() && password().empty() ? "" : "@");
}

void Url::set_host(std::string_view value) {
  if (!has_room_for(value.size())) return;
  if (opaque_path_) return;
  detail::Parser::parse_override(*this, value, detail::State::Host);
}

void Url::set_hostname(std::string_view value) {
  if (!has_room_for(value.size())) return;
  if (opaque_path_) return;
  detail::Parser::parse_override(*this, value, detail::State::Hostname);
}

void Url::set_port(std::string_view value) {
  if (!has_room_for(value.size())) return;
  if (cannot_have_credentials_or_port()) return;
  if (value.empty()) {
    port_ = -1;
    replace_piece(kPort, "");
    return;
  }
  detail::Parser::parse_override(*this, value, detail::State::Port);
}

void Url::set_pathname(std::string_view value) {
  if (!has_room_for(value.size())) return;
  if (opaque_path_) return;
  replace_piece(kPath, "");
  detail::Parser::parse_override(*this, value, detail::State::PathStart);
}

void Url::set_search(std::string_view value) {
  if (!has_room_for(value.size())) return;
  if (value.empty()) {
    replace_piece(kQuery, "");
    return;
  }
  if (value.front() == '?') value.remove_prefix(1);
  replace_piece(kQuery, "?");
  detail::Parser::parse_override(*this, value, detail::State::Query);
}

void Url::set_hash(std::string_view value) {
  if (!has_room_for(value.size())) return;
  if (value.empty()) {
    replace_piece(kFragment, "");
    return;
  }
  if (value.front() == '#') value.remove_prefix(1);
  replace_piece(kFragment, "#");
  detail::Parser::parse_override(*this, value, detail::State::Fragment);
}

}  // namespace corvane_url
