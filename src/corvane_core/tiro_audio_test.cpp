#include "corvane_core/tiro_audio.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::tiro_audio {
namespace {

constexpr std::string_view kRequestId = "0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b";

std::vector<std::string_view> described_fields(const corvane_json::DescriptionCollection& collection,
                                               std::string_view key) {
  std::vector<std::string_view> names;
  const corvane_json::NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return names;
  for (const auto& field : std::get<corvane_json::RecordShape>(description->body->value).fields) {
    names.push_back(field.name);
  }
  return names;
}

std::vector<std::string_view> described_variants(const corvane_json::DescriptionCollection& collection,
                                                 std::string_view key) {
  std::vector<std::string_view> names;
  const corvane_json::NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return names;
  for (const auto& variant : std::get<corvane_json::UnionShape>(description->body->value).variants) {
    names.push_back(variant.name);
  }
  return names;
}

std::optional<std::string> described_tag(const corvane_json::DescriptionCollection& collection,
                                         std::string_view key) {
  const corvane_json::NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return std::nullopt;
  const auto* shape = std::get_if<corvane_json::UnionShape>(&description->body->value);
  if (shape == nullptr) return std::nullopt;
  const auto found = shape->attributes.find(corvane_json::attr::kTag);
  if (found == shape->attributes.end()) return std::nullopt;
  return std::get<std::string>(found->second);
}

std::string_view described_module(const corvane_json::DescriptionCollection& collection,
                                  std::string_view key) {
  const corvane_json::NamedDescription* description = collection.find(key);
  return description == nullptr ? std::string_view("(not described)") : description->module_path;
}

RecitationService test_service() {
  return RecitationService::create("audio.recitation.example", "ar.reciter").value();
}

TEST(VerseNumber, CountsThroughTheWholeText) {
  struct Case {
    VerseRef verse;
    std::optional<std::uint16_t> number;
  };
  const Case cases[] = {
      {{1, 1}, 1},
      {{1, 7}, 7},
      {{2, 1}, 8},
      {{2, 255}, 262},
      {{18, 1}, 2141},
      {{36, 1}, 3706},
      {{114, 6}, 6236},
      {{1, 8}, std::nullopt},
      {{0, 1}, std::nullopt},
      {{115, 1}, std::nullopt},
      {{2, 0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(verse_number(c.verse), c.number) << corvane_json::to_json(c.verse);

  // In reading order, every verse is the one after the verse before it.
  std::uint16_t expected = 0;
  for (std::uint8_t surah = 1; surah <= tiro_library::kSurahCount; ++surah) {
    for (std::uint16_t ayah = 1; ayah <= tiro_library::kVerseCounts[surah - 1U]; ++ayah) {
      ASSERT_EQ(verse_number({surah, ayah}), ++expected) << int{surah} << ":" << ayah;
    }
  }
  EXPECT_EQ(expected, 6236);
}

TEST(AudioUrl, FixedPathOnTheConfiguredService) {
  struct Case {
    std::uint16_t number;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {1, "https://audio.recitation.example/quran/audio/64/ar.reciter/1.mp3"},
      {262, "https://audio.recitation.example/quran/audio/64/ar.reciter/262.mp3"},
      {6236, "https://audio.recitation.example/quran/audio/64/ar.reciter/6236.mp3"},
      {0, std::nullopt},
      {6237, std::nullopt},
      {65535, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> url = audio_url(test_service(), c.number);
    EXPECT_EQ(url, c.url) << c.number;
    // What is built is already a URL in its canonical form.
    if (url) {
      EXPECT_EQ(corvane_url::Url::parse(*url).value().href(), *url);
    }
  }
  const auto local = RecitationService::create("127.0.0.1:8443", "hafs_64").value();
  EXPECT_EQ(audio_url(local, 8), "https://127.0.0.1:8443/quran/audio/64/hafs_64/8.mp3");
}

TEST(AudioUrl, ServiceConfigurationIsRefusedUnlessCanonical) {
  struct Case {
    std::string_view host;
    std::string_view edition;
    bool valid;
  };
  const Case cases[] = {
      {"cdn.example.org", "ar.reciter", true},
      {"cdn.example.org:8443", "ar.reciter", true},
      {"[::1]:8443", "ar.reciter", true},
      {"CDN.example.org", "ar.reciter", false},      // not lower case
      {"cdn.example.org:443", "ar.reciter", false},  // the default port
      {"user@cdn.example.org", "ar.reciter", false},
      {"cdn.example.org/x", "ar.reciter", false},
      {"cdn.example.org?q", "ar.reciter", false},
      {"cdn.example.org#f", "ar.reciter", false},
      {"", "ar.reciter", false},
      {"cdn example.org", "ar.reciter", false},
      {"cdn.example.org", "", false},
      {"cdn.example.org", "..", false},
      {"cdn.example.org", "a/b", false},
      {"cdn.example.org", "ar reciter", false},
      {"cdn.example.org", "ar%2Freciter", false},
      {"cdn.example.org",
       std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), true},
      {"cdn.example.org",
       std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), false},
  };
  for (const Case& c : cases) {
    const auto service = RecitationService::create(c.host, c.edition);
    EXPECT_EQ(service.has_value(), c.valid) << c.host << " " << c.edition;
    if (service) {
      EXPECT_EQ(service->host(), c.host);
      EXPECT_EQ(service->edition(), c.edition);
    }
  }
}

TEST(QuranAudioCallRules, VersesAndRequestIds) {
  using A = QuranAudioCall;
  const std::string id(kRequestId);
  const std::string upper = "0F8E2C1A-3B4D-4E5F-9A6B-7C8D9E0F1A2B";
  struct Case {
    QuranAudioCall call;
    bool valid;
  };
  const Case cases[] = {
      {A{A::Cancel{}}, true},           {A{A::Play{{1, 7}}}, true},        {A{A::Play{{2, 0}}}, false},
      {A{A::Download{{114, 6}}}, true}, {A{A::Download{{115, 1}}}, false}, {A{A::Poll{id}}, true},
      {A{A::Poll{upper}}, false},       {A{A::Pause{id}}, true},           {A{A::Pause{"playback-1"}}, false},
      {A{A::Resume{id}}, true},         {A{A::Resume{""}}, false},         {A{A::Stop{id}}, true},
      {A{A::Stop{upper}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid(c.call), c.valid) << corvane_json::to_json(c.call);
}

TEST(QuranAudioJson, ExactForms) {
  using A = QuranAudioCall;
  struct Case {
    QuranAudioCall call;
    std::string_view text;
  };
  const Case cases[] = {
      {A{A::Cancel{}}, R"({"kind":"cancel"})"},
      {A{A::Play{{2, 255}}}, R"({"kind":"play","verse":{"surah":2,"ayah":255}})"},
      {A{A::Download{{2, 255}}}, R"({"kind":"download","verse":{"surah":2,"ayah":255}})"},
      {A{A::Poll{std::string(kRequestId)}}, R"({"kind":"poll","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b"})"},
      {A{A::Pause{std::string(kRequestId)}},
       R"({"kind":"pause","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b"})"},
      {A{A::Resume{std::string(kRequestId)}},
       R"({"kind":"resume","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b"})"},
      {A{A::Stop{std::string(kRequestId)}}, R"({"kind":"stop","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.call), c.text);
    EXPECT_EQ(corvane_json::from_text<QuranAudioCall>(c.text).value(), c.call) << c.text;
  }
  EXPECT_EQ(corvane_json::from_text<QuranAudioCall>(R"({"kind":"play","verse":{"surah":2,"ayah":1,"x":0}})")
                .error()
                .display(),
            "unknown field `x`, expected `surah` or `ayah` at line 1 column 50");

  const QuranAudioReply reply{.playback = QuranPlayback{.id = std::string(kRequestId),
                                                        .playing = true,
                                                        .loading = false,
                                                        .position_ms = 1500,
                                                        .duration_ms = std::nullopt},
                              .saved = false,
                              .cancelled = false};
  const std::string reply_text =
      R"({"playback":{"id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b","playing":true,"loading":false,)"
      R"("position_ms":1500,"duration_ms":null},"saved":false,"cancelled":false})";
  EXPECT_EQ(corvane_json::to_json(reply), reply_text);
  EXPECT_EQ(corvane_json::from_text<QuranAudioReply>(reply_text).value(), reply);
  EXPECT_EQ(corvane_json::to_json(QuranAudioReply{std::nullopt, true, false}),
            R"({"playback":null,"saved":true,"cancelled":false})");
  EXPECT_EQ(corvane_json::to_json(QuranPlayback{"p", false, true, 0, 4'294'967'295u}),
            R"({"id":"p","playing":false,"loading":true,"position_ms":0,"duration_ms":4294967295})");
}

TEST(QuranAudioJson, TypeDescriptions) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<QuranAudioCall>(collection);
  corvane_json::describe<QuranAudioReply>(collection);
  EXPECT_EQ(described_variants(collection, "corvane_core::tiro_audio::QuranAudioCall"),
            (std::vector<std::string_view>{"Cancel", "Play", "Download", "Poll", "Pause", "Resume", "Stop"}));
  EXPECT_EQ(described_tag(collection, "corvane_core::tiro_audio::QuranAudioCall"), "kind");
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro_audio::QuranPlayback"),
            (std::vector<std::string_view>{"id", "playing", "loading", "position_ms", "duration_ms"}));
  EXPECT_EQ(described_fields(collection, "corvane_core::tiro_audio::QuranAudioReply"),
            (std::vector<std::string_view>{"playback", "saved", "cancelled"}));
  EXPECT_EQ(described_module(collection, "corvane_core::tiro_library::VerseRef"),
            "corvane_core::tiro_library");
}

}  // namespace
}  // namespace corvane_core::tiro_audio
