#pragma once
// Reading the stored session snapshot back. The text is scanned within fixed allocation bounds, decoded
// strictly into BoundedSessionState (capped lists, every element checked against its persistence limits as
// it is read, a bounded split tree), and only then turned into the core's SessionState. A text that fails
// anywhere gives no session at all; the caller is not told why, since it can only start fresh either way.
//
//   if (auto session = hub::session::decode_snapshot(row.data)) restore(*session);

#include <optional>
#include <string_view>
#include <vector>

#include "corvane_core/session.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/bounded_json/pane.hpp"
#include "corvane_store/hub/session.records.hpp"

namespace corvane_store::hub::session {

inline constexpr std::size_t kMaxProfiles = corvane_core::session::kMaxProfiles;
inline constexpr std::size_t kMaxSpaces = corvane_core::session::kMaxSpaces;
inline constexpr std::size_t kMaxItems = corvane_core::session::kMaxItems;
inline constexpr std::size_t kMaxRecentlyClosed = corvane_core::session::kMaxRecentlyClosed;

inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr std::size_t kMaxUrlBytes = 8192;
inline constexpr std::size_t kMaxTitleBytes = 2048;
inline constexpr std::size_t kMaxEmojiBytes = 32;
inline constexpr std::size_t kMaxPresetThemeBytes = 64;
inline constexpr std::size_t kMaxCustomThemeBytes = 320;
inline constexpr std::uint64_t kMinClosedAtMs = 1000;
inline constexpr std::uint64_t kMaxClosedAtMs = (std::uint64_t{1} << 53) - 1;

struct BoundedSessionState {
  std::vector<BoundedProfile> profiles;
  std::vector<BoundedSpace> spaces;
  std::vector<BoundedItem> items;
  std::optional<corvane_core::ids::SpaceId> active_space;
  std::optional<corvane_core::ids::ItemId> active_item;
  std::optional<bounded_json::BoundedPane> splits;
  std::vector<BoundedClosedTab> recently_closed;

  friend bool operator==(const BoundedSessionState&, const BoundedSessionState&) = default;
};

// The persistence limits each list element must meet, checked as soon as the element is decoded.
bool profile_fits(const BoundedProfile& profile);
bool space_fits(const BoundedSpace& space);
bool item_fits(const BoundedItem& item);
bool closed_tab_fits(const BoundedClosedTab& tab);

// The field readers of BoundedSessionState, from text only.
corvane_json::Result<void> read_session_field(corvane_json::TextReader& in, std::size_t field,
                                              BoundedSessionState& out);

// The scan at 16,384 bytes per string, then the strict decoding with the reader's nesting limit off and
// only whitespace after the value. The error is the first refusal's message.
corvane_base::Result<BoundedSessionState, std::string> decode_bounded_session(std::string_view text);

// The bounded record turned into the core session. Favourites kept per profile (a "Favorites" placement
// naming a profile and no space) go to the session's active space when it belongs to that profile, else to
// the profile's first space, and are then shared by the profile's other spaces; favourites that name
// neither, or a profile without spaces, are dropped. Relations between the records are left to the core's
// restore.
corvane_core::session::SessionState to_core_session(BoundedSessionState bounded);

// The whole load: no session for any refusal.
std::optional<corvane_core::session::SessionState> decode_snapshot(std::string_view text);

}  // namespace corvane_store::hub::session

template <>
struct corvane_json::Codec<corvane_store::hub::session::BoundedSessionState> {
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr std::array<Field, 7> fields = {{
      {"profiles"},
      {"spaces"},
      {"items"},
      {"active_space", Presence::DefaultedInObject},
      {"active_item", Presence::DefaultedInObject},
      {"splits", Presence::DefaultedInObject},
      {"recently_closed", Presence::Defaulted},
  }};
  static constexpr RecordSpec spec{"BoundedSessionState", fields, UnknownKeys::Refuse};

  static Result<void> read_field(TextReader& in, std::size_t i,
                                 corvane_store::hub::session::BoundedSessionState& r) {
    return corvane_store::hub::session::read_session_field(in, i, r);
  }
};
