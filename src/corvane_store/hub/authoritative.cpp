#include "corvane_store/hub/authoritative.hpp"

#include <set>
#include <string>
#include <utility>

#include "corvane_store/hub/hub.hpp"
#include "corvane_store/hub/session.hpp"
#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::hub {

namespace {

constexpr std::int64_t kAuthoritativeIdBytes = 26;

StoreError authoritative_error(std::string_view text) {
  return StoreError::message(std::string(text));
}

}  // namespace

corvane_base::Result<std::vector<BlockerSetting>, StoreError> read_blocker_settings(
    corvane_sqlite::Database& meta) {
  std::int64_t counted = 0;
  {
    auto count = TRY(meta.prepare("SELECT count(*) FROM profile_blocker_settings"));
    TRY(count.step());
    counted = count.column_int(0);
  }
  if (counted > kMaxBlockerSettingRows) {
    return std::unexpected(authoritative_error("profile blocker settings exceed persistence limit"));
  }
  auto rows = TRY(
      meta.prepare("SELECT CASE WHEN length(CAST(profile_id AS BLOB)) <= ?1 THEN profile_id ELSE NULL END, "
                   "revision, enabled FROM profile_blocker_settings ORDER BY profile_id"));
  TRY(rows.bind_int(1, kAuthoritativeIdBytes));
  std::vector<BlockerSetting> settings;
  std::set<corvane_core::ids::ProfileId> seen;
  while (TRY(rows.step())) {
    if (rows.column_is_null(0)) {
      return std::unexpected(authoritative_error("profile blocker id exceeds limit"));
    }
    auto profile = corvane_core::ids::ProfileId::parse_canonical(rows.column_text(0));
    if (!profile) {
      return std::unexpected(authoritative_error("profile blocker settings contain an invalid id"));
    }
    if (!seen.insert(*profile).second) {
      return std::unexpected(authoritative_error("profile blocker settings contain duplicate ids"));
    }
    const std::int64_t revision = rows.column_int(1);
    if (revision <= 0) {
      return std::unexpected(authoritative_error("profile blocker settings contain an invalid revision"));
    }
    const std::int64_t enabled = rows.column_int(2);
    if (enabled != 0 && enabled != 1) {
      return std::unexpected(
          authoritative_error("profile blocker settings contain an invalid enabled state"));
    }
    settings.push_back(BlockerSetting{*profile, revision, enabled == 1});
  }
  if (static_cast<std::int64_t>(settings.size()) != counted) {
    return std::unexpected(authoritative_error("profile blocker settings changed while loading"));
  }
  return settings;
}

bool blocker_settings_match(const std::vector<BlockerSetting>& settings, const profiles::Registry& registry) {
  profiles::Registry configured;
  for (const auto& setting : settings) configured.insert(setting.profile);
  return configured == registry;
}

corvane_base::Result<std::optional<AuthoritativeState>, StoreError> load_authoritative(
    corvane_sqlite::Database& meta, session_store::SessionFields& fields) {
  auto session = TRY(session_store::read_authoritative(meta, fields));
  auto settings = TRY(read_blocker_settings(meta));
  if (!session) {
    if (!settings.empty())
      return std::unexpected(authoritative_error("blocker settings exist without an authoritative session"));
    return std::nullopt;
  }
  if (!blocker_settings_match(settings, fields.registry)) {
    constexpr std::string_view kMismatch =
        "profile blocker settings do not exactly match the profile registry";
    TRY(session_store::enter_recovery(meta, fields, kMismatch, std::nullopt, std::nullopt));
    return std::unexpected(authoritative_error(kMismatch));
  }
  return AuthoritativeState{std::move(*session), std::move(settings)};
}

corvane_base::Result<std::optional<AuthoritativeState>, StoreError> Hub::load_authoritative() {
  // The one reader of the stored session: a snapshot that cannot be used enters recovery, one not in its
  // exact form is marked for repair, and a folder still in the earlier layout is assembled from its tables.
  auto fields = session_store::fields_of(*this);
  auto loaded = hub::load_authoritative(meta_, fields);
  session_store::store_fields(*this, fields);
  return loaded;
}

}  // namespace corvane_store::hub
