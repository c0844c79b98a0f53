#pragma once
// The engine-ready form of the blocker site preferences: per site, the style sheet that hides its enabled
// personal rules, the sheet's digest and whether blocking is paused there. Shared and immutable.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace corvane_core::blocker::sites {

inline constexpr std::size_t kMaxPreparedSites = 512;
inline constexpr std::size_t kMaxPreparedBytes = 1'048'576;

struct PreparedSite {
  std::shared_ptr<const std::string> css;
  // SHA-256 over "corvane-personal-site-policy-v1" and the css.
  std::array<std::uint8_t, 32> digest{};
  bool paused = false;
};

// What the compiler gathers for one site: its paused flag and its enabled, normalised selectors.
struct SiteEntry {
  bool paused = false;
  std::set<std::string> selectors;
};

class PreparedBlockerSites {
 public:
  // None for a revision of 0 or above 2^63 - 1, for more than 512 sites, or for more than 1 MiB of site names
  // and style sheets together.
  static std::shared_ptr<const PreparedBlockerSites> create(std::uint64_t revision,
                                                            const std::map<std::string, SiteEntry>& entries);

  // Whether the engine would see the same thing: the same sites with the same paused flags and digests. The
  // revisions are not compared, so a change that undoes itself needs no engine call.
  static bool same_content(const PreparedBlockerSites& a, const PreparedBlockerSites& b);

  std::uint64_t revision() const { return revision_; }
  const std::map<std::string, PreparedSite>& sites() const { return sites_; }

 private:
  PreparedBlockerSites() = default;
  std::uint64_t revision_ = 0;
  std::map<std::string, PreparedSite> sites_;
};

}  // namespace corvane_core::blocker::sites
