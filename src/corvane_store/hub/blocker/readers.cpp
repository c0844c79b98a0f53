#include "corvane_store/hub/blocker/readers.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/blocker/site_preferences.records.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::blocker {

namespace {

namespace sites = corvane_core::blocker::sites;

// The payload is taken only within its budget, so that an oversized row is never copied out of SQLite.
constexpr std::string_view kSitePreferencesQuery =
    "SELECT revision, CASE WHEN length(CAST(payload AS BLOB)) BETWEEN 1 AND 2097152 THEN payload END "
    "FROM profile_blocker_sites WHERE profile_id=?1";

sites::SitePreferencesWire blocker_wire_to_core(SitePreferencesWire&& stored) {
  sites::SitePreferencesWire wire{
      .version = stored.version,
      .revision = stored.revision,
      .next_hide_id = stored.next_hide_id,
      .paused = {},
      .hides = {},
  };
  wire.paused.reserve(stored.paused.size());
  for (auto& paused : stored.paused) wire.paused.push_back(std::move(paused.site));
  sites::sort_paused(wire.paused);
  wire.hides.reserve(stored.hides.size());
  for (auto& hide : stored.hides) {
    wire.hides.push_back(sites::PersonalHide{
        .id = hide.id,
        .site = std::move(hide.site.site),
        .selector = std::move(hide.selector),
        .label = std::move(hide.label),
        .enabled = hide.enabled,
    });
  }
  return wire;
}

}  // namespace

corvane_base::Result<corvane_core::blocker::statistics::BlockerStatistics, corvane_json::Error>
decode_blocker_statistics(std::string_view text) {
  return corvane_json::from_text<corvane_core::blocker::statistics::BlockerStatistics>(text);
}

corvane_base::Result<sites::BlockerSitePreferences, corvane_json::Error> decode_blocker_site_preferences(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<SitePreferencesWire>(text));
  auto preferences = sites::BlockerSitePreferences::try_from(blocker_wire_to_core(std::move(stored)));
  if (!preferences)
    return std::unexpected(corvane_json::Error(std::string(refusal_name(preferences.error()))));
  return std::move(*preferences);
}

corvane_base::Result<std::optional<corvane_core::blocker::statistics::BlockerStatistics>, StoreError>
read_blocker_statistics(corvane_sqlite::Database& profile_db) {
  auto text =
      TRY(stored_rows::read_single_text(profile_db, "SELECT payload FROM blocker_statistics WHERE id=1"));
  if (!text) return std::optional<corvane_core::blocker::statistics::BlockerStatistics>{};
  auto statistics = decode_blocker_statistics(*text);
  if (!statistics) return stored_rows::refusal(kInvalidBlockerStatistics);
  return std::optional{std::move(*statistics)};
}

corvane_base::Result<std::optional<sites::BlockerSitePreferences>, StoreError> read_blocker_site_preferences(
    corvane_sqlite::Database& meta_db, corvane_core::ids::ProfileId profile) {
  auto statement = TRY(meta_db.cached(kSitePreferencesQuery));
  TRY(statement->bind_text(1, profile.to_string()));
  const bool row = TRY(statement->step());
  if (!row) return std::optional<sites::BlockerSitePreferences>{};
  if (statement->column_is_null(1)) return stored_rows::refusal(kSitePreferencesOverBudget);
  const std::int64_t revision = statement->column_int(0);
  auto preferences = decode_blocker_site_preferences(statement->column_text(1));
  if (!preferences) return stored_rows::refusal(kInvalidSitePreferences);
  if (revision < 0) return stored_rows::refusal(kInvalidSiteRevision);
  if (static_cast<std::uint64_t>(revision) != preferences->revision()) {
    return stored_rows::refusal(kUnboundSiteRevision);
  }
  return std::optional{std::move(*preferences)};
}

}  // namespace corvane_store::hub::blocker
