#include "corvane_store/hub/blocker/profile_tables.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/blocker/readers.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::blocker {

namespace {

namespace sites = corvane_core::blocker::sites;
using corvane_core::blocker::statistics::BlockerStatistics;
using corvane_core::ids::ProfileId;
using stored_rows::refusal;

constexpr std::string_view kBlockerLogTarget = "store";

void blocker_log(std::string_view message, const ProfileId& profile, const StoreError& error) {
  corvane_base::log::warn(kBlockerLogTarget, message,
                          {{"profile", profile.to_string()}, {"error", to_string(error)}});
}

// The switch's compare-and-swap inside its transaction; the commit is the caller's.
corvane_base::Result<profile_settings::ConfigUpdate, StoreError> blocker_swap_config(
    Hub& hub, const ProfileId& profile, std::int64_t expected_revision, bool enabled) {
  auto settings = TRY(load_settings(hub.meta(), hub.registry()));
  const auto found = std::ranges::find(settings, profile, &profile_settings::BlockerConfig::profile);
  if (found == settings.end()) return profile_settings::UnknownProfile{};
  if (found->revision != expected_revision) {
    return profile_settings::ConfigConflict{found->revision, found->enabled};
  }
  if (found->revision == std::numeric_limits<std::int64_t>::max()) {
    return refusal("profile blocker revision cannot advance");
  }
  auto update =
      TRY(hub.meta().cached("UPDATE profile_blocker_settings SET revision = ?3, enabled = ?4 WHERE "
                            "profile_id = ?1 AND revision = ?2"));
  TRY(update->bind_text(1, profile.to_string()));
  TRY(update->bind_int(2, expected_revision));
  TRY(update->bind_int(3, expected_revision + 1));
  TRY(update->bind_int(4, enabled ? 1 : 0));
  TRY(update->run());
  if (hub.meta().changes() != 1) return refusal("profile blocker setting changed during compare-and-swap");
  return profile_settings::ConfigUpdated{
      profile_settings::BlockerConfig{profile, expected_revision + 1, enabled}};
}

}  // namespace

corvane_base::Result<std::vector<profile_settings::BlockerConfig>, StoreError> load_settings(
    corvane_sqlite::Database& meta, const std::vector<ProfileId>& registry) {
  auto settings = TRY(read_blocker_settings(meta));
  if (!blocker_settings_match(settings, profiles::Registry(registry.begin(), registry.end()))) {
    return refusal("profile blocker settings do not exactly match the profile registry");
  }
  return settings;
}

corvane_base::Result<sites::BlockerSitePreferences, StoreError> load_sites(corvane_sqlite::Database& meta,
                                                                           const ProfileId& profile) {
  auto stored = TRY(read_blocker_site_preferences(meta, profile));
  if (!stored) return refusal(kNoSitesRow);
  return std::move(*stored);
}

corvane_base::Result<void, StoreError> commit_blocker_rows(corvane_sqlite::Database& meta,
                                                           const std::vector<ProfileId>& registry) {
  TRY(meta.exec("DELETE FROM profile_blocker_settings WHERE profile_id NOT IN (SELECT id FROM profiles)"));
  const std::string defaults = corvane_json::to_json(sites::BlockerSitePreferences());
  if (defaults.empty()) return refusal("cannot encode default blocker site preferences");
  {
    // Before the switches: the profiles without one are exactly those new to the blocker.
    auto insert = TRY(meta.cached(
        "INSERT INTO profile_blocker_sites(profile_id, revision, payload) SELECT id, 1, ?1 FROM profiles "
        "WHERE id NOT IN (SELECT profile_id FROM profile_blocker_settings)"));
    TRY(insert->bind_text(1, defaults));
    TRY(insert->run());
  }
  TRY(
      meta.exec("INSERT OR IGNORE INTO profile_blocker_settings(profile_id, revision, enabled) SELECT id, 1, "
                "1 FROM profiles"));
  TRY(load_settings(meta, registry));
  return {};
}

profile_settings::ConfigUpdate update_config(Hub& hub, const ProfileId& profile,
                                             std::int64_t expected_revision, bool enabled) {
  if (hub.in_recovery()) {
    blocker_log("profile blocker preference update failed", profile,
                StoreError::message(std::string(kRecoveryReadOnly)));
    return profile_settings::Failed{};
  }
  auto transaction = corvane_sqlite::Transaction::begin(hub.meta());
  if (!transaction) {
    blocker_log("profile blocker preference update failed", profile, transaction.error());
    return profile_settings::Failed{};
  }
  auto swapped = blocker_swap_config(hub, profile, expected_revision, enabled);
  if (!swapped) {
    blocker_log("profile blocker preference update failed", profile, swapped.error());
    return profile_settings::Failed{};
  }
  if (!std::holds_alternative<profile_settings::ConfigUpdated>(*swapped)) return *swapped;
  if (auto committed = transaction->commit(); !committed) {
    blocker_log("profile blocker preference commit outcome is unknown", profile, committed.error());
    return profile_settings::OutcomeUnknown{};
  }
  return *swapped;
}

