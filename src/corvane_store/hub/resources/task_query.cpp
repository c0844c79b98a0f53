#include "corvane_store/hub/resources/task_query.hpp"

#include "corvane_json/record.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::resources::task_query {

corvane_base::Result<Cursor, corvane_json::Error> decode_cursor(std::string_view text) {
  return corvane_json::from_text<Cursor>(text);
}

corvane_base::Result<std::optional<TaskSortKey>, StoreError> cursor_position(
    const corvane_core::resources::TaskQuery& request) {
  if (!request.after) return std::optional<TaskSortKey>{};
  auto cursor = decode_cursor(*request.after);
  if (!cursor || cursor->view != request.view || cursor->list != request.list ||
      cursor->today != request.today || cursor->search != request.search) {
    return stored_rows::refusal(kInvalidTaskCursor);
  }
  return std::optional<TaskSortKey>{std::move(cursor->position)};
}

std::string next_cursor(const corvane_core::resources::TaskQuery& request, const TaskSortKey& last) {
  return corvane_json::to_json(Cursor{
      .view = request.view,
      .list = request.list,
      .today = request.today,
      .search = request.search,
      .position = last,
  });
}

}  // namespace corvane_store::hub::resources::task_query
