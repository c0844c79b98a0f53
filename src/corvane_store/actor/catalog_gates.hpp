#pragma once
// Admission of the catalog mutations and the profile checks of the catalog and download requests.
//
// The store owns one gate per catalog: user-script mutations may hold 4 requests and 8 MiB of new source in
// flight, page-permission mutations 16 requests. A permit is taken on the caller's thread before the post and
// travels inside the request; it is given back only after the reply was answered (or when the request is
// dropped unanswered), so a caller that hears its answer and sends the next mutation at once may still meet
// a full gate, but never more requests in flight than the gate admits. A gate whose accounting breaks
// refuses for the rest of the run (in_flight.hpp).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvane_core/ids.hpp"
#include "corvane_core/userscripts/catalog.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/actor/in_flight.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::actor {

struct CatalogGates {
  std::shared_ptr<AdmissionGate> userscripts =
      AdmissionGate::create(kUserscriptMutationsInFlight, kUserscriptSourceBytesInFlight);
  // Page-permission patches carry no bytes worth counting, only their number.
  std::shared_ptr<AdmissionGate> page_permissions =
      AdmissionGate::create(kPagePermissionMutationsInFlight, 0);
};

// The source a mutation holds in flight: that of a create or of a replacement, none for the others.
inline std::uint64_t userscript_source_bytes(
    const corvane_core::userscripts::UserscriptCatalogMutation& mutation) {
  using Mutation = corvane_core::userscripts::UserscriptCatalogMutation;
  if (const auto* create = std::get_if<Mutation::Create>(&mutation.value)) return create->source.size();
  if (const auto* replace = std::get_if<Mutation::ReplaceSource>(&mutation.value))
    return replace->source.size();
  return 0;
}

// The store message of a refused degraded profile.
inline constexpr std::string_view kDegradedProfile =
    "profile ancillary storage is degraded and read-disabled";

// Whether the registry lists the profile.
inline bool profile_registered(const hub::Hub& hub, const corvane_core::ids::ProfileId& profile) {
  const auto& registry = hub.registry();
  return std::find(registry.begin(), registry.end(), profile) != registry.end();
}

// The profile's connection for a catalog or download request, with a degraded profile told apart from the
// other refusals (the recovery mode, a database that does not open).
struct ProfileConnection {
  corvane_sqlite::Database* database = nullptr;
  bool degraded = false;
  std::optional<StoreError> error;
};
inline ProfileConnection profile_connection(hub::Hub& hub, const corvane_core::ids::ProfileId& profile) {
  auto database = hub.connection_for(profile);
  if (database) return ProfileConnection{*database, false, std::nullopt};
  const std::string* own = database.error().own_message();
  const bool degraded = own != nullptr && *own == kDegradedProfile;
  return ProfileConnection{nullptr, degraded, std::move(database.error())};
}

}  // namespace corvane_store::actor
