#include "corvane_url/host.hpp"

#include <cstdlib>

#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/stringpiece.h>
#include <unicode/uvernum.h>

#include "corvane_base/text.hpp"
#include "corvane_url/ipv4.hpp"
#include "corvane_url/ipv6.hpp"
#include "corvane_url/percent_encoding.hpp"

namespace corvane_url {

std::string_view to_string(HostKind kind) {
  switch (kind) {
    case HostKind::None:
      return "none";
    case HostKind::Domain:
      return "domain";
    case HostKind::Ipv4:
      return "ipv4";
    case HostKind::Ipv6:
      return "ipv6";
    case HostKind::Opaque:
      return "opaque";
    case HostKind::Empty:
      return "empty";
  }
  return "none";
}

namespace host {
namespace detail {

const icu::IDNA& uts46() {
  // Created once; nameToASCII and nameToUnicode are const and safe to call from any thread.
  static const icu::IDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::IDNA* idna =
        icu::IDNA::createUTS46Instance(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                           UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                       status);
    if (U_FAILURE(status) || idna == nullptr) std::abort();  // ICU data missing: nothing can work
    return idna;
  }();
  return *instance;
}

// ICU always checks hyphen placement and DNS lengths; the web does not (CheckHyphens and VerifyDnsLength
// are off), so those errors are not failures.
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// An ASCII domain is only lower-cased: labels that look like Punycode ("xn--") are kept without being
// decoded or checked, as the web's URL parsers do, and no ICU call is needed.
bool is_ascii(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool has_forbidden_domain_code_point(std::string_view domain) {
  for (char c : domain) {
    if (is_forbidden_domain_code_point(c)) return true;
  }
  return false;
}

std::optional<HostKind> parse_opaque(std::string_view input, std::string& out) {
  if (input.empty()) return HostKind::Empty;
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  percent_encode_append(out, input, encode_sets::kC0Control);
  return HostKind::Opaque;
}

#if U_ICU_VERSION_MAJOR_NUM < 74
// ICU before 74 carries the IDNA mapping table of Unicode 15.0. Unicode 15.1 maps or ignores characters the
// older table disallowed; browsers ship the newer table, so these are applied first, as it would.
char32_t newer_idna_mapping(char32_t c) {
  if (c >= 0x10A0 && c <= 0x10C5) return c + (0x2D00 - 0x10A0);  // Georgian capitals to small letters
  switch (c) {
    case 0x10C7:
      return 0x2D27;
    case 0x10CD:
      return 0x2D2D;
    case 0x1E9E:
      return 0x00DF;  // capital sharp s to sharp s (was "ss")
    case 0x04C0:
      return 0x04CF;  // palochka
    case 0x2132:
      return 0x214E;  // turned capital F
    case 0x2183:
      return 0x2184;  // reversed capital C
    case 0x2F868:
      return 0x36FC;  // CJK compatibility ideographs with corrected decompositions
    case 0x2F874:
      return 0x5F53;
    case 0x2F91F:
      return 0x243AB;
    case 0x2F95F:
      return 0x7AEE;
    case 0x2F9BF:
      return 0x45D7;
    default:
      return c;
  }
}

bool newly_ignored_in_idna(char32_t c) {
  return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 ||  // Hangul fillers
         c == 0x17B4 || c == 0x17B5 ||                                // Khmer inherent vowels
         c == 0x180E ||                                               // Mongolian vowel separator
         (c >= 0x206A && c <= 0x206F) ||                              // deprecated format characters
         (c >= 0x1D173 && c <= 0x1D17A);                              // musical symbol format controls
}

std::string with_newer_idna_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size();) {
    const auto decoded = corvane_base::text::decode_char(domain, i);
    i += decoded.size;
    if (!newly_ignored_in_idna(decoded.value))
      corvane_base::text::append_char(out, newer_idna_mapping(decoded.value));
  }
  return out;
}
#endif

}  // namespace detail

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (detail::is_ascii(domain)) {
    result.assign(domain);
    for (char& c : result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else {
    // Text that is not UTF-8 decodes to U+FFFD, which IDNA never allows.
    if (!corvane_base::text::is_valid_utf8(domain) || domain.size() > 0x7FFFFFFF) return std::nullopt;
#if U_ICU_VERSION_MAJOR_NUM < 74
    const std::string mapped = detail::with_newer_idna_mappings(domain);
    domain = mapped;
#endif
    icu::StringByteSink<std::string> sink(&result);
    icu::IDNAInfo info;
    UErrorCode status = U_ZERO_ERROR;
    detail::uts46().nameToASCII_UTF8(
        icu::StringPiece(domain.data(), static_cast<std::int32_t>(domain.size())), sink, info, status);
    if (U_FAILURE(status) || (info.getErrors() & ~detail::kIgnoredIdnaErrors) != 0) return std::nullopt;
  }
  if (result.empty() || detail::has_forbidden_domain_code_point(result)) return std::nullopt;
  return result;
}

std::string domain_to_unicode(std::string_view domain) {
  std::string result;
  if (!corvane_base::text::is_valid_utf8(domain) || domain.size() > 0x7FFFFFFF) return std::string(domain);
#if U_ICU_VERSION_MAJOR_NUM < 74
  const std::string mapped = detail::with_newer_idna_mappings(domain);
  const std::string_view input = mapped;
#else
  const std::string_view input = domain;
#endif
  icu::StringByteSink<std::string> sink(&result);
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  detail::uts46().nameToUnicodeUTF8(icu::StringPiece(input.data(), static_cast<std::int32_t>(input.size())),
                                    sink, info, status);
  if (U_FAILURE(status)) return std::string(domain);
  return result;
}

std::optional<HostKind> parse(std::string_view input, bool special, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = ipv6::parse(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    out.push_back('[');
    ipv6::serialize(*address, out);
    out.push_back(']');
    return HostKind::Ipv6;
  }
  if (!special) return detail::parse_opaque(input, out);

  // Most hosts are plain lower-case ASCII with no escapes: check and copy them straight away.
  bool simple = !input.empty();
  for (char c : input)
    simple = simple && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.');
  if (simple) {
    if (ipv4::ends_in_a_number(input)) {
      const auto address = ipv4::parse(input);
      if (!address) return std::nullopt;
      ipv4::serialize(*address, out);
      return HostKind::Ipv4;
    }
    out.append(input);
    return HostKind::Domain;
  }

  const std::string decoded = percent_decode(input);
  const auto ascii = domain_to_ascii(decoded);
  if (!ascii) return std::nullopt;
  if (ipv4::ends_in_a_number(*ascii)) {
    const auto address = ipv4::parse(*ascii);
    if (!address) return std::nullopt;
    ipv4::serialize(*address, out);
    return HostKind::Ipv4;
  }
  out.append(*ascii);
  return HostKind::Domain;
}

}  // namespace host
}  // namespace corvane_url
