#pragma once
// Resources: a person's own notes, tasks, kept work objects and media, each an editable draft (title, pin,
// content, relations) that the store keeps as a record. The draft rules here are the ones every call and
// every draft the store builds itself (the result of a task update) pass before anything is stored.

#include <cstddef>
#include <string_view>

#include "corvane_core/resources/resource.records.hpp"

namespace corvane_core::resources {

inline constexpr std::size_t kMaxResourceTitleBytes = 1'024;
inline constexpr std::size_t kMaxRelatedResources = 64;

// Whether a title a person gives is usable: not blank once Unicode white space is trimmed from both ends,
// at most `max_bytes` (counted untrimmed) and without NUL.
bool valid_title(std::string_view title, std::size_t max_bytes);

// Whether the draft may be stored: its title (kMaxResourceTitleBytes), at most kMaxRelatedResources related
// ids, each canonical and none twice, then its content by the rules of its kind.
bool validate(const ResourceDraft& draft);

// The rules of a task's content; the first broken one makes it invalid. A task in a list is not in the inbox,
// its steps have distinct client ids and titles that are not blank, its days are real calendar days, a time
// comes only with a day, "completed" mirrors "done", and the page it came from passes the navigation gate.
bool validate(const ResourceContent::Task& task);

}  // namespace corvane_core::resources
