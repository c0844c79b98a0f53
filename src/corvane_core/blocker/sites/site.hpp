#pragma once
// A site of the content blocker's per-site preferences: the host of an http or https address in the URL
// parser's canonical form (lower case, international names in their ASCII form), without trailing dots. Its
// JSON form is that text, and only a text that is already canonical reads.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::blocker::sites {

inline constexpr std::size_t kMaxSiteBytes = 253;

enum class BlockerSiteError : std::uint8_t {
  InvalidSite,
  InvalidRule,
  UnknownRule,
  ResourceLimit,
  RevisionExhausted
};
// "invalid site", "invalid rule", "unknown rule", "resource limit", "revision exhausted".
std::string_view to_string(BlockerSiteError error);

class BlockerSite {
 public:
  // The empty placeholder that record readers fill in; never a site of its own (try_from refuses "").
  BlockerSite() = default;
  // The site of an http or https address of at most 32,768 bytes; none for any other text.
  static std::optional<BlockerSite> from_url(std::string_view url);
  // A site name read back: it must be exactly the site of "https://" + text + "/".
  static corvane_base::Result<BlockerSite, BlockerSiteError> try_from(std::string_view text);

  const std::string& text() const { return text_; }

  friend bool operator==(const BlockerSite&, const BlockerSite&) = default;
  friend std::strong_ordering operator<=>(const BlockerSite& a, const BlockerSite& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  explicit BlockerSite(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvane_core::blocker::sites

template <>
struct corvane_json::Codec<corvane_core::blocker::sites::BlockerSite> {
  using Site = corvane_core::blocker::sites::BlockerSite;
  static constexpr CodecKind kind = CodecKind::StringScalar;
  static corvane_base::Result<Site, std::string> parse(std::string_view text) {
    auto site = Site::try_from(text);
    if (!site) return std::unexpected(std::string(to_string(site.error())));
    return *site;
  }
  static std::string format(const Site& site) { return site.text(); }
};
