#pragma once
// The session of the legacy single database, read once by the import. It exists in two forms: the first, a
// flat list of tabs with an active index; the second, marked "v" 2, with profiles, spaces, an item tree and
// a legacy split tree. A text is tried as the second form, then as the first; no key marks the first form.
// Both are read like every stored record: the allocation scan, strict decoding with capped lists whose
// elements are checked as they are read, and nothing after the value but whitespace.
//
//   if (auto legacy = legacy::read_legacy_session(text)) import(*legacy);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_core/session.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/legacy/session.records.hpp"
#include "corvane_store/pane.hpp"

namespace corvane_store::legacy {

inline constexpr std::size_t kMaxLegacyTextBytes = 16'777'216;
inline constexpr std::size_t kMaxLegacyProfiles = 64;
inline constexpr std::size_t kMaxLegacySpaces = 512;
inline constexpr std::size_t kMaxLegacyItems = 1024;
inline constexpr std::size_t kMaxLegacyTabs = 1024;
inline constexpr std::size_t kMaxLegacyIdBytes = 26;

// The second form.
struct StoredSession {
  std::uint32_t v = 0;
  std::vector<StoredProfile> profiles;
  std::vector<StoredSpace> spaces;
  std::vector<StoredItem> items;
  std::optional<std::string> active_space;
  std::optional<std::string> active_item;
  std::optional<pane::StoredPane> splits;

  friend bool operator==(const StoredSession&, const StoredSession&) = default;
};

// The first form.
struct V1Session {
  std::vector<V1Tab> tabs;
  std::uint64_t active = 0;

  friend bool operator==(const V1Session&, const V1Session&) = default;
};

// The persistence limits of each list element.
bool stored_profile_fits(const StoredProfile& profile);
bool stored_space_fits(const StoredSpace& space);
bool stored_item_fits(const StoredItem& item);
bool v1_tab_fits(const V1Tab& tab);

corvane_json::Result<void> read_stored_session_field(corvane_json::TextReader& in, std::size_t field,
                                                     StoredSession& out);
corvane_json::Result<void> read_v1_session_field(corvane_json::TextReader& in, std::size_t field,
                                                 V1Session& out);

// Each form's decoder on its own, after the scan: the refusal is the scan's or the decoder's message.
corvane_base::Result<StoredSession, std::string> decode_stored_session(std::string_view text);
corvane_base::Result<V1Session, std::string> decode_v1_session(std::string_view text);

// What the import takes: a second-form session as it was stored, or a first-form session already turned
// into the core session (one profile "Personal", one space "Space" holding the tabs).
using LegacySession = std::variant<StoredSession, corvane_core::session::SessionState>;

// None when the text is missing, longer than 16 MiB, fails both forms, or fails what the import requires of
// the form it decoded as: "v" 2, lists within their caps and active ids of at most 26 bytes for the second
// form; an "active" index within the tabs, and a built session the core's canonical form leaves unchanged,
// for the first.
std::optional<LegacySession> read_legacy_session(std::optional<std::string_view> text);

// The same for row 1 of the legacy database's `session` table, whose `data` is read only when it is at most
// 16 MiB. A database without the table or the row has no legacy session.
std::optional<LegacySession> load_legacy_session(corvane_sqlite::Database& legacy);

// The second form converted record by record; none when any record does not convert. Not yet checked
// against the canonical form.
std::optional<corvane_core::session::SessionState> convert_stored_session(const StoredSession& stored);

// The legacy session as the import stores it: the second form converted (canonical ids, profile kinds
// "default" and "named", every item placed in a space's pinned or today list or among its profile's
// essentials, a folder or a tab, the split tree within the split rule), or the first form as built; none
// when anything does not convert or the result is not in the core's canonical form.
std::optional<corvane_core::session::SessionState> decode_session(std::optional<std::string_view> text);

}  // namespace corvane_store::legacy

template <>
struct corvane_json::Codec<corvane_store::legacy::StoredSession> {
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr std::array<Field, 7> fields = {{
      {"v"},
      {"profiles"},
      {"spaces"},
      {"items"},
      {"active_space", Presence::DefaultedInObject},
      {"active_item", Presence::DefaultedInObject},
      {"splits", Presence::DefaultedInObject},
  }};
  static constexpr RecordSpec spec{"StoredSession", fields, UnknownKeys::Refuse};

  static Result<void> read_field(TextReader& in, std::size_t i, corvane_store::legacy::StoredSession& r) {
    return corvane_store::legacy::read_stored_session_field(in, i, r);
  }
};

template <>
struct corvane_json::Codec<corvane_store::legacy::V1Session> {
  static constexpr CodecKind kind = CodecKind::Record;
  static constexpr std::array<Field, 2> fields = {{{"tabs"}, {"active"}}};
  static constexpr RecordSpec spec{"V1Session", fields, UnknownKeys::Refuse};

  static Result<void> read_field(TextReader& in, std::size_t i, corvane_store::legacy::V1Session& r) {
    return corvane_store::legacy::read_v1_session_field(in, i, r);
  }
};
