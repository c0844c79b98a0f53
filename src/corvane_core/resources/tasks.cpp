#include "corvane_core/resources/tasks.hpp"

#include <array>
#include <string_view>
#include <type_traits>
#include <variant>

#include "corvane_core/navigation.hpp"

namespace corvane_core::resources {

bool validate(const TaskContext& context) {
  return navigation::is_allowed_str(context.url) && context.title.size() <= kMaxTaskContextTitleBytes &&
         std::string_view(context.title).find('\0') == std::string_view::npos;
}

bool distinct_task_fields(std::span<const TaskField> fields) {
  if (fields.size() > kMaxTaskFields) return false;
  std::array<bool, std::variant_size_v<decltype(TaskField::value)>> seen{};
  for (const TaskField& field : fields) {
    bool& property = seen[field.value.index()];
    if (property) return false;
    property = true;
  }
  return true;
}

namespace {

// The task the draft holds, or nullptr for any other content.
const ResourceContent::Task* task_of_draft(const ResourceDraft& draft) {
  return std::get_if<ResourceContent::Task>(&draft.content.value);
}

}  // namespace

bool holds(const TaskField& field, const ResourceDraft& draft) {
  const ResourceContent::Task* task = task_of_draft(draft);
  if (task == nullptr) return false;
  const TaskDetails& details = task->details;
  return std::visit(
      [&](const auto& value) -> bool {
        using Field = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Field, TaskField::Title>) {
          return draft.title == value.value;
        } else if constexpr (std::is_same_v<Field, TaskField::Description>) {
          return task->description == value.value;
        } else if constexpr (std::is_same_v<Field, TaskField::Status>) {
          return task->status == value.value;
        } else if constexpr (std::is_same_v<Field, TaskField::Schedule>) {
          return task->due_date == value.date && task->due_time == value.time;
        } else if constexpr (std::is_same_v<Field, TaskField::Deadline>) {
          return details.deadline == value.date;
        } else if constexpr (std::is_same_v<Field, TaskField::Duration>) {
          return details.duration == value.minutes;
        } else if constexpr (std::is_same_v<Field, TaskField::Organization>) {
          return details.list == value.list && details.inbox == value.inbox;
        } else if constexpr (std::is_same_v<Field, TaskField::Priority>) {
          return details.priority == value.value;
        } else if constexpr (std::is_same_v<Field, TaskField::Steps>) {
          return details.steps == value.value;
        } else if constexpr (std::is_same_v<Field, TaskField::Pinned>) {
          return draft.pinned == value.value;
        } else {
          static_assert(std::is_same_v<Field, TaskField::Position>);
          return task->sort_key == value.sort_key;
        }
      },
      field.value);
}

corvane_base::Result<ResourceDraft, ResourceError> update_task(const ResourceDraft& draft,
                                                               std::span<const TaskField> set,
                                                               std::span<const TaskField> expect) {
  if (task_of_draft(draft) == nullptr) return std::unexpected(ResourceError::Invalid);
  for (const TaskField& field : expect) {
    if (!holds(field, draft)) return std::unexpected(ResourceError::Conflict);
  }
  ResourceDraft updated = draft;
  ResourceContent::Task& task = std::get<ResourceContent::Task>(updated.content.value);
  TaskDetails& details = task.details;
  for (const TaskField& field : set) {
    std::visit(
        [&](const auto& value) {
          using Field = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<Field, TaskField::Title>) {
            updated.title = value.value;
          } else if constexpr (std::is_same_v<Field, TaskField::Description>) {
            task.description = value.value;
          } else if constexpr (std::is_same_v<Field, TaskField::Status>) {
            task.status = value.value;
            task.completed = value.value == TaskStatus::Done;
          } else if constexpr (std::is_same_v<Field, TaskField::Schedule>) {
            task.due_date = value.date;
            task.due_time = value.time;
          } else if constexpr (std::is_same_v<Field, TaskField::Deadline>) {
            details.deadline = value.date;
          } else if constexpr (std::is_same_v<Field, TaskField::Duration>) {
            details.duration = value.minutes;
          } else if constexpr (std::is_same_v<Field, TaskField::Organization>) {
            details.list = value.list;
            details.inbox = value.inbox;
          } else if constexpr (std::is_same_v<Field, TaskField::Priority>) {
            details.priority = value.value;
          } else if constexpr (std::is_same_v<Field, TaskField::Steps>) {
            details.steps = value.value;
          } else if constexpr (std::is_same_v<Field, TaskField::Pinned>) {
            updated.pinned = value.value;
          } else {
            static_assert(std::is_same_v<Field, TaskField::Position>);
            task.sort_key = value.sort_key;
          }
        },
        field.value);
  }
  return updated;
}

}  // namespace corvane_core::resources
