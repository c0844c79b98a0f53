#include "corvane_core/icon.hpp"

namespace corvane_core::icon {

namespace {

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode_base64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (left > 2) group |= bytes[i + 2];
    out += kBase64Alphabet[(group >> 18) & 0x3F];
    out += kBase64Alphabet[(group >> 12) & 0x3F];
    out += left > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    out += left > 2 ? kBase64Alphabet[group & 0x3F] : '=';
  }
  return out;
}

// Standard Base64 with padding, quads only; none for a character outside the alphabet or misplaced padding.
// Whether the text was the canonical one is checked by the caller, by encoding again.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    std::size_t padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      std::uint32_t sextet = 0;
      if (c == '=') {
        // Padding only ends the last quad, and fills its third and fourth place at most.
        if (!last || j < 2) return std::nullopt;
        ++padding;
      } else {
        if (padding > 0) return std::nullopt;
        const std::size_t index = kBase64Alphabet.find(c);
        if (index == std::string_view::npos) return std::nullopt;
        sextet = static_cast<std::uint32_t>(index);
      }
      group = (group << 6) | sextet;
    }
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

}  // namespace

std::optional<std::string> page_key(const corvane_url::Url& url) {
  if (url.scheme() != "http" && url.scheme() != "https") return std::nullopt;
  const corvane_url::Origin origin = url.origin();
  if (origin.is_opaque()) return std::nullopt;
  std::string key = origin.serialize();
  key += url.pathname();
  if (key.size() > kMaxPageKeyBytes) return std::nullopt;
  return key;
}

bool names_page(std::string_view key) {
  const std::size_t separator = key.find("://");
  return separator != std::string_view::npos && key.find('/', separator + 3) != std::string_view::npos;
}

bool is_page_key(std::string_view key) {
  if (!names_page(key)) return false;
  auto url = corvane_url::Url::parse(key);
  if (!url) return false;
  const auto own_key = page_key(*url);
  return own_key && *own_key == key;
}

std::optional<std::vector<std::uint8_t>> decode_rgba32(std::string_view text) {
  if (text.size() != kBitmapBase64Chars) return std::nullopt;
  auto bytes = decode_base64(text);
  if (!bytes || bytes->size() != kBitmapBytes) return std::nullopt;
  // Padding bits that are not zero decode too; only the text that encoding gives back is the bitmap's.
  if (encode_base64(*bytes) != text) return std::nullopt;
  return bytes;
}

std::optional<std::string> revision(std::span<const std::uint8_t> bitmap) {
  if (bitmap.size() != kBitmapBytes) return std::nullopt;
  std::uint64_t hash = 0xcbf29ce484222325;  // the FNV-1a offset basis
  for (std::uint8_t byte : bitmap) {
    hash ^= byte;
    hash *= 0x100000001b3;  // the FNV-1a prime
  }
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string text(16, '0');
  for (std::size_t i = 16; i-- > 0; hash >>= 4) text[i] = kHexDigits[hash & 0xF];
  return text;
}

}  // namespace corvane_core::icon
