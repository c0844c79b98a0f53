#include "corvane_core/icon.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_core::icon {
namespace {

using corvane_url::Url;

std::string key_or_none(std::string_view text) {
  auto url = Url::parse(text);
  if (!url) return "<unparsed>";
  return page_key(*url).value_or("<none>");
}

TEST(IconKeys, PageKeys) {
  const struct {
    std::string text;
    std::string key;
  } cases[] = {
      {"https://example.com/a?q=1#top", "https://example.com/a"},
      {"http://Example.COM:80/", "http://example.com/"},
      {"https://example.com:8443/x/y", "https://example.com:8443/x/y"},
      {"https://user:pw@example.com/p", "https://example.com/p"},
      {"https://bücher.example/", "https://xn--bcher-kva.example/"},
      {"https://[::1]:9/", "https://[::1]:9/"},
      {"ftp://example.com/a", "<none>"},
      {"data:image/png,AAAA", "<none>"},
      {"about:blank", "<none>"},
      // 1,024 bytes pass, 1,025 do not.
      {"https://example.com/" + std::string(1024 - 20, 'a'),
       "https://example.com/" + std::string(1024 - 20, 'a')},
      {"https://example.com/" + std::string(1025 - 20, 'a'), "<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(key_or_none(c.text), c.key) << c.text.substr(0, 60);
}

TEST(IconKeys, PageOrOriginKeys) {
  const struct {
    const char* key;
    bool names_page;
    bool is_page_key;
  } cases[] = {
      {"https://example.com", false, false},  // an origin key
      {"https://example.com/", true, true},
      {"https://example.com/a", true, true},
      {"https://EXAMPLE.com/a", true, false},  // not exact: the URL's own key is in lower case
      {"https://example.com/a?q", true, false},
      {"https://example.com/a#f", true, false},
      {"https://example.com:443/a", true, false},  // the default port is not part of the key
      {"http://example.com:8080/a", true, true},
      {"ftp://example.com/a", true, false},
      {"example.com/a", false, false},
      {"://x/", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_page(c.key), c.names_page) << c.key;
    EXPECT_EQ(is_page_key(c.key), c.is_page_key) << c.key;
  }
}

std::string quads(std::string_view quad, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += quad;
  return text;
}

TEST(IconBitmap, DecodesOnlyTheCanonicalTextOfExactly4096Bytes) {
  // 4,096 bytes are 1,365 full groups of three and one byte more.
  const struct {
    std::string text;
    std::optional<std::uint8_t> every_byte;  // none when refused
  } cases[] = {
      {quads("AAAA", 1365) + "AA==", 0x00},
      {quads("////", 1365) + "/w==", 0xFF},
      {quads("////", 1365) + "/x==", std::nullopt},  // padding bits not zero
      {quads("AAAA", 1365) + "A===", std::nullopt},
      {quads("AAAA", 1365) + "====", std::nullopt},  // 5,464 characters, but only 4,095 bytes
      {quads("AAAA", 1366), std::nullopt},           // 4,098 bytes
      {quads("AAAA", 1365) + "AA=", std::nullopt},
      {quads("AAAA", 1365) + "AA===", std::nullopt},
      {quads("AAAA", 1365) + "-w==", std::nullopt},  // the URL-safe alphabet
      {quads("AAAA", 1364) + "AA==" + "AAAA", std::nullopt},
      {quads("AAAA", 1365) + "AA\n=", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto bytes = decode_rgba32(c.text);
    ASSERT_EQ(bytes.has_value(), c.every_byte.has_value()) << c.text.substr(c.text.size() - 8);
    if (!bytes) continue;
    EXPECT_EQ(*bytes, std::vector<std::uint8_t>(kBitmapBytes, *c.every_byte));
  }
}

TEST(IconBitmap, RevisionIsTheFnv1aHashInHex) {
  std::vector<std::uint8_t> pattern(kBitmapBytes);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i % 256);
  EXPECT_EQ(revision(std::vector<std::uint8_t>(kBitmapBytes, 0x00)), "b93a0c83ce3b6325");
  EXPECT_EQ(revision(std::vector<std::uint8_t>(kBitmapBytes, 0xFF)), "c0b014328067f325");
  EXPECT_EQ(revision(pattern), "88d6ce5789d35325");
  EXPECT_EQ(revision(std::vector<std::uint8_t>(kBitmapBytes - 1)), std::nullopt);
  EXPECT_EQ(revision(std::vector<std::uint8_t>(kBitmapBytes + 1)), std::nullopt);
  EXPECT_EQ(revision({}), std::nullopt);
}

}  // namespace
}  // namespace corvane_core::icon
