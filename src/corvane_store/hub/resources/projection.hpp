#pragma once
// What a `user_resources` row holds besides the draft's JSON body: the columns projected from the draft for
// listing, searching and ordering without parsing bodies, and the task columns of a task's details.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corvane_core/resources/resource.records.hpp"
#include "corvane_core/resources/tasks.records.hpp"

namespace corvane_store::hub::resources {

struct ResourceProjection {
  std::string_view kind;  // "note", "task", "object" or "media"
  std::string search_text;
  // Task columns of the listing; none for the other kinds.
  std::optional<bool> completed;
  std::optional<std::string> due_date;
  std::optional<std::string_view> status;
  std::optional<std::string_view> assignee;
  std::optional<std::string_view> origin;
  std::optional<std::string> context_url;
  std::optional<std::string> context_title;
  std::optional<std::string> sort_key;
  std::optional<std::string> work;
  std::optional<std::string> due_time;
};

// The columns written from a task's details.
struct TaskColumns {
  std::optional<std::string> list;
  bool inbox = false;
  std::string_view priority;
  std::int64_t steps = 0;
  std::int64_t steps_done = 0;
  std::optional<std::string> completed_at;
  std::optional<std::string> deadline;
  std::optional<std::int64_t> duration;
};

std::string_view kind_name(corvane_core::resources::ResourceKind kind);
corvane_core::resources::ResourceKind kind_of(const corvane_core::resources::ResourceDraft& draft);

// The projected columns, the search text being the lower-cased title followed, each after a line feed, by
// the kind's searchable texts: an object's text values, a media file's name, a note's text nodes (walked
// from the last child), a task's description and its steps.
ResourceProjection project(const corvane_core::resources::ResourceDraft& draft);

TaskColumns task_columns(const corvane_core::resources::TaskDetails& details);

}  // namespace corvane_store::hub::resources
