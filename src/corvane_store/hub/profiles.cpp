#include "corvane_store/hub/profiles.hpp"

#include <string>

namespace corvane_store::hub::profiles {

namespace {

using corvane_core::ids::ProfileId;

StoreError profiles_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

std::string_view profiles_kind_text(corvane_core::profiles::ProfileKind kind) {
  return kind == corvane_core::profiles::ProfileKind::Default ? "default" : "named";
}

}  // namespace

corvane_base::Result<Registry, StoreError> load_registry(corvane_sqlite::Database& meta) {
  std::int64_t counted = 0;
  {
    auto count = TRY(meta.cached("SELECT count(*) FROM profiles"));
    TRY(count->step());
    counted = count->column_int(0);
  }
  if (counted > kMaxRegisteredProfiles) {
    return std::unexpected(profiles_error("profile registry exceeds persistence limit"));
  }
  auto rows = TRY(meta.cached(
      "SELECT CASE WHEN length(CAST(id AS BLOB)) <= ?1 THEN id END FROM profiles ORDER BY position, id"));
  TRY(rows->bind_int(1, kProfileIdBytes));
  Registry registry;
  std::int64_t read = 0;
  while (TRY(rows->step())) {
    ++read;
    if (rows->column_is_null(0)) return std::unexpected(profiles_error("profile registry id exceeds limit"));
    auto id = ProfileId::parse_canonical(rows->column_text(0));
    if (!id) return std::unexpected(profiles_error("profile registry contains an invalid id"));
    if (!registry.insert(*id).second) {
      return std::unexpected(profiles_error("profile registry contains duplicate ids"));
    }
  }
  if (read != counted) return std::unexpected(profiles_error("profile registry changed while loading"));
  return registry;
}

corvane_base::Result<void, StoreError> check_new_profiles(const Registry& session_profiles,
                                                          const Registry& registry,
                                                          std::span<const ProfileId> pending_deletions,
                                                          const StorageRemains* storage_remains) {
  for (const ProfileId& pending : pending_deletions) {
    if (session_profiles.contains(pending)) {
      return std::unexpected(profiles_error("active profile collides with pending deletion authorization"));
    }
  }
  if (storage_remains == nullptr || !*storage_remains) return {};
  for (const ProfileId& profile : session_profiles) {
    if (registry.contains(profile)) continue;
    if ((*storage_remains)(profile)) {
      return std::unexpected(profiles_error("new profile id collides with unclaimed on-disk data"));
    }
  }
  return {};
}

std::optional<ProfileId> last_profile_of(const corvane_core::session::SessionState& session) {
  if (session.active_space) {
    for (const auto& space : session.spaces) {
      if (space.id == *session.active_space) return space.profile;
    }
  }
  if (session.profiles.empty()) return std::nullopt;
  return session.profiles.front().id;
}

corvane_base::Result<void, StoreError> write_registry(corvane_sqlite::Database& meta,
                                                      const corvane_core::session::SessionState& session,
                                                      const Registry& registry) {
  Registry kept;
  std::int64_t position = 0;
  for (const auto& profile : session.profiles) {
    if (profile.kind == corvane_core::profiles::ProfileKind::Incognito) {
      return std::unexpected(profiles_error("incognito profile reached persistent transaction"));
    }
    auto upsert =
        TRY(meta.cached("INSERT INTO profiles (id, name, kind, position) VALUES (?1, ?2, ?3, ?4) "
                        "ON CONFLICT (id) DO UPDATE SET name = excluded.name, kind = excluded.kind, "
                        "position = excluded.position"));
    TRY(upsert->bind_text(1, profile.id.to_string()));
    TRY(upsert->bind_text(2, profile.name));
    TRY(upsert->bind_text(3, profiles_kind_text(profile.kind)));
    TRY(upsert->bind_int(4, position++));
    TRY(upsert->run());
    kept.insert(profile.id);
  }
  for (const ProfileId& registered : registry) {
    if (kept.contains(registered)) continue;
    auto removal = TRY(meta.cached("DELETE FROM profiles WHERE id = ?1"));
    TRY(removal->bind_text(1, registered.to_string()));
    TRY(removal->run());
    if (meta.changes() != 1) {
      return std::unexpected(profiles_error("profile registry changed during authoritative session commit"));
    }
  }
  auto state =
      TRY(meta.cached("INSERT INTO state (id, last_profile) VALUES (1, ?1) "
                      "ON CONFLICT (id) DO UPDATE SET last_profile = excluded.last_profile"));
  if (auto last = last_profile_of(session)) {
    TRY(state->bind_text(1, last->to_string()));
  } else {
    TRY(state->bind_null(1));
  }
  TRY(state->run());
  return {};
}

}  // namespace corvane_store::hub::profiles
