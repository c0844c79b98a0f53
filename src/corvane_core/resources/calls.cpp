#include "corvane_core/resources/calls.hpp"

#include <variant>

#include "corvane_base/text.hpp"
#include "corvane_core/resources/resource.hpp"
#include "corvane_core/resources/tasks.hpp"
#include "corvane_core/resources/text_rules.hpp"

namespace corvane_core::resources {
namespace {

bool call_page_valid(std::string_view search, std::uint16_t limit, const std::optional<std::string>& after,
                     std::size_t max_after_bytes) {
  return search.size() <= kMaxSearchBytes && limit >= 1 && limit <= kMaxPageLimit &&
         (!after || after->size() <= max_after_bytes);
}

bool call_names_revision(std::string_view id, std::string_view expected_revision) {
  return valid_id(id) && revision(expected_revision).has_value();
}

// What only the core mints never comes from a caller: media content, and objects with provenance.
bool call_content_from_caller(const ResourceDraft& draft) {
  if (std::holds_alternative<ResourceContent::Media>(draft.content.value)) return false;
  const auto* object = std::get_if<ResourceContent::Object>(&draft.content.value);
  return object == nullptr || !object->object.provenance.has_value();
}

bool call_intent_valid(const ResourceIntent& intent) {
  return std::visit(
      [](const auto& kind) -> bool {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ResourceIntent::CreateTaskList>) {
          return valid_title(kind.title, kMaxTaskListTitleBytes);
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::RenameTaskList>) {
          return call_names_revision(kind.id, kind.expected_revision) &&
                 valid_title(kind.title, kMaxTaskListTitleBytes);
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::Create>) {
          return validate(kind.draft) && call_content_from_caller(kind.draft);
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::PreserveArtifact>) {
          return !kind.title || (!corvane_base::text::trim_white_space(*kind.title).empty() &&
                                 kind.title->size() <= kMaxResourceTitleBytes);
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::Replace>) {
          return call_names_revision(kind.id, kind.expected_revision) && validate(kind.draft) &&
                 call_content_from_caller(kind.draft);
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::UpdateTask>) {
          return valid_id(kind.id) && !kind.set.empty() && distinct_task_fields(kind.set) &&
                 distinct_task_fields(kind.expect);
        } else {
          static_assert(std::is_same_v<Kind, ResourceIntent::DeleteTaskList> ||
                        std::is_same_v<Kind, ResourceIntent::Trash> ||
                        std::is_same_v<Kind, ResourceIntent::Restore>);
          return call_names_revision(kind.id, kind.expected_revision);
        }
      },
      intent.value);
}

}  // namespace

bool validate(const ResourceCall& call) {
  return std::visit(
      [](const auto& kind) -> bool {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ResourceCall::Acknowledge>) {
          return valid_client_id(kind.request_id);
        } else if constexpr (std::is_same_v<Kind, ResourceCall::List>) {
          return call_page_valid(kind.query.search, kind.query.limit, kind.query.after,
                                 kMaxResourceCursorBytes);
        } else if constexpr (std::is_same_v<Kind, ResourceCall::ListTasks>) {
          const TaskQuery& query = kind.query;
          return (!query.list || valid_id(*query.list)) && valid_calendar_date(query.today) &&
                 call_page_valid(query.search, query.limit, query.after, kMaxTaskCursorBytes);
        } else if constexpr (std::is_same_v<Kind, ResourceCall::TaskOverview>) {
          return valid_calendar_date(kind.today);
        } else if constexpr (std::is_same_v<Kind, ResourceCall::Get>) {
          return valid_id(kind.id);
        } else {
          static_assert(std::is_same_v<Kind, ResourceCall::Mutate>);
          const ResourceCommand& command = kind.command;
          return command.version == kResourceCommandVersion && valid_client_id(command.request_id) &&
                 call_intent_valid(command.intent);
        }
      },
      call.value);
}

}  // namespace corvane_core::resources