profile_settings::ConfigLoad load_config(Hub& hub, const ProfileId& profile) {
  if (hub.in_recovery()) {
    blocker_log("profile blocker preference reconciliation failed", profile,
                StoreError::message(std::string(kRecoveryReadOnly)));
    return profile_settings::Failed{};
  }
  auto settings = load_settings(hub.meta(), hub.registry());
  if (!settings) {
    blocker_log("profile blocker preference reconciliation failed", profile, settings.error());
    return profile_settings::Failed{};
  }
  const auto found = std::ranges::find(*settings, profile, &profile_settings::BlockerConfig::profile);
  if (found == settings->end()) return profile_settings::ConfigNotFound{};
  return *found;
}

profile_settings::SitesLoad load_profile_sites(Hub& hub, const ProfileId& profile) {
  if (hub.in_recovery()) return {profile_settings::SitesLoad::Kind::Unavailable, nullptr};
  if (!hub.registered_for_request(profile))
    return {profile_settings::SitesLoad::Kind::UnknownProfile, nullptr};
  auto loaded = load_sites(hub.meta(), profile);
  if (!loaded) return {profile_settings::SitesLoad::Kind::Unavailable, nullptr};
  return {profile_settings::SitesLoad::Kind::Loaded,
          std::make_shared<const sites::BlockerSitePreferences>(std::move(*loaded))};
}

profile_settings::SitesUpdate update_sites(Hub& hub, const ProfileId& profile,
                                           std::uint64_t expected_revision,
                                           profile_settings::SharedSitePreferences preferences) {
  using Update = profile_settings::SitesUpdate;
  if (hub.in_recovery() || !preferences) return {Update::Kind::Failed, nullptr};
  if (!hub.registered_for_request(profile)) return {Update::Kind::UnknownProfile, nullptr};
  auto& meta = hub.meta();
  auto transaction = corvane_sqlite::Transaction::begin(meta);
  if (!transaction) return {Update::Kind::Failed, nullptr};
  auto stored = load_sites(meta, profile);
  if (!stored) return {Update::Kind::Failed, nullptr};
  if (stored->revision() != expected_revision) {
    return {Update::Kind::Conflict,
            std::make_shared<const sites::BlockerSitePreferences>(std::move(*stored))};
  }
  if (preferences->revision() == expected_revision && *preferences == *stored) {
    return {Update::Kind::Applied, std::move(preferences)};  // a repeat of what is stored
  }
  if (expected_revision == std::numeric_limits<std::uint64_t>::max() ||
      preferences->revision() != expected_revision + 1) {
    return {Update::Kind::Failed, nullptr};
  }
  const std::string payload = corvane_json::to_json(*preferences);
  if (payload.empty() || payload.size() > kMaxSitePreferencesBytes) return {Update::Kind::Failed, nullptr};
  auto swapped = [&]() -> corvane_base::Result<void, StoreError> {
    auto update = TRY(meta.cached(
        "UPDATE profile_blocker_sites SET revision=?3,payload=?4 WHERE profile_id=?1 AND revision=?2"));
    TRY(update->bind_text(1, profile.to_string()));
    TRY(update->bind_int(2, static_cast<std::int64_t>(expected_revision)));
    TRY(update->bind_int(3, static_cast<std::int64_t>(preferences->revision())));
    TRY(update->bind_text(4, payload));
    TRY(update->run());
    if (meta.changes() != 1) return refusal("blocker site preference CAS changed unexpectedly");
    return {};
  }();
  if (!swapped) return {Update::Kind::Failed, nullptr};
  if (!transaction->commit()) return {Update::Kind::OutcomeUnknown, nullptr};
  return {Update::Kind::Applied, std::move(preferences)};
}

corvane_base::Result<BlockerStatistics, StoreError> load_statistics(Hub& hub, const ProfileId& profile) {
  if (hub.in_recovery() || !hub.registered_for_request(profile))
    return refusal(kStatisticsProfileUnavailable);
  auto database = hub.connection_for(profile);
  if (!database) return refusal(kStatisticsProfileUnavailable);
  auto stored = TRY(read_blocker_statistics(**database));
  return stored.value_or(BlockerStatistics{});
}

corvane_base::Result<void, StoreError> save_statistics(Hub& hub, const ProfileId& profile,
                                                       const BlockerStatistics& statistics) {
  if (hub.in_recovery() || !hub.registered_for_request(profile))
    return refusal(kStatisticsProfileUnavailable);
  auto database = hub.connection_for(profile);
  if (!database) return refusal(kStatisticsProfileUnavailable);
  const std::string payload = corvane_json::to_json(statistics);
  if (payload.empty()) return refusal(kInvalidBlockerStatistics);
  auto upsert = TRY((*database)->cached(
      "INSERT INTO blocker_statistics(id,payload) VALUES(1,?1) ON CONFLICT(id) DO UPDATE SET "
      "payload=excluded.payload"));
  TRY(upsert->bind_text(1, payload));
  TRY(upsert->run());
  return {};
}

}  // namespace corvane_store::hub::blocker
