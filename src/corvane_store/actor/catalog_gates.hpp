#pragma once
// Admission of the catalog mutations.
//
// The store owns one gate per catalog: user-script mutations may hold 4 requests and 8 MiB of new source in
// flight, page-permission mutations 16 requests. A permit is taken on the caller's thread before the post and
// travels inside the request; it is given back only after the reply was answered (or when the request is
// dropped unanswered), so a caller that hears its answer and sends the next mutation at once may still meet
// a full gate, but never more requests in flight than the gate admits. A gate whose accounting breaks
// refuses for the rest of the run (in_flight.hpp).

#include <cstdint>
#include <memory>
#include <variant>

#include "corvane_core/userscripts/catalog.hpp"
#include "corvane_store/actor/in_flight.hpp"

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

}  // namespace corvane_store::actor
