#pragma once
// Personal tasks: the limits of a task's content, the check of the page a task came from, and the lists of
// properties an "update_task" intent writes or expects. Two actors that edit different properties of one task
// never conflict, because an update writes single properties onto whatever the current version is.

#include <cstddef>
#include <cstdint>
#include <span>

#include "corvane_base/error.hpp"
#include "corvane_core/resources/calls.records.hpp"
#include "corvane_core/resources/resource.records.hpp"
#include "corvane_core/resources/tasks.records.hpp"

namespace corvane_core::resources {

inline constexpr std::size_t kMaxTaskDescriptionBytes = 16'384;
inline constexpr std::size_t kMaxTaskSteps = 100;
inline constexpr std::size_t kMaxTaskStepTitleBytes = 1'024;
inline constexpr std::size_t kMaxTaskContextTitleBytes = 1'024;
// Estimated effort: one minute to one week.
inline constexpr std::uint32_t kMinTaskDurationMinutes = 1;
inline constexpr std::uint32_t kMaxTaskDurationMinutes = 10'080;
inline constexpr std::size_t kMaxTaskSortKeyBytes = 64;
// Fields in one "set" or "expect" list of an update.
inline constexpr std::size_t kMaxTaskFields = 16;

// Whether the page a task came from may be kept: its URL passes the navigation gate, so a stored task never
// becomes a route to a scheme the browser refuses to open, and its title (which may be empty) is at most
// kMaxTaskContextTitleBytes without NUL.
bool validate(const TaskContext& context);

// Whether the list holds at most kMaxTaskFields fields and names no property twice.
bool distinct_task_fields(std::span<const TaskField> fields);

// Whether the draft's task currently has exactly the field's value for the field's property (texts, numbers,
// flags and enumerations compared exactly, null equal only to null); a draft that is no task holds nothing.
bool holds(const TaskField& field, const ResourceDraft& draft);

// The draft with the `set` properties written onto it in order, once every `expect` field holds; "conflict"
// when one does not, "invalid" when the draft is no task. A "status" also sets "completed" to whether it is
// "done". Everything else (the completion time, the actors, the context, the work, the relations) stays. The
// result is not validated: the caller checks it as any draft before storing it.
corvane_base::Result<ResourceDraft, ResourceError> update_task(const ResourceDraft& draft,
                                                               std::span<const TaskField> set,
                                                               std::span<const TaskField> expect);

}  // namespace corvane_core::resources
