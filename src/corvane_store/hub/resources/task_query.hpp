#pragma once
// The paging cursor of the task list. A page of tasks comes with the compact JSON text of a Cursor built
// from the request and the page's last task; the request for the next page carries that text back, and the
// listing goes on with the tasks whose sort key comes after the cursor's "position". A cursor is good only
// for the listing it was made for: the same view, list, day and search text.
//
//   std::string next = next_cursor(request, last_task_key);
//   auto after = cursor_position(next_request);   // the key to continue after, or a refusal

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "corvane_base/error.hpp"
#include "corvane_core/resources/tasks.hpp"
#include "corvane_json/error.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/resources/task_query.records.hpp"

namespace corvane_store::hub::resources::task_query {

// A task's place in the listing's order, compared as a whole and in this order: section, status rank,
// unpinned, unplaced, position text, day text, clock text, identifier.
using TaskSortKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::string,
                               std::string, std::string, std::string>;

inline constexpr std::string_view kInvalidTaskCursor = "invalid task cursor";

// The cursor text decoded; the error is the JSON reader's.
corvane_base::Result<Cursor, corvane_json::Error> decode_cursor(std::string_view text);

// The sort key the request's page starts after: none for a request without a cursor. Refused with "invalid
// task cursor" when the cursor does not decode or was made for another view, list, day or search text.
corvane_base::Result<std::optional<TaskSortKey>, StoreError> cursor_position(
    const corvane_core::resources::TaskQuery& request);

// The cursor text that goes with a page whose last task has the sort key `last`.
std::string next_cursor(const corvane_core::resources::TaskQuery& request, const TaskSortKey& last);

}  // namespace corvane_store::hub::resources::task_query
