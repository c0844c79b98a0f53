#include "corvane_url/parser.hpp"

#include <algorithm>

#include "corvane_base/error.hpp"
#include "corvane_base/text.hpp"
#include "corvane_url/percent_encoding.hpp"

namespace corvane_url::detail {
namespace {

constexpr int kEof = -1;

constexpr bool is_ascii_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_scheme_char(int c) {
  return is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.';
}
constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// "C:" or "C|".
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// "C:" only.
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}
// A drive letter, alone or followed by "/", "\", "?" or "#".
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_dot_2e(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e';
}
bool is_single_dot(std::string_view s) {
  return s == "." || is_dot_2e(s);
}
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4) {
    return (s[0] == '.' && is_dot_2e(s.substr(1))) || (is_dot_2e(s.substr(0, 3)) && s[3] == '.');
  }
  return s.size() == 6 && is_dot_2e(s.substr(0, 3)) && is_dot_2e(s.substr(3));
}

void append_decimal(std::string& out, unsigned value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) out.push_back(digits[--n]);
}

// Whether the input holds tabs or newlines (which the parser drops) or bytes that are not UTF-8.
bool needs_cleaning(std::string_view input) {
  // One pass without early exit, which the compiler vectorises; UTF-8 is checked only when needed.
  unsigned char tab_or_newline = 0;
  unsigned char high = 0;
  for (char c : input) {
    const auto b = static_cast<unsigned char>(c);
    tab_or_newline |= static_cast<unsigned char>((b == '\t') | (b == '\n') | (b == '\r'));
    high |= b;
  }
  return tab_or_newline != 0 || (high >= 0x80 && !corvane_base::text::is_valid_utf8(input));
}
// The input without tabs and newlines, each byte that is not part of UTF-8 replaced by U+FFFD.
std::string clean_input(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    const auto decoded = corvane_base::text::decode_char(input, i);
    if (decoded.value != '\t' && decoded.value != '\n' && decoded.value != '\r') {
      corvane_base::text::append_char(out, decoded.value);
    }
    i += decoded.size;
  }
  return out;
}

}  // namespace

template <class Produce>
void Parser::write(Url::Piece p, Produce&& produce) {
  std::string& href = url_.href_;
  const std::size_t at = url_.ends_[p];
  if (at == href.size()) {
    produce(href);
    url_.shift_from(p, static_cast<std::int64_t>(href.size() - at));
  } else {
    scratch_.clear();
    produce(scratch_);
    href.insert(at, scratch_);
    url_.shift_from(p, static_cast<std::int64_t>(scratch_.size()));
  }
}

void Parser::write_text(Url::Piece p, std::string_view text) {
  write(p, [text](std::string& out) { out.append(text); });
}

void Parser::set_scheme(std::string_view scheme_with_colon) {
  set_piece(Url::kScheme, scheme_with_colon);
  url_.set_scheme_kind();
}

void Parser::copy_from_base(Url::Piece first, Url::Piece last) {
  std::string& href = url_.href_;
  if (url_.start(first) != href.size()) {
    for (int p = first; p <= last; ++p) {
      set_piece(static_cast<Url::Piece>(p), base_->piece(static_cast<Url::Piece>(p)));
    }
    return;
  }
  // Nothing follows yet: the base's pieces are one run of its serialisation, copied in one go.
  const std::size_t from = base_->start(first);
  const auto offset = static_cast<std::int64_t>(href.size()) - static_cast<std::int64_t>(from);
  href.append(base_->href_, from, base_->ends_[last] - from);
  for (int p = first; p < Url::kPieceCount; ++p) {
    url_.ends_[static_cast<std::size_t>(p)] =
        p <= last ? static_cast<std::uint32_t>(base_->ends_[static_cast<std::size_t>(p)] + offset)
                  : static_cast<std::uint32_t>(href.size());
  }
}

void Parser::copy_authority_from_base() {
  copy_from_base(Url::kSlashes, Url::kPort);
  url_.host_kind_ = base_->host_kind_;
  url_.port_ = base_->port_;
}

void Parser::copy_host_from_base() {
  copy_from_base(Url::kSlashes, Url::kHost);
  url_.host_kind_ = base_->host_kind_;
}

