#pragma once
// The URL parser's state machine. Internal to corvane_url: Url::parse and the setters call it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_url/url.hpp"

namespace corvane_url::detail {

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

class Parser {
 public:
  // A whole URL from text.
  static corvane_base::Result<Url, ParseError> parse(std::string_view input, const Url* base,
                                                     QueryEncoder* encoder);
  // A setter: runs the machine on `url` from `state_override`. Changes made before a failure stay, as the
  // setters of the URL API require.
  static void parse_override(Url& url, std::string_view input, State state_override);

 private:
  Parser(std::string_view input, Url& url, const Url* base, QueryEncoder* encoder,
         std::optional<State> state_override)
      : input_(input), url_(url), base_(base), encoder_(encoder), override_(state_override) {}

  corvane_base::Result<void, ParseError> run(State state);

  // Appends to piece `p`: `produce(out)` appends the bytes. Plain appending when nothing follows the piece.
  template <class Produce>
  void write(Url::Piece p, Produce&& produce);
  void write_text(Url::Piece p, std::string_view text);
  void set_piece(Url::Piece p, std::string_view text) { url_.replace_piece(p, text); }
  void set_scheme(std::string_view scheme_with_colon);
  void copy_from_base(Url::Piece first, Url::Piece last);
  void copy_authority_from_base();
  void copy_host_from_base();
  // Parses `text` as the URL's host; false when it is no valid host.
  bool set_host(std::string_view text, bool localhost_is_empty = false);
  void set_empty_host();
  void shorten_path();
  void encode_query(std::string_view text);

  std::string_view input_;
  Url& url_;
  const Url* base_;
  QueryEncoder* encoder_;
  std::optional<State> override_;
  std::string scratch_;
};

}  // namespace corvane_url::detail
