#include "corvane_store/hub/resources/projection.hpp"

#include <variant>

#include "corvane_base/text.hpp"
#include "corvane_json/value.hpp"

namespace corvane_store::hub::resources {

namespace {

using corvane_core::resources::ResourceContent;
using corvane_core::resources::ResourceKind;

std::string_view projection_status_name(corvane_core::resources::TaskStatus status) {
  switch (status) {
    case corvane_core::resources::TaskStatus::Open:
      return "open";
    case corvane_core::resources::TaskStatus::Active:
      return "active";
    case corvane_core::resources::TaskStatus::Blocked:
      return "blocked";
    case corvane_core::resources::TaskStatus::Done:
      return "done";
  }
  return "open";
}

std::string_view projection_actor_name(corvane_core::resources::TaskActor actor) {
  return actor == corvane_core::resources::TaskActor::Agent ? "agent" : "user";
}

std::string_view projection_priority_name(corvane_core::resources::TaskPriority priority) {
  switch (priority) {
    case corvane_core::resources::TaskPriority::None:
      return "none";
    case corvane_core::resources::TaskPriority::Low:
      return "low";
    case corvane_core::resources::TaskPriority::Medium:
      return "medium";
    case corvane_core::resources::TaskPriority::High:
      return "high";
  }
  return "none";
}

// The text values of a node, last child first, each after a line feed.
void projection_note_texts(const corvane_core::resources::DocumentNode& node, std::string& out) {
  if (node.text) {
    out += '\n';
    out += *node.text;
  }
  for (auto child = node.content.rbegin(); child != node.content.rend(); ++child) {
    projection_note_texts(*child, out);
  }
}

// Every string value of an object's data (members in key order), each after a line feed: the artifact's texts
// whatever its kind, without its keys.
void projection_json_texts(const corvane_json::Value& value, std::string& out) {
  switch (value.kind()) {
    case corvane_json::Value::Kind::String:
      out += '\n';
      out += value.string();
      break;
    case corvane_json::Value::Kind::Array:
      for (const auto& element : value.array()) projection_json_texts(element, out);
      break;
    case corvane_json::Value::Kind::Object:
      for (const auto& member : value.object()) projection_json_texts(member.value, out);
      break;
    default:
      break;
  }
}

}  // namespace

std::string_view kind_name(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Note:
      return "note";
    case ResourceKind::Task:
      return "task";
    case ResourceKind::Object:
      return "object";
    case ResourceKind::Media:
      return "media";
  }
  return "note";
}

ResourceKind kind_of(const corvane_core::resources::ResourceDraft& draft) {
  return std::visit(
      [](const auto& content) {
        using Content = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Content, ResourceContent::Note>) return ResourceKind::Note;
        if constexpr (std::is_same_v<Content, ResourceContent::Task>) return ResourceKind::Task;
        if constexpr (std::is_same_v<Content, ResourceContent::Object>) return ResourceKind::Object;
        return ResourceKind::Media;
      },
      draft.content.value);
}

ResourceProjection project(const corvane_core::resources::ResourceDraft& draft) {
  ResourceProjection projection;
  projection.kind = kind_name(kind_of(draft));
  std::string searchable = draft.title;
  if (const auto* task = std::get_if<ResourceContent::Task>(&draft.content.value)) {
    projection.completed = task->completed;
    projection.due_date = task->due_date;
    projection.status = projection_status_name(task->status);
    projection.assignee = projection_actor_name(task->assignee);
    projection.origin = projection_actor_name(task->origin);
    if (task->context) {
      projection.context_url = task->context->url;
      projection.context_title = task->context->title;
    }
    projection.sort_key = task->sort_key;
    projection.work = task->work;
    projection.due_time = task->due_time;
    searchable += '\n';
    searchable += task->description;
    for (const auto& step : task->details.steps) {
      searchable += '\n';
      searchable += step.title;
    }
  } else if (const auto* note = std::get_if<ResourceContent::Note>(&draft.content.value)) {
    projection_note_texts(note->document.document, searchable);
  } else if (const auto* object = std::get_if<ResourceContent::Object>(&draft.content.value)) {
    projection_json_texts(object->object.data, searchable);
  } else if (const auto* media = std::get_if<ResourceContent::Media>(&draft.content.value)) {
    searchable += '\n';
    searchable += media->asset.name;
  }
  projection.search_text = corvane_base::text::to_lower_full(searchable);
  return projection;
}

TaskColumns task_columns(const corvane_core::resources::TaskDetails& details) {
  TaskColumns columns;
  columns.list = details.list;
  columns.inbox = details.inbox;
  columns.priority = projection_priority_name(details.priority);
  columns.steps = static_cast<std::int64_t>(details.steps.size());
  for (const auto& step : details.steps) columns.steps_done += step.completed ? 1 : 0;
  columns.completed_at = details.completed_at;
  columns.deadline = details.deadline;
  if (details.duration) columns.duration = *details.duration;
  return columns;
}

}  // namespace corvane_store::hub::resources
