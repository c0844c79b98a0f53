#include "corvane_core/image_visibility.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::image_visibility {
namespace {

constexpr std::string_view kRequestId = "0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b";

ImageVisibilityState full_state() {
  ImageVisibilityState state{.version = 1, .revision = 0, .default_mode = ImageMode::Off, .sites = {}};
  for (int i = 0; i < 256; ++i)
    state.sites.emplace("https://s" + std::to_string(i) + ".example", ImageMode::Blur);
  return state;
}

TEST(ImageVisibility, OriginOfHttpAndHttpsUrlsWithoutCredentials) {
  struct Case {
    std::string_view url;
    std::optional<std::string> origin;
  };
  const Case cases[] = {
      {"HTTPS://News.Example.COM:443/a/b?q=1", "https://news.example.com"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"https://[::1]:8443/x", "https://[::1]:8443"},
      {"https://user@example.com/", std::nullopt},
      {"https://:secret@example.com/", std::nullopt},
      {"ftp://example.com/", std::nullopt},
      {"file:///home/a.png", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(origin(c.url), c.origin) << c.url;

  const std::string head = "https://example.com/";
  EXPECT_TRUE(origin(head + std::string(512 - head.size(), 'a')).has_value());
  EXPECT_FALSE(origin(head + std::string(513 - head.size(), 'a')).has_value());
}

TEST(ImageVisibility, ModeIsTheSiteEntryElseTheDefault) {
  ImageVisibilityState state{.version = 1, .revision = 3, .default_mode = ImageMode::Blur, .sites = {}};
  state.sites.emplace("https://example.com", ImageMode::Hide);
  ASSERT_TRUE(valid(state));
  EXPECT_EQ(mode(state, "https://EXAMPLE.com/gallery"), ImageMode::Hide);
  EXPECT_EQ(mode(state, "https://example.com:8443/"), ImageMode::Blur);
  EXPECT_EQ(mode(state, "https://user@example.com/"), ImageMode::Blur);
  EXPECT_EQ(mode(state, "file:///home/a.html"), ImageMode::Blur);
}

TEST(ImageVisibility, StateValidity) {
  ImageVisibilityState state{.version = 1, .revision = 0, .default_mode = ImageMode::Off, .sites = {}};
  EXPECT_TRUE(valid(state));
  state.version = 2;
  EXPECT_FALSE(valid(state));
  state.version = 1;
  state.sites.emplace("https://example.com/", ImageMode::Hide);  // not its own origin
  EXPECT_FALSE(valid(state));
  EXPECT_TRUE(valid(full_state()));
  ImageVisibilityState too_many = full_state();
  too_many.sites.emplace("https://one-more.example", ImageMode::Hide);
  EXPECT_FALSE(valid(too_many));
}

TEST(ImageVisibility, ChangeAndCallValidity) {
  struct Case {
    std::optional<std::string> site;
    std::optional<ImageMode> mode;
    bool valid;
  };
  const Case cases[] = {
      {std::nullopt, ImageMode::Hide, true},
      {std::nullopt, std::nullopt, false},
      {"https://example.com", std::nullopt, true},
      {"https://example.com", ImageMode::Blur, true},
      {"https://example.com/", ImageMode::Blur, false},
      {"https://example.com/page", ImageMode::Blur, false},
      {"https://example.com:443", ImageMode::Blur, false},
  };
  for (const Case& c : cases) {
    const ImageVisibilityChange change{.revision = 0, .site = c.site, .mode = c.mode};
    EXPECT_EQ(valid(change), c.valid) << corvane_json::to_json(change);
    EXPECT_EQ(valid(ImageVisibilityCall{ImageVisibilityCall::Change{std::string(kRequestId), change}}),
              c.valid);
  }
  const ImageVisibilityChange good{.revision = 0, .site = std::nullopt, .mode = ImageMode::Off};
  EXPECT_FALSE(valid(ImageVisibilityCall{ImageVisibilityCall::Change{"not-an-id", good}}));
  EXPECT_TRUE(valid(ImageVisibilityCall{ImageVisibilityCall::Read{}}));
}

TEST(ImageVisibility, ApplyChecksRevisionAndCapacity) {
  ImageVisibilityState state = full_state();
  state.revision = 5;
  const ImageVisibilityState before = state;

  EXPECT_EQ(apply(state, {.revision = 4, .site = std::nullopt, .mode = ImageMode::Hide}),
            ImageVisibilityOutcome::Stale);
  EXPECT_EQ(state, before);
  EXPECT_EQ(apply(state, {.revision = 5, .site = std::nullopt, .mode = std::nullopt}),
            ImageVisibilityOutcome::Invalid);
  EXPECT_EQ(state, before);
  EXPECT_EQ(apply(state, {.revision = 5, .site = "https://new.example", .mode = ImageMode::Hide}),
            ImageVisibilityOutcome::Refused);
  EXPECT_EQ(state, before);

  EXPECT_EQ(apply(state, {.revision = 5, .site = "https://s7.example", .mode = ImageMode::Hide}),
            ImageVisibilityOutcome::Applied);
  EXPECT_EQ(state.revision, 6u);
  EXPECT_EQ(state.sites.at("https://s7.example"), ImageMode::Hide);
  EXPECT_TRUE(valid(state));

  EXPECT_EQ(apply(state, {.revision = 6, .site = "https://s7.example", .mode = std::nullopt}),
            ImageVisibilityOutcome::Applied);
  EXPECT_EQ(state.sites.size(), 255u);
  EXPECT_EQ(apply(state, {.revision = 7, .site = "https://absent.example", .mode = std::nullopt}),
            ImageVisibilityOutcome::Applied);
  EXPECT_EQ(state.revision, 8u);
  EXPECT_EQ(apply(state, {.revision = 8, .site = std::nullopt, .mode = ImageMode::Hide}),
            ImageVisibilityOutcome::Applied);
  EXPECT_EQ(state.default_mode, ImageMode::Hide);
  EXPECT_EQ(state.revision, 9u);
  EXPECT_TRUE(valid(state));

  ImageVisibilityState last{
      .version = 1, .revision = 4'294'967'295u, .default_mode = ImageMode::Off, .sites = {}};
  EXPECT_EQ(apply(last, {.revision = 4'294'967'295u, .site = std::nullopt, .mode = ImageMode::Blur}),
            ImageVisibilityOutcome::Refused);
  EXPECT_EQ(last.default_mode, ImageMode::Off);
}

TEST(ImageVisibility, JsonForms) {
  ImageVisibilityState state{.version = 1, .revision = 2, .default_mode = ImageMode::Blur, .sites = {}};
  state.sites.emplace("https://b.example", ImageMode::Hide);
  state.sites.emplace("http://a.example:8080", ImageMode::Off);
  const std::string state_text =
      R"({"version":1,"revision":2,"default_mode":"blur","sites":{"http://a.example:8080":"off",)"
      R"("https://b.example":"hide"}})";
  EXPECT_EQ(corvane_json::to_json(state), state_text);
  EXPECT_EQ(corvane_json::from_text<ImageVisibilityState>(state_text).value(), state);
  EXPECT_FALSE(corvane_json::from_text<ImageVisibilityState>(
                   R"({"version":1,"revision":2,"default_mode":"dim","sites":{}})")
                   .has_value());

  const ImageVisibilityChange change{.revision = 3, .site = std::nullopt, .mode = ImageMode::Hide};
  const std::string change_text = R"({"revision":3,"site":null,"mode":"hide"})";
  EXPECT_EQ(corvane_json::to_json(change), change_text);
  EXPECT_EQ(corvane_json::from_text<ImageVisibilityChange>(change_text).value(), change);

  const ImageVisibilityCall call{ImageVisibilityCall::Change{std::string(kRequestId), change}};
  const std::string call_text = R"({"kind":"change","id":"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b",)"
                                R"("change":{"revision":3,"site":"https://a.example","mode":null}})";
  const auto read = corvane_json::from_text<ImageVisibilityCall>(call_text);
  ASSERT_TRUE(read.has_value());
  const auto& read_change = std::get<ImageVisibilityCall::Change>(read->value);
  EXPECT_EQ(read_change.change.site, "https://a.example");
  EXPECT_FALSE(read_change.change.mode.has_value());
  EXPECT_EQ(corvane_json::to_json(*read), call_text);
  EXPECT_EQ(corvane_json::to_json(ImageVisibilityCall{ImageVisibilityCall::Read{}}), R"({"kind":"read"})");
}

}  // namespace
}  // namespace corvane_core::image_visibility
