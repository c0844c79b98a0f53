// The user-script and page-permission catalog operations and the download operations: the admission on the
// caller's thread (for the catalogs the held lifecycle gate, and for mutations the catalog's gate; for a
// download the check of a record before it is posted), and on the store thread the profile checks before the
// hub's code runs on the profile's connection. A download request may also run for a profile whose deletion
// is journalled when it cleans up after it.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "corvane_store/actor/catalog_gates.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/downloads.hpp"
#include "corvane_store/hub/page_permissions/catalog.hpp"
#include "corvane_store/hub/userscripts/catalog.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
namespace page = corvane_core::permissions::page;
namespace scripts = corvane_core::userscripts;

constexpr std::string_view kCatalogRecoveryMessage = "session recovery mode is read-only";

scripts::UserscriptCatalogLoad catalog_load_userscripts(hub::Hub& hub, const ProfileId& profile) {
  if (!profile_registered(hub, profile))
    return std::unexpected(scripts::UserscriptLoadFailure::UnknownProfile);
  auto connection = profile_connection(hub, profile);
  if (connection.degraded) return std::unexpected(scripts::UserscriptLoadFailure::Unavailable);
  if (connection.database == nullptr) {
    hub::userscripts::log_load_failure(profile, *connection.error);
    return std::unexpected(scripts::UserscriptLoadFailure::Failed);
  }
  return hub::userscripts::serve_load(*connection.database, profile);
}

scripts::UserscriptMutationOutcome catalog_mutate_userscripts(
    hub::Hub& hub, const ProfileId& profile, std::uint64_t expected_revision,
    const scripts::UserscriptCatalogMutation& mutation) {
  using Code = scripts::UserscriptMutationCode;
  if (hub.recovery_reason()) {
    hub::userscripts::log_mutation_failure(profile,
                                           StoreError::message(std::string(kCatalogRecoveryMessage)));
    return scripts::UserscriptMutationOutcome{Code::Failed, 0, std::nullopt};
  }
  if (!profile_registered(hub, profile))
    return scripts::UserscriptMutationOutcome{Code::UnknownProfile, 0, {}};
  auto connection = profile_connection(hub, profile);
  if (connection.degraded) return scripts::UserscriptMutationOutcome{Code::Unavailable, 0, std::nullopt};
  if (connection.database == nullptr) {
    hub::userscripts::log_mutation_failure(profile, *connection.error);
    return scripts::UserscriptMutationOutcome{Code::Failed, 0, std::nullopt};
  }
  return hub::userscripts::mutate_catalog(*connection.database, profile, expected_revision, mutation);
}

page::PagePermissionCatalogLoad catalog_load_permissions(hub::Hub& hub, const ProfileId& profile) {
  if (!profile_registered(hub, profile))
    return std::unexpected(page::PagePermissionLoadFailure::UnknownProfile);
  auto connection = profile_connection(hub, profile);
  if (connection.degraded) return std::unexpected(page::PagePermissionLoadFailure::Unavailable);
  if (connection.database == nullptr) {
    hub::page_permissions::log_load_failure(profile, *connection.error);
    return std::unexpected(page::PagePermissionLoadFailure::Failed);
  }
  return hub::page_permissions::serve_load(*connection.database, profile);
}

page::PagePermissionMutationOutcome catalog_mutate_permissions(hub::Hub& hub, const ProfileId& profile,
                                                               std::uint64_t expected_revision,
                                                               const page::PagePermissionPatch& patch) {
  using Code = page::PagePermissionMutationCode;
  if (hub.recovery_reason()) {
    hub::page_permissions::log_mutation_failure(profile,
                                                StoreError::message(std::string(kCatalogRecoveryMessage)));
    return page::PagePermissionMutationOutcome{Code::Failed, 0, {}};
  }
  if (!profile_registered(hub, profile))
    return page::PagePermissionMutationOutcome{Code::UnknownProfile, 0, {}};
  auto connection = profile_connection(hub, profile);
  if (connection.degraded) return page::PagePermissionMutationOutcome{Code::Unavailable, 0, {}};
  if (connection.database == nullptr) {
    hub::page_permissions::log_mutation_failure(profile, *connection.error);
    return page::PagePermissionMutationOutcome{Code::Failed, 0, {}};
  }
  return hub::page_permissions::mutate_catalog(*connection.database, profile, expected_revision, patch);
}

using corvane_core::downloads::DownloadError;
using corvane_core::downloads::DownloadReply;
using corvane_core::downloads::DownloadRequest;

// The journal holds one row per profile; the recovery list never takes more than the registry's limit of it.
constexpr std::int64_t kDownloadsJournalRows = 1024;

DownloadReply downloads_storage_failure() {
  return DownloadReply{DownloadReply::Failed{DownloadError::Storage}};
}

