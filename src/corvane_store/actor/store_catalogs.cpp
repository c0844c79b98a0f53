// The user-script and page-permission catalog operations: the admission on the caller's thread (the held
// lifecycle gate, and for mutations the catalog's gate), and on the store thread the profile checks before
// the hub's catalog code runs on the profile's connection.

#include <optional>
#include <utility>

#include "corvane_store/actor/catalog_gates.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/page_permissions/catalog.hpp"
#include "corvane_store/hub/userscripts/catalog.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::ids::ProfileId;
namespace page = corvane_core::permissions::page;
namespace scripts = corvane_core::userscripts;

constexpr std::string_view kCatalogRecoveryMessage = "session recovery mode is read-only";

bool catalog_degraded(const hub::Hub& hub, const ProfileId& profile) {
  return hub.degraded_profiles().contains(profile);
}

scripts::UserscriptCatalogLoad catalog_load_userscripts(hub::Hub& hub, const ProfileId& profile) {
  if (!hub.registered_for_request(profile)) {
    return std::unexpected(scripts::UserscriptLoadFailure::UnknownProfile);
  }
  if (catalog_degraded(hub, profile)) return std::unexpected(scripts::UserscriptLoadFailure::Unavailable);
  auto database = hub.connection_for(profile);
  if (!database) {
    hub::userscripts::log_load_failure(profile, database.error());
    return std::unexpected(scripts::UserscriptLoadFailure::Failed);
  }
  return hub::userscripts::serve_load(**database, profile);
}

scripts::UserscriptMutationOutcome catalog_mutate_userscripts(
    hub::Hub& hub, const ProfileId& profile, std::uint64_t expected_revision,
    const scripts::UserscriptCatalogMutation& mutation) {
  using Code = scripts::UserscriptMutationCode;
  if (hub.in_recovery()) {
    hub::userscripts::log_mutation_failure(profile,
                                           StoreError::message(std::string(kCatalogRecoveryMessage)));
    return scripts::UserscriptMutationOutcome{Code::Failed, 0, std::nullopt};
  }
  if (!hub.registered_for_request(profile))
    return scripts::UserscriptMutationOutcome{Code::UnknownProfile, 0, {}};
  if (catalog_degraded(hub, profile)) return scripts::UserscriptMutationOutcome{Code::Unavailable, 0, {}};
  auto database = hub.connection_for(profile);
  if (!database) {
    hub::userscripts::log_mutation_failure(profile, database.error());
    return scripts::UserscriptMutationOutcome{Code::Failed, 0, std::nullopt};
  }
  return hub::userscripts::mutate_catalog(**database, profile, expected_revision, mutation);
}

page::PagePermissionCatalogLoad catalog_load_permissions(hub::Hub& hub, const ProfileId& profile) {
  if (!hub.registered_for_request(profile)) {
    return std::unexpected(page::PagePermissionLoadFailure::UnknownProfile);
  }
  if (catalog_degraded(hub, profile)) return std::unexpected(page::PagePermissionLoadFailure::Unavailable);
  auto database = hub.connection_for(profile);
  if (!database) {
    hub::page_permissions::log_load_failure(profile, database.error());
    return std::unexpected(page::PagePermissionLoadFailure::Failed);
  }
  return hub::page_permissions::serve_load(**database, profile);
}

page::PagePermissionMutationOutcome catalog_mutate_permissions(hub::Hub& hub, const ProfileId& profile,
                                                               std::uint64_t expected_revision,
                                                               const page::PagePermissionPatch& patch) {
  using Code = page::PagePermissionMutationCode;
  if (hub.in_recovery()) {
    hub::page_permissions::log_mutation_failure(profile,
                                                StoreError::message(std::string(kCatalogRecoveryMessage)));
    return page::PagePermissionMutationOutcome{Code::Failed, 0, {}};
  }
  if (!hub.registered_for_request(profile))
    return page::PagePermissionMutationOutcome{Code::UnknownProfile, 0, {}};
  if (catalog_degraded(hub, profile)) return page::PagePermissionMutationOutcome{Code::Unavailable, 0, {}};
  auto database = hub.connection_for(profile);
  if (!database) {
    hub::page_permissions::log_mutation_failure(profile, database.error());
    return page::PagePermissionMutationOutcome{Code::Failed, 0, {}};
  }
  return hub::page_permissions::mutate_catalog(**database, profile, expected_revision, patch);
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

}  // namespace corvane_store::actor