void Parser::set_empty_host() {
  set_piece(Url::kSlashes, "//");
  set_piece(Url::kHost, "");
  url_.host_kind_ = HostKind::Empty;
}

bool Parser::set_host(std::string_view text, bool localhost_is_empty) {
  std::string& href = url_.href_;
  // Parsing a whole URL, the host is the last piece so far and goes straight to the end of the buffer.
  const bool in_place = !url_.piece(Url::kSlashes).empty() && url_.start(Url::kHost) == href.size();
  std::optional<HostKind> kind;
  if (in_place) {
    const std::size_t before = href.size();
    kind = host::parse(text, url_.is_special(), href);
    if (!kind) {
      href.resize(before);
      return false;
    }
    if (localhost_is_empty && std::string_view(href).substr(before) == "localhost") {
      href.resize(before);
      kind = HostKind::Empty;
    }
    url_.shift_from(Url::kHost, static_cast<std::int64_t>(href.size() - before));
  } else {
    std::string serialized;
    kind = host::parse(text, url_.is_special(), serialized);
    if (!kind) return false;
    if (localhost_is_empty && serialized == "localhost") {
      serialized.clear();
      kind = HostKind::Empty;
    }
    set_piece(Url::kSlashes, "//");
    set_piece(Url::kHost, serialized);
  }
  url_.host_kind_ = *kind;
  return true;
}

void Parser::shorten_path() {
  const std::string_view path = url_.piece(Url::kPath);
  if (url_.scheme_kind_ == Url::SchemeKind::File && path.size() == 3 &&
      is_normalized_windows_drive_letter(path.substr(1))) {
    return;
  }
  const std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) url_.truncate_piece(Url::kPath, slash);
}

void Parser::encode_query(std::string_view text) {
  const PercentEncodeSet& set = url_.is_special() ? encode_sets::kSpecialQuery : encode_sets::kQuery;
  const bool legacy = encoder_ != nullptr && url_.is_special() && url_.scheme_kind_ != Url::SchemeKind::Ws &&
                      url_.scheme_kind_ != Url::SchemeKind::Wss;
  if (!legacy) {
    write(Url::kQuery, [&](std::string& out) { percent_encode_append(out, text, set); });
    return;
  }
  write(Url::kQuery, [&](std::string& out) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
      const auto decoded = corvane_base::text::decode_char(text, i);
      i += decoded.size;
      bytes.clear();
      if (const auto error = encoder_->encode(decoded.value, bytes); !error) {
        percent_encode_append(out, bytes, set);
      } else {
        // What the encoding lacks goes as an HTML numeric character reference, itself percent-encoded.
        out.append("%26%23");
        append_decimal(out, static_cast<unsigned>(*error));
        out.append("%3B");
      }
    }
    bytes.clear();
    encoder_->finish(bytes);
    percent_encode_append(out, bytes, set);
  });
}

corvane_base::Result<Url, ParseError> Parser::parse(std::string_view input, const Url* base,
                                                    QueryEncoder* encoder) {
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  if (input.size() > kMaxInputBytes) return std::unexpected(ParseError::InputTooLong);
  std::string cleaned;
  if (needs_cleaning(input)) {
    cleaned = clean_input(input);
    input = cleaned;
  }
  // Checked again after cleaning, which can make the text longer.
  if (input.size() > kMaxInputBytes || (base != nullptr && !base->has_room_for(input.size()))) {
    return std::unexpected(ParseError::InputTooLong);
  }
  Url url;
  url.href_.reserve(input.size() + (base != nullptr ? base->href_.size() : 0) + 8);
  Parser parser(input, url, base, encoder, std::nullopt);
  TRY(parser.run(State::SchemeStart));
  url.update_path_prefix();
  return url;
}

void Parser::parse_override(Url& url, std::string_view input, State state_override) {
  if (!url.has_room_for(input.size())) return;
  std::string cleaned;
  if (needs_cleaning(input)) {
    cleaned = clean_input(input);
    input = cleaned;
    if (!url.has_room_for(input.size())) return;
  }
  Parser parser(input, url, nullptr, nullptr, state_override);
  (void)parser.run(state_override);
  url.update_path_prefix();
}

