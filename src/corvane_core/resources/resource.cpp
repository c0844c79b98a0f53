#include "corvane_core/resources/resource.hpp"

#include <algorithm>
#include <string>
#include <variant>

#include "corvane_base/text.hpp"
#include "corvane_core/resources/media.hpp"
#include "corvane_core/resources/note_document.hpp"
#include "corvane_core/resources/tasks.hpp"
#include "corvane_core/resources/text_rules.hpp"
#include "corvane_core/resources/work_object.hpp"

namespace corvane_core::resources {
namespace {

bool resource_holds_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

bool resource_sort_key_valid(std::string_view key) {
  return !key.empty() && key.size() <= kMaxTaskSortKeyBytes &&
         std::ranges::all_of(key, [](char c) { return c >= '!' && c <= '~'; });
}

bool resource_steps_valid(const std::vector<TaskStep>& steps) {
  if (steps.size() > kMaxTaskSteps) return false;
  for (auto step = steps.begin(); step != steps.end(); ++step) {
    if (!valid_client_id(step->id)) return false;
    if (std::any_of(steps.begin(), step, [&](const TaskStep& earlier) { return earlier.id == step->id; })) {
      return false;
    }
    if (!valid_title(step->title, kMaxTaskStepTitleBytes)) return false;
  }
  return true;
}

bool resource_content_valid(const ResourceContent& content) {
  return std::visit(
      [](const auto& kind) -> bool {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ResourceContent::Note>) {
          return validate(kind.document);
        } else if constexpr (std::is_same_v<Kind, ResourceContent::Task>) {
          return validate(kind);
        } else if constexpr (std::is_same_v<Kind, ResourceContent::Object>) {
          return validate(kind.object);
        } else {
          return validate(kind.asset);
        }
      },
      content.value);
}

}  // namespace

bool valid_title(std::string_view title, std::size_t max_bytes) {
  return title.size() <= max_bytes && !resource_holds_nul(title) &&
         !corvane_base::text::trim_white_space(title).empty();
}

bool validate(const ResourceContent::Task& task) {
  const TaskDetails& details = task.details;
  if (details.list && (!valid_id(*details.list) || details.inbox)) return false;
  if (!resource_steps_valid(details.steps)) return false;
  if (task.description.size() > kMaxTaskDescriptionBytes || resource_holds_nul(task.description))
    return false;
  if (details.deadline && !valid_calendar_date(*details.deadline)) return false;
  if (details.duration &&
      (*details.duration < kMinTaskDurationMinutes || *details.duration > kMaxTaskDurationMinutes)) {
    return false;
  }
  if (task.due_date && !valid_calendar_date(*task.due_date)) return false;
  if (task.due_time && (!valid_clock_time(*task.due_time) || !task.due_date)) return false;
  if (task.completed != (task.status == TaskStatus::Done)) return false;
  if (task.context && !validate(*task.context)) return false;
  if (task.sort_key && !resource_sort_key_valid(*task.sort_key)) return false;
  if (task.work && !valid_id(*task.work)) return false;
  return true;
}

bool validate(const ResourceDraft& draft) {
  if (!valid_title(draft.title, kMaxResourceTitleBytes)) return false;
  if (draft.related.size() > kMaxRelatedResources) return false;
  for (auto id = draft.related.begin(); id != draft.related.end(); ++id) {
    if (!valid_id(*id) || std::find(draft.related.begin(), id, *id) != id) return false;
  }
  return resource_content_valid(draft.content);
}

}  // namespace corvane_core::resources
