#include "corvane_store/hub/resources/call.hpp"

#include <variant>

#include "corvane_core/resources/calls.hpp"
#include "corvane_store/hub/resources/mutate.hpp"
#include "corvane_store/hub/resources/reads.hpp"

namespace corvane_store::hub::resources {

using corvane_core::resources::ResourceCall;
using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceResponse;

corvane_core::resources::ResourceResponse carry_out(corvane_sqlite::Database& db, const ResourceCall& call,
                                                    std::int64_t now) {
  if (!corvane_core::resources::validate(call))
    return ResourceResponse{ResourceResponse::Error{ResourceError::Invalid}};
  ResourceAnswer answer = std::visit(
      [&](const auto& kind) -> ResourceAnswer {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ResourceCall::Acknowledge>)
          return acknowledge(db, kind.request_id);
        if constexpr (std::is_same_v<Kind, ResourceCall::List>) return list_resources(db, kind.query);
        if constexpr (std::is_same_v<Kind, ResourceCall::ListTasks>) return list_tasks(db, kind.query);
        if constexpr (std::is_same_v<Kind, ResourceCall::TaskOverview>) return task_overview(db, kind.today);
        if constexpr (std::is_same_v<Kind, ResourceCall::Get>) return get_resource(db, kind.id);
        if constexpr (std::is_same_v<Kind, ResourceCall::Mutate>) return apply_command(db, kind.command, now);
      },
      call.value);
  if (!answer) return ResourceResponse{ResourceResponse::Error{answer.error()}};
  return std::move(*answer);
}

}  // namespace corvane_store::hub::resources