corvane_base::Result<void, ParseError> Parser::run(State state) {
  const std::string_view in = input_;
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  const auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(i)]) : kEof;
  };
  const auto rest = [&](std::ptrdiff_t i) { return in.substr(static_cast<std::size_t>(i)); };
  const auto slice = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
    return in.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  };
  const auto fail = [](ParseError e) { return std::unexpected(e); };
  const bool overriding = override_.has_value();

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    const bool special = url_.is_special();
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          state = State::Scheme;
          --p;
        } else if (!overriding) {
          state = State::NoScheme;
          --p;
        } else {
          return fail(ParseError::MissingSchemeNonRelativeUrl);
        }
        break;

      case State::Scheme: {
        std::ptrdiff_t end = p;
        while (is_scheme_char(at(end))) ++end;
        if (at(end) != ':') {
          if (overriding) return fail(ParseError::MissingSchemeNonRelativeUrl);
          state = State::NoScheme;
          p = -1;  // start over from the first code point
          break;
        }
        std::string scheme(slice(p, end));
        for (char& ch : scheme) ch = to_lower(ch);
        if (overriding) {
          // The protocol setter may not turn a special URL into a non-special one or back, nor give a file
          // URL credentials, a port or an empty host.
          if (url_.is_special() != is_special_scheme(scheme)) return {};
          if ((url_.has_credentials() || url_.port_ >= 0) && scheme == "file") return {};
          if (url_.scheme_kind_ == Url::SchemeKind::File && url_.host_kind_ == HostKind::Empty) return {};
        }
        scheme.push_back(':');
        set_scheme(scheme);
        if (overriding) {
          if (url_.port_ >= 0 && default_port(url_.scheme()) == url_.port_) {
            url_.port_ = -1;
            set_piece(Url::kPort, "");
          }
          return {};
        }
        p = end;
        if (url_.scheme_kind_ == Url::SchemeKind::File) {
          state = State::File;
        } else if (url_.is_special() && base_ != nullptr && base_->scheme() == url_.scheme()) {
          state = State::SpecialRelativeOrAuthority;
        } else if (url_.is_special()) {
          state = State::SpecialAuthoritySlashes;
        } else if (at(p + 1) == '/') {
          state = State::PathOrAuthority;
          ++p;
        } else {
          url_.opaque_path_ = true;
          state = State::OpaquePath;
        }
        break;
      }

      case State::NoScheme:
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
          return fail(ParseError::MissingSchemeNonRelativeUrl);
        }
        if (base_->opaque_path_) {
          set_scheme(base_->protocol());
          url_.opaque_path_ = true;
          copy_from_base(Url::kPath, Url::kQuery);
          write_text(Url::kFragment, "#");
          state = State::Fragment;
        } else {
          state = base_->scheme_kind_ == Url::SchemeKind::File ? State::File : State::Relative;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        set_scheme(base_->protocol());
        if (c == '/' || (url_.is_special() && c == '\\')) {
          state = State::RelativeSlash;
          break;
        }
        copy_authority_from_base();
        copy_from_base(Url::kPath, Url::kPath);
        if (c == '?') {
          write_text(Url::kQuery, "?");
          state = State::Query;
        } else if (c == '#') {
          copy_from_base(Url::kQuery, Url::kQuery);
          write_text(Url::kFragment, "#");
          state = State::Fragment;
        } else if (c != kEof) {
          shorten_path();
          state = State::Path;
          --p;
        } else {
          copy_from_base(Url::kQuery, Url::kQuery);
        }
        break;

      case State::RelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          copy_authority_from_base();
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority: {
        // The credentials are everything before the authority's last "@"; an "@" before that belongs to
        // them (percent-encoded), and the first ":" splits user name from password.
        std::ptrdiff_t end = p;
        for (int e = at(end); e != kEof && e != '/' && e != '?' && e != '#' && !(special && e == '\\');
             e = at(++end)) {
        }
        const std::string_view authority = slice(p, end);
        const std::size_t at_sign = authority.rfind('@');
        set_piece(Url::kSlashes, "//");
        if (at_sign != std::string_view::npos) {
          const std::string_view credentials = authority.substr(0, at_sign);
          const std::size_t colon = credentials.find(':');
          const std::string_view username = credentials.substr(0, colon);
          const std::string_view password =
              colon == std::string_view::npos ? std::string_view() : credentials.substr(colon + 1);
          if (!username.empty()) {
            write(Url::kUsername,
                  [&](std::string& out) { percent_encode_append(out, username, encode_sets::kUserinfo); });
          }
          if (!password.empty()) {
            write(Url::kPassword, [&](std::string& out) {
              out.push_back(':');
              percent_encode_append(out, password, encode_sets::kUserinfo);
            });
          }
          if (!username.empty() || !password.empty()) write_text(Url::kAt, "@");
          if (at_sign + 1 == authority.size()) return fail(ParseError::HostMissing);
          p += static_cast<std::ptrdiff_t>(at_sign) + 1;
        }
        state = State::Host;
        --p;
        break;
      }

      case State::Host:
      case State::Hostname: {
        if (overriding && url_.scheme_kind_ == Url::SchemeKind::File) {
          state = State::FileHost;
          --p;
          break;
        }
        std::ptrdiff_t end = p;
        bool inside_brackets = false;
        for (int e = at(end); e != kEof; e = at(++end)) {
          if (e == ':' && !inside_brackets) break;
          if (e == '/' || e == '?' || e == '#' || (special && e == '\\')) break;
          if (e == '[') inside_brackets = true;
          if (e == ']') inside_brackets = false;
        }
        const std::string_view buffer = slice(p, end);
        if (at(end) == ':') {
          if (buffer.empty()) return fail(ParseError::HostMissing);
          if (override_ == State::Hostname) return fail(ParseError::InvalidHost);
          if (!set_host(buffer)) return fail(ParseError::InvalidHost);
          state = State::Port;
          p = end;
          break;
        }
        if (special && buffer.empty()) return fail(ParseError::HostMissing);
        if (overriding && buffer.empty() && (url_.has_credentials() || url_.port_ >= 0)) {
          return fail(ParseError::HostMissing);
        }
        if (!set_host(buffer)) return fail(ParseError::InvalidHost);
        if (overriding) return {};
        state = State::PathStart;
        p = end - 1;
        break;
      }

      case State::Port: {
        std::ptrdiff_t end = p;
        std::uint32_t value = 0;
        while (is_ascii_digit(at(end))) {
          value = value * 10 + static_cast<std::uint32_t>(at(end) - '0');
          if (value > 65535) value = 65536;  // stays out of range however many digits follow
          ++end;
        }
        const int e = at(end);
        if (!(e == kEof || e == '/' || e == '?' || e == '#' || (special && e == '\\') || overriding)) {
          return fail(ParseError::InvalidPort);
        }
        if (end > p) {
          if (value > 65535) return fail(ParseError::PortOutOfRange);
          if (default_port(url_.scheme()) == value) {
            url_.port_ = -1;
            set_piece(Url::kPort, "");
          } else {
            url_.port_ = static_cast<std::int32_t>(value);
            std::string text = ":";
            append_decimal(text, value);
            set_piece(Url::kPort, text);
          }
          if (overriding) return {};
        }
        if (overriding) return fail(ParseError::InvalidPort);
        state = State::PathStart;
        p = end - 1;
        break;
      }

      case State::File:
        if (url_.scheme_kind_ != Url::SchemeKind::File) set_scheme("file:");
        set_empty_host();
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme_kind_ == Url::SchemeKind::File) {
          copy_host_from_base();
          copy_from_base(Url::kPath, Url::kPath);
          if (c == '?') {
            write_text(Url::kQuery, "?");
            state = State::Query;
          } else if (c == '#') {
            copy_from_base(Url::kQuery, Url::kQuery);
            write_text(Url::kFragment, "#");
            state = State::Fragment;
          } else if (c != kEof) {
            if (!starts_with_windows_drive_letter(rest(p))) {
              shorten_path();
            } else {
              set_piece(Url::kPath, "");
            }
            state = State::Path;
            --p;
          } else {
            copy_from_base(Url::kQuery, Url::kQuery);
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
          break;
        }
        if (base_ != nullptr && base_->scheme_kind_ == Url::SchemeKind::File) {
          copy_host_from_base();
          const std::string_view base_path = base_->piece(Url::kPath);
          if (!starts_with_windows_drive_letter(rest(p)) && base_path.size() >= 3 &&
              is_normalized_windows_drive_letter(base_path.substr(1, 2)) &&
              (base_path.size() == 3 || base_path[3] == '/')) {
            write_text(Url::kPath, base_path.substr(0, 3));
          }
        }
        state = State::Path;
        --p;
        break;

      case State::FileHost: {
        std::ptrdiff_t end = p;
        for (int e = at(end); e != kEof && e != '/' && e != '\\' && e != '?' && e != '#'; e = at(++end)) {
        }
        const std::string_view buffer = slice(p, end);
        if (!overriding && is_windows_drive_letter(buffer)) {
          // "file://C:/x" is a path with a drive letter, not a host.
          state = State::Path;
          --p;
          break;
        }
        if (buffer.empty()) {
          set_empty_host();
        } else if (!set_host(buffer, /*localhost_is_empty=*/true)) {
          return fail(ParseError::InvalidHost);
        }
        if (overriding) return {};
        state = State::PathStart;
        p = end - 1;
        break;
      }

      case State::PathStart:
        if (special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!overriding && c == '?') {
          write_text(Url::kQuery, "?");
          state = State::Query;
        } else if (!overriding && c == '#') {
          write_text(Url::kFragment, "#");
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        } else if (overriding && url_.host_kind_ == HostKind::None) {
          write_text(Url::kPath, "/");
        }
        break;

      case State::Path: {
        // One segment per round: up to "/" (or "\" in special URLs), and "?" or "#" unless a setter runs.
        std::ptrdiff_t end = p;
        for (int e = at(end);
             e != kEof && e != '/' && !(special && e == '\\') && !(!overriding && (e == '?' || e == '#'));
             e = at(++end)) {
        }
        const std::string_view segment = slice(p, end);
        const int e = at(end);
        const bool slash_follows = e == '/' || (special && e == '\\');
        if (is_double_dot(segment)) {
          shorten_path();
          if (!slash_follows) write_text(Url::kPath, "/");
        } else if (is_single_dot(segment)) {
          if (!slash_follows) write_text(Url::kPath, "/");
        } else {
          const bool path_was_empty = url_.piece(Url::kPath).empty();
          const std::size_t segment_start = url_.ends_[Url::kPath];
          write(Url::kPath, [&](std::string& out) {
            out.push_back('/');
            percent_encode_append(out, segment, encode_sets::kPath);
          });
          if (url_.scheme_kind_ == Url::SchemeKind::File && path_was_empty &&
              is_windows_drive_letter(segment)) {
            url_.href_[segment_start + 2] = ':';
          }
        }
        if (e == '?') {
          write_text(Url::kQuery, "?");
          state = State::Query;
        } else if (e == '#') {
          write_text(Url::kFragment, "#");
          state = State::Fragment;
        }
        p = end;
        break;
      }

      case State::OpaquePath: {
        std::ptrdiff_t end = p;
        for (int e = at(end); e != kEof && e != '?' && e != '#'; e = at(++end)) {
        }
        std::string_view text = slice(p, end);
        // A space right before "?" or "#" is encoded, so that removing the query or fragment later cannot
        // leave a path that ends in a space.
        const bool encode_last_space = at(end) != kEof && !text.empty() && text.back() == ' ';
        if (encode_last_space) text.remove_suffix(1);
        write(Url::kPath, [&](std::string& out) {
          percent_encode_append(out, text, encode_sets::kC0Control);
          if (encode_last_space) out.append("%20");
        });
        if (at(end) == '?') {
          write_text(Url::kQuery, "?");
          state = State::Query;
        } else if (at(end) == '#') {
          write_text(Url::kFragment, "#");
          state = State::Fragment;
        }
        p = end;
        break;
      }

      case State::Query: {
        std::ptrdiff_t end = p;
        for (int e = at(end); e != kEof && !(!overriding && e == '#'); e = at(++end)) {
        }
        encode_query(slice(p, end));
        if (at(end) == '#') {
          write_text(Url::kFragment, "#");
          state = State::Fragment;
        }
        p = end;
        break;
      }

      case State::Fragment:
        write(Url::kFragment, [&](std::string& out) {
          percent_encode_append(out, rest(std::min(p, n)), encode_sets::kFragment);
        });
        p = n;
        break;
    }
    if (p >= n) break;
  }
  return {};
}

}  // namespace corvane_url::detail
