#pragma once
// The recitation audio of the Quran reader: the calls the desktop's audio bridge carries out, a verse's
// global number and the address of its recitation on the outside recitation service. Which service and which
// recitation are configuration, passed in; the path under the host is the service's own and fixed here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corvane_core/tiro_audio.records.hpp"
#include "corvane_core/tiro_library.hpp"

namespace corvane_core::tiro_audio {

using tiro_library::VerseRef;

inline constexpr std::size_t kMaxEditionBytes = 64;

// The configured recitation service: the host of its audio files and the recitation edition to play. Built
// only from a host that is its own canonical form (lower case, an optional port, nothing else) and an
// edition that is one plain path segment, so every address built from it is a valid https URL as written.
class RecitationService {
 public:
  static std::optional<RecitationService> create(std::string_view host, std::string_view edition);

  std::string_view host() const { return host_; }
  std::string_view edition() const { return edition_; }

  friend bool operator==(const RecitationService&, const RecitationService&) = default;

 private:
  RecitationService(std::string host, std::string edition)
      : host_(std::move(host)), edition_(std::move(edition)) {}

  std::string host_;
  std::string edition_;
};

// The verse's position in the whole text, from 1 (1:1) to 6,236 (114:6); none for an invalid verse.
std::optional<std::uint16_t> verse_number(const VerseRef& verse);

// The address of a verse's recitation: "https://", the host, "/quran/audio/64/", the edition, "/", the global
// number in decimal and ".mp3"; none for 0 and for numbers above 6,236.
std::optional<std::string> audio_url(const RecitationService& service, std::uint16_t number);

// "play" and "download" need a valid verse, "poll", "pause", "resume" and "stop" a request id.
bool valid(const QuranAudioCall& call);

}  // namespace corvane_core::tiro_audio
