#include "corvane_store/legacy/session.hpp"

#include "corvane_store/bounded_json/bounded_vec.hpp"
#include "corvane_store/bounded_json/check_bounds.hpp"
#include "corvane_store/bounded_json/decode.hpp"

namespace corvane_store::legacy {

namespace cj = corvane_json;
namespace core_session = corvane_core::session;

namespace {

constexpr std::size_t kLegacyNameBytes = 1024;
constexpr std::size_t kLegacyKindBytes = 7;
constexpr std::size_t kLegacySectionBytes = 6;
constexpr std::size_t kLegacyUrlBytes = 8192;
constexpr std::size_t kLegacyTitleBytes = 2048;

bool legacy_within(const std::optional<std::string>& text, std::size_t limit) {
  return !text || text->size() <= limit;
}

template <class T>
corvane_base::Result<T, std::string> legacy_decode(std::string_view text) {
  if (auto scanned = bounded_json::check_bounds(text, bounded_json::kStoredStringLimit); !scanned)
    return std::unexpected(std::string(to_string(scanned.error())));
  auto form = bounded_json::decode_unnested_as<T>(text);
  if (!form) return std::unexpected(form.error().message());
  return std::move(*form);
}

std::optional<core_session::SessionState> legacy_first_form(const V1Session& v1) {
  if (v1.tabs.size() > kMaxLegacyTabs) return std::nullopt;
  if (v1.tabs.empty() ? v1.active != 0 : v1.active >= v1.tabs.size()) return std::nullopt;
  core_session::SessionState state;
  const auto profile = corvane_core::ids::ProfileId::generate();
  const auto space = corvane_core::ids::SpaceId::generate();
  state.profiles.push_back({profile, "Personal", corvane_core::profiles::ProfileKind::Default});
  state.spaces.push_back({space, profile, "Space", {}});
  state.items.reserve(v1.tabs.size());
  for (const V1Tab& tab : v1.tabs) {
    auto& item = state.items.emplace_back();
    item.id = corvane_core::ids::ItemId::generate();
    item.placement = corvane_core::item::in_space(space, corvane_core::item::SpaceSection::Today);
    item.kind.value.emplace<core_session::PersistedKind::Tab>(tab.url, tab.title, 1.0, std::nullopt);
  }
  state.active_space = space;
  if (!state.items.empty()) state.active_item = state.items[v1.active].id;
  // The built session is taken only in the form a restore would write again: a tab the core would drop or
  // change (an address it does not keep, a title it would clean) means the old session cannot be carried
  // over faithfully.
  if (core_session::canonicalize(state) != state) return std::nullopt;
  return state;
}

bool legacy_second_form_usable(const StoredSession& stored) {
  return stored.v == 2 && stored.profiles.size() <= kMaxLegacyProfiles &&
         stored.spaces.size() <= kMaxLegacySpaces && stored.items.size() <= kMaxLegacyItems &&
         legacy_within(stored.active_space, kMaxLegacyIdBytes) &&
         legacy_within(stored.active_item, kMaxLegacyIdBytes);
}

}  // namespace

bool stored_profile_fits(const StoredProfile& profile) {
  return profile.id.size() <= kMaxLegacyIdBytes && profile.name.size() <= kLegacyNameBytes &&
         profile.kind.size() <= kLegacyKindBytes;
}

bool stored_space_fits(const StoredSpace& space) {
  return space.id.size() <= kMaxLegacyIdBytes && space.profile.size() <= kMaxLegacyIdBytes &&
         space.name.size() <= kLegacyNameBytes;
}

bool stored_item_fits(const StoredItem& item) {
  return item.id.size() <= kMaxLegacyIdBytes && legacy_within(item.parent, kMaxLegacyIdBytes) &&
         legacy_within(item.profile, kMaxLegacyIdBytes) && legacy_within(item.space, kMaxLegacyIdBytes) &&
         legacy_within(item.section, kLegacySectionBytes) && legacy_within(item.folder, kLegacyNameBytes) &&
         legacy_within(item.url, kLegacyUrlBytes) && legacy_within(item.title, kLegacyTitleBytes);
}

bool v1_tab_fits(const V1Tab& tab) {
  return tab.url.size() <= kLegacyUrlBytes && tab.title.size() <= kLegacyTitleBytes;
}

cj::Result<void> read_stored_session_field(cj::TextReader& in, std::size_t field, StoredSession& out) {
  switch (field) {
    case 0:
      return cj::read(in, out.v);
    case 1:
      out.profiles = TRY(
          bounded_json::deserialize_bounded_vec<StoredProfile>(in, kMaxLegacyProfiles, stored_profile_fits));
      return {};
    case 2:
      out.spaces =
          TRY(bounded_json::deserialize_bounded_vec<StoredSpace>(in, kMaxLegacySpaces, stored_space_fits));
      return {};
    case 3:
      out.items =
          TRY(bounded_json::deserialize_bounded_vec<StoredItem>(in, kMaxLegacyItems, stored_item_fits));
      return {};
    case 4:
      return cj::read(in, out.active_space);
    case 5:
      return cj::read(in, out.active_item);
    default:
      if (in.peek_ws() == 'n') {
        in.eat();
        out.splits.reset();
        return in.literal("ull");
      }
      out.splits = TRY(pane::read_stored_pane_tree(in));
      return {};
  }
}

cj::Result<void> read_v1_session_field(cj::TextReader& in, std::size_t field, V1Session& out) {
  if (field == 0) {
    out.tabs = TRY(bounded_json::deserialize_bounded_vec<V1Tab>(in, kMaxLegacyTabs, v1_tab_fits));
    return {};
  }
  return cj::read(in, out.active);
}

corvane_base::Result<StoredSession, std::string> decode_stored_session(std::string_view text) {
  return legacy_decode<StoredSession>(text);
}

corvane_base::Result<V1Session, std::string> decode_v1_session(std::string_view text) {
  return legacy_decode<V1Session>(text);
}

std::optional<LegacySession> read_legacy_session(std::optional<std::string_view> text) {
  if (!text || text->size() > kMaxLegacyTextBytes) return std::nullopt;
  if (!bounded_json::check_bounds(*text, bounded_json::kStoredStringLimit)) return std::nullopt;
  if (auto stored = decode_stored_session(*text)) {
    if (!legacy_second_form_usable(*stored)) return std::nullopt;
    return LegacySession(std::move(*stored));
  }
  auto v1 = decode_v1_session(*text);
  if (!v1) return std::nullopt;
  auto state = legacy_first_form(*v1);
  if (!state) return std::nullopt;
  return LegacySession(std::move(*state));
}

std::optional<LegacySession> load_legacy_session(corvane_sqlite::Database& legacy) {
  auto select = legacy.prepare(
      "SELECT CASE WHEN length(CAST(data AS BLOB)) <= 16777216 THEN data END FROM session WHERE id = 1");
  if (!select) return std::nullopt;
  auto row = select->step();
  if (!row || !*row || select->column_is_null(0)) return std::nullopt;
  return read_legacy_session(select->column_text(0));
}

}  // namespace corvane_store::legacy
