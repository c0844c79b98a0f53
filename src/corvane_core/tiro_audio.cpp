#include "corvane_core/tiro_audio.hpp"

#include <utility>
#include <variant>

#include "corvane_core/tiro.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::tiro_audio {
namespace {

// The quality segment of the service's audio paths: 64 kbit/s.
constexpr std::string_view kAudioPathPrefix = "/quran/audio/64/";

bool audio_edition_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// One path segment that needs no escaping and that the URL parser keeps as it is ("." and ".." it would
// resolve away).
bool audio_valid_edition(std::string_view edition) {
  if (edition.empty() || edition.size() > kMaxEditionBytes || edition == "." || edition == "..") return false;
  for (char c : edition) {
    if (!audio_edition_char(c)) return false;
  }
  return true;
}

bool audio_valid_host(std::string_view host) {
  if (host.empty()) return false;
  std::string text = "https://";
  text += host;
  text += '/';
  const auto url = corvane_url::Url::parse(text);
  // The parser writes a host back in its canonical form; anything but the same text (upper case, a default
  // port, credentials, a path or query smuggled in) is refused rather than repaired.
  return url && url->href() == text && url->host() == host && !url->has_credentials() &&
         url->pathname() == "/" && !url->query() && !url->fragment();
}

}  // namespace

std::optional<RecitationService> RecitationService::create(std::string_view host, std::string_view edition) {
  if (!audio_valid_host(host) || !audio_valid_edition(edition)) return std::nullopt;
  return RecitationService(std::string(host), std::string(edition));
}

std::optional<std::uint16_t> verse_number(const VerseRef& verse) {
  if (!tiro_library::valid(verse)) return std::nullopt;
  unsigned number = verse.ayah;
  for (std::size_t surah = 1; surah < verse.surah; ++surah) number += tiro_library::kVerseCounts[surah - 1];
  return static_cast<std::uint16_t>(number);
}

std::optional<std::string> audio_url(const RecitationService& service, std::uint16_t number) {
  if (number == 0 || number > tiro_library::kVerseTotal) return std::nullopt;
  std::string url = "https://";
  url += service.host();
  url += kAudioPathPrefix;
  url += service.edition();
  url += '/';
  url += std::to_string(number);
  url += ".mp3";
  return url;
}

bool valid(const QuranAudioCall& call) {
  return std::visit(
      [](const auto& variant) {
        if constexpr (requires { variant.verse; }) {
          return tiro_library::valid(variant.verse);
        } else if constexpr (requires { variant.id; }) {
          return tiro::valid_request_id(variant.id);
        } else {
          return true;
        }
      },
      call.value);
}

}  // namespace corvane_core::tiro_audio