// The profiles whose deletion is journalled, read for the downloads' own admission.
corvane_base::Result<std::vector<ProfileId>, StoreError> downloads_journal_profiles(
    corvane_sqlite::Database& meta) {
  auto rows =
      TRY(meta.cached("SELECT CASE WHEN length(CAST(profile_id AS BLOB)) = 26 THEN profile_id END FROM "
                      "profile_deletion_journal "
                      "ORDER BY profile_id LIMIT ?1"));
  TRY(rows->bind_int(1, kDownloadsJournalRows + 1));
  std::vector<ProfileId> profiles;
  while (TRY(rows->step())) {
    if (profiles.size() >= static_cast<std::size_t>(kDownloadsJournalRows)) {
      return std::unexpected(StoreError::message("profile deletion journal exceeds limit"));
    }
    const auto id = rows->column_is_null(0) ? std::nullopt : ProfileId::parse_canonical(rows->column_text(0));
    if (!id) return std::unexpected(StoreError::message("profile deletion journal id is not canonical"));
    profiles.push_back(*id);
  }
  return profiles;
}

DownloadReply downloads_serve(hub::Hub& hub, const ProfileId& profile, const DownloadRequest& request) {
  if (hub.recovery_reason()) return downloads_storage_failure();
  if (!profile_registered(hub, profile)) {
    if (!hub::downloads::serves_deleted_profile(request)) return downloads_storage_failure();
    auto journal = downloads_journal_profiles(hub.meta());
    if (!journal || std::find(journal->begin(), journal->end(), profile) == journal->end()) {
      return downloads_storage_failure();
    }
  }
  auto connection = profile_connection(hub, profile);
  if (connection.database == nullptr) return downloads_storage_failure();
  return hub::downloads::serve_download_request(*connection.database, request);
}

DownloadReply downloads_recovery(hub::Hub& hub) {
  if (hub.recovery_reason()) return downloads_storage_failure();
  return hub::downloads::recovery_profiles(hub.registry(), downloads_journal_profiles(hub.meta()));
}

}  // namespace

bool SqliteStore::load_userscript_catalog(ProfileId profile,
                                          corvane_core::ports::Reply<scripts::UserscriptCatalogLoad> reply) {
  return post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(catalog_load_userscripts(hub, profile));
                   }},
                   Gate::Held);
}

bool SqliteStore::mutate_userscript_catalog(
    ProfileId profile, std::uint64_t expected_revision, scripts::UserscriptCatalogMutation mutation,
    corvane_core::ports::Reply<scripts::UserscriptMutationOutcome> reply) {
  if (!mutation.source_envelope_is_valid()) return false;
  auto permit = catalog_gates_.userscripts->try_admit(userscript_source_bytes(mutation));
  if (!permit) return false;
  // The permit goes back only after the answer, so the gate never admits more than it counts in flight.
  return post_task(
      HubTask{[profile, expected_revision, mutation = std::move(mutation), reply = std::move(reply),
               permit = std::move(permit)](hub::Hub& hub) mutable {
        std::move(reply).answer(catalog_mutate_userscripts(hub, profile, expected_revision, mutation));
        permit.reset();
      }},
      Gate::Held);
}

bool SqliteStore::load_page_permission_catalog(
    ProfileId profile, corvane_core::ports::Reply<page::PagePermissionCatalogLoad> reply) {
  return post_task(HubTask{[profile, reply = std::move(reply)](hub::Hub& hub) mutable {
                     std::move(reply).answer(catalog_load_permissions(hub, profile));
                   }},
                   Gate::Held);
}

bool SqliteStore::mutate_page_permission_catalog(
    ProfileId profile, std::uint64_t expected_revision, page::PagePermissionPatch patch,
    corvane_core::ports::Reply<page::PagePermissionMutationOutcome> reply) {
  auto permit = catalog_gates_.page_permissions->try_admit(0);
  if (!permit) return false;
  return post_task(
      HubTask{[profile, expected_revision, patch = std::move(patch), reply = std::move(reply),
               permit = std::move(permit)](hub::Hub& hub) mutable {
        std::move(reply).answer(catalog_mutate_permissions(hub, profile, expected_revision, patch));
        permit.reset();
      }},
      Gate::Held);
}

bool SqliteStore::download_recovery_profiles(corvane_core::ports::Reply<DownloadReply> reply) {
  return post_task(HubTask{[reply = std::move(reply)](hub::Hub& hub) mutable {
    std::move(reply).answer(downloads_recovery(hub));
  }});
}

bool SqliteStore::download_call(ProfileId profile, DownloadRequest request,
                                corvane_core::ports::Reply<DownloadReply> reply) {
  if (!corvane_core::downloads::may_post(request)) return false;
  return post_task(
      HubTask{[profile, request = std::move(request), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(downloads_serve(hub, profile, request));
      }});
}

}  // namespace corvane_store::actor
