#pragma once
// What a person decides about the content blocker per site: sites on which blocking is paused, and personal
// hide rules (an element selector to hide on a site). The preferences are checked when read and after every
// change, which is applied one at a time under a revision counter.

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/blocker/sites/preferences.records.hpp"
#include "corvane_core/blocker/sites/site.hpp"

namespace corvane_core::blocker::sites {

inline constexpr std::uint32_t kPreferencesVersion = 1;
inline constexpr std::uint64_t kMaxRevision = (std::uint64_t{1} << 63) - 1;
inline constexpr std::size_t kMaxPausedSites = 256;
inline constexpr std::size_t kMaxHides = 256;
inline constexpr std::size_t kMaxSelectorBytes = 4096;
inline constexpr std::size_t kMaxLabelBytes = 256;
inline constexpr std::size_t kMaxPreferenceBytes = 524'288;

struct SitePreferenceChange {
  struct SetPaused {
    BlockerSite site;
    bool paused = false;
  };
  struct RemoveHide {
    std::uint64_t id = 0;
  };
  struct SetHideEnabled {
    std::uint64_t id = 0;
    bool enabled = false;
  };
  // The hide's id is ignored: a new hide takes the next free one.
  struct AddHide {
    PersonalHide hide;
  };
  std::variant<SetPaused, RemoveHide, SetHideEnabled, AddHide> value;
};

class BlockerSitePreferences {
 public:
  // No paused site, no hide: version 1, revision 1, next hide id 1.
  BlockerSitePreferences();

  // Checks a stored form: version 1, a revision of 1 to 2^63 - 1, a non-zero next hide id, at most 256 paused
  // sites and 256 hides, hide ids non-zero, unique and below the next id, selectors of 1 to 4,096 bytes and
  // labels that are not blank, of at most 256 bytes, both without control characters, and at most 512 KiB
  // of text in all. The paused sites are a set: the result holds them sorted, each once.
  static corvane_base::Result<BlockerSitePreferences, BlockerSiteError> try_from(SitePreferencesWire wire);

  // The preferences after one change; these stay as they were. A change that alters nothing gives an equal
  // copy with the same revision.
  corvane_base::Result<BlockerSitePreferences, BlockerSiteError> changed(
      const SitePreferenceChange& change) const;

  const SitePreferencesWire& wire() const { return wire_; }
  std::uint64_t revision() const { return wire_.revision; }
  bool is_paused(const BlockerSite& site) const;

  friend bool operator==(const BlockerSitePreferences&, const BlockerSitePreferences&) = default;

 private:
  friend struct corvane_json::Codec<BlockerSitePreferences>;
  SitePreferencesWire wire_;
};

// Sorts the paused sites and drops repeats.
void sort_paused(std::vector<BlockerSite>& paused);

// The checks of try_from on a wire form as it stands (its paused list sorted and without repeats).
corvane_base::Result<void, BlockerSiteError> check_wire(const SitePreferencesWire& wire);

}  // namespace corvane_core::blocker::sites

// Written exactly as its SitePreferencesWire, and read as one that is then checked; a failed check is a
// reading error with the check's text. Described as the wire form it is.
template <>
struct corvane_json::Codec<corvane_core::blocker::sites::BlockerSitePreferences> {
  using Preferences = corvane_core::blocker::sites::BlockerSitePreferences;
  using Wire = corvane_core::blocker::sites::SitePreferencesWire;
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr auto fields = Codec<Wire>::fields;
  static constexpr RecordSpec spec = Codec<Wire>::spec;
  static constexpr std::size_t kPausedField = 3;
  static_assert(fields[kPausedField].key == "paused");
  // The paused sites are a set: read in any order, with repeats, and held sorted, each once.
  static Result<void> read_field(auto& in, std::size_t i, Preferences& r) {
    auto result = Codec<Wire>::read_field(in, i, r.wire_);
    if (result && i == kPausedField) corvane_core::blocker::sites::sort_paused(r.wire_.paused);
    return result;
  }
  static void write_fields(auto& o, const Preferences& r) { Codec<Wire>::write_fields(o, r.wire_); }
  static std::expected<void, std::string> check(const Preferences& r) {
    auto checked = corvane_core::blocker::sites::check_wire(r.wire_);
    if (!checked) return std::unexpected(std::string(to_string(checked.error())));
    return {};
  }
};

template <>
struct corvane_json::Describe<corvane_core::blocker::sites::BlockerSitePreferences>
    : Describe<corvane_core::blocker::sites::SitePreferencesWire> {};
