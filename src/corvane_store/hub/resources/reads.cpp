#include "corvane_store/hub/resources/reads.hpp"

#include <tuple>
#include <utility>

#include "corvane_base/text.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/resources/text_rules.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/resources/projection.hpp"
#include "corvane_store/hub/resources/resource.hpp"
#include "corvane_store/hub/resources/task_query.hpp"

namespace corvane_store::hub::resources {

namespace {

using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceResponse;
using corvane_core::resources::ResourceSummary;
using corvane_core::resources::TaskActor;
using corvane_core::resources::TaskStatus;

constexpr std::string_view kReadsSummaryColumns =
    "id,revision,title,pinned,updated_at,completed,due_date,status,assignee,origin,context_url,context_title,"
    "sort_key,work,due_time";

std::unexpected<ResourceError> reads_unavailable() {
  return std::unexpected(ResourceError::Unavailable);
}

std::optional<std::string> reads_optional_text(const corvane_sqlite::Statement& row, int column) {
  if (row.column_is_null(column)) return std::nullopt;
  return std::string(row.column_text(column));
}

std::optional<TaskStatus> reads_status(const corvane_sqlite::Statement& row, int column) {
  if (row.column_is_null(column)) return std::nullopt;
  const std::string_view text = row.column_text(column);
  if (text == "open") return TaskStatus::Open;
  if (text == "active") return TaskStatus::Active;
  if (text == "blocked") return TaskStatus::Blocked;
  if (text == "done") return TaskStatus::Done;
  return std::nullopt;
}

std::optional<TaskActor> reads_actor(const corvane_sqlite::Statement& row, int column) {
  if (row.column_is_null(column)) return std::nullopt;
  const std::string_view text = row.column_text(column);
  if (text == "user") return TaskActor::User;
  if (text == "agent") return TaskActor::Agent;
  return std::nullopt;
}

// The summary from the columns of kReadsSummaryColumns, starting at `first`.
ResourceSummary reads_summary(const corvane_sqlite::Statement& row, int first = 0) {
  ResourceSummary summary;
  summary.id = std::string(row.column_text(first + 0));
  summary.revision = std::to_string(row.column_int(first + 1));
  summary.title = std::string(row.column_text(first + 2));
  summary.pinned = row.column_int(first + 3) != 0;
  summary.updated_at = std::to_string(row.column_int(first + 4));
  if (!row.column_is_null(first + 5)) summary.completed = row.column_int(first + 5) != 0;
  summary.due_date = reads_optional_text(row, first + 6);
  summary.status = reads_status(row, first + 7);
  summary.assignee = reads_actor(row, first + 8);
  summary.origin = reads_actor(row, first + 9);
  if (!row.column_is_null(first + 10) && !row.column_is_null(first + 11)) {
    summary.context = corvane_core::resources::TaskContext{std::string(row.column_text(first + 10)),
                                                           std::string(row.column_text(first + 11))};
  }
  summary.sort_key = reads_optional_text(row, first + 12);
  summary.work = reads_optional_text(row, first + 13);
  summary.due_time = reads_optional_text(row, first + 14);
  return summary;
}

corvane_core::resources::TaskPriority reads_priority(std::string_view text) {
  using corvane_core::resources::TaskPriority;
  if (text == "low") return TaskPriority::Low;
  if (text == "medium") return TaskPriority::Medium;
  if (text == "high") return TaskPriority::High;
  return TaskPriority::None;
}

std::uint32_t reads_count(std::int64_t value) {
  return value < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(value, UINT32_MAX));
}

// The earlier of a task's deadline and its due day.
#define CORVANE_DAY_DUE                                                                                 \
  "CASE WHEN task_deadline IS NULL THEN due_date WHEN due_date IS NULL OR task_deadline<due_date THEN " \
  "task_deadline ELSE due_date END"

// One statement per view; the view's filter is the only part that differs.
#define CORVANE_TASK_PAGE(filter)                                                                           \
  "WITH dated AS (SELECT *," CORVANE_DAY_DUE                                                                \
  " AS day_due FROM user_resources WHERE kind='task'),"                                                     \
  "ordered AS (SELECT id,revision,title,pinned,updated_at,completed,due_date,status,assignee,origin,"       \
  "context_url,context_title,sort_key,work,due_time,"                                                       \
  "CASE WHEN completed=1 THEN 5 WHEN day_due IS NULL THEN 4 WHEN day_due<?1 THEN 0 WHEN day_due=?1 THEN 1 " \
  "WHEN day_due=date(?1,'+1 day') THEN 2 ELSE 3 END AS k_section,"                                          \
  "CASE status WHEN 'blocked' THEN 0 WHEN 'active' THEN 1 WHEN 'open' THEN 2 ELSE 3 END AS k_rank,"         \
  "CASE WHEN completed=1 THEN 0 ELSE 1-pinned END AS k_unpinned,"                                           \
  "CASE WHEN completed=1 THEN 0 WHEN sort_key IS NULL THEN 1 ELSE 0 END AS k_unplaced,"                     \
  "CASE WHEN completed=1 THEN '' ELSE coalesce(sort_key,'') END AS k_position,"                             \
  "CASE WHEN completed=1 THEN printf('%020d',9223372036854775807-coalesce(CAST(task_completed_at AS "       \
  "INTEGER),0)) ELSE coalesce(day_due,'9999-12-31') END AS k_day,"                                          \
  "coalesce(due_time,'24:00') AS k_clock,"                                                                  \
  "task_list,task_inbox,task_priority,task_steps,task_steps_done,task_completed_at,task_deadline,"          \
  "task_duration FROM dated WHERE " filter                                                                  \
  " AND instr(search_text,?2)>0 AND (?12 IS NULL OR task_list=?12)) "                                       \
  "SELECT * FROM ordered WHERE (k_section,k_rank,k_unpinned,k_unplaced,k_position,k_day,k_clock,id)>"       \
  "(?3,?4,?5,?6,?7,?8,?9,?10) ORDER BY k_section,k_rank,k_unpinned,k_unplaced,k_position,k_day,k_clock,id " \
  "LIMIT ?11"

std::string_view reads_task_statement(corvane_core::resources::TaskView view) {
  using corvane_core::resources::TaskView;
  switch (view) {
    case TaskView::Inbox:
      return CORVANE_TASK_PAGE("trashed=0 AND completed=0 AND task_inbox=1");
    case TaskView::Today:
      return CORVANE_TASK_PAGE("trashed=0 AND completed=0 AND day_due<=?1");
    case TaskView::Upcoming:
      return CORVANE_TASK_PAGE("trashed=0 AND completed=0 AND day_due>?1");
    case TaskView::All:
      return CORVANE_TASK_PAGE("trashed=0");
    case TaskView::Completed:
      return CORVANE_TASK_PAGE("trashed=0 AND completed=1");
    case TaskView::Trash:
      return CORVANE_TASK_PAGE("trashed=1");
  }
  return CORVANE_TASK_PAGE("trashed=0");
}

constexpr std::string_view kReadsCountsStatement =
    "SELECT count(*) FILTER (WHERE trashed=0 AND completed=0 AND day_due<=?1),"
    "count(*) FILTER (WHERE trashed=0 AND completed=0 AND day_due<?1),"
    "count(*) FILTER (WHERE trashed=0 AND completed=0 AND day_due>?1),"
    "count(*) FILTER (WHERE trashed=0 AND completed=0),"
    "count(*) FILTER (WHERE trashed=0 AND completed=1),"
    "count(*) FILTER (WHERE trashed=1),"
    "count(*) FILTER (WHERE trashed=0 AND completed=0 AND task_inbox=1) "
    "FROM (SELECT trashed,completed,task_inbox," CORVANE_DAY_DUE
    " AS day_due FROM user_resources WHERE kind='task')";

#undef CORVANE_TASK_PAGE
#undef CORVANE_DAY_DUE

corvane_base::Result<corvane_core::resources::TaskCounts, StoreError> reads_counts(
    corvane_sqlite::Database& db, std::string_view today) {
  auto statement = TRY(db.cached(kReadsCountsStatement));
  TRY(statement->bind_text(1, today));
  if (!TRY(statement->step())) return corvane_core::resources::TaskCounts{};
  return corvane_core::resources::TaskCounts{
      .inbox = reads_count(statement->column_int(6)),
      .today = reads_count(statement->column_int(0)),
      .overdue = reads_count(statement->column_int(1)),
      .upcoming = reads_count(statement->column_int(2)),
      .all = reads_count(statement->column_int(3)),
      .completed = reads_count(statement->column_int(4)),
      .trash = reads_count(statement->column_int(5)),
  };
}

corvane_base::Result<std::vector<corvane_core::resources::TaskList>, StoreError> reads_live_lists(
    corvane_sqlite::Database& db) {
  std::vector<std::string> ids;
  {
    auto statement =
        TRY(db.cached("SELECT id FROM task_lists WHERE deleted=0 ORDER BY title COLLATE NOCASE,id"));
    while (TRY(statement->step())) ids.emplace_back(statement->column_text(0));
  }
  std::vector<corvane_core::resources::TaskList> lists;
  lists.reserve(ids.size());
  for (const auto& id : ids) {
    auto list = TRY(read_task_list(db, id));
    if (list) lists.push_back(std::move(*list));
  }
  return lists;
}

// A resource page cursor: the pinned digit of the last row shown, a colon, and its id.
std::optional<std::pair<std::int64_t, std::string>> reads_resource_cursor(std::string_view text) {
  if (text.size() < 2 || (text[0] != '0' && text[0] != '1') || text[1] != ':') return std::nullopt;
  const std::string_view id = text.substr(2);
  if (!corvane_core::resources::valid_id(id)) return std::nullopt;
  return std::pair<std::int64_t, std::string>{text[0] - '0', std::string(id)};
}

}  // namespace

corvane_base::Result<std::optional<corvane_core::resources::ResourceRecord>, StoreError> read_record(
    corvane_sqlite::Database& db, std::string_view id) {
  auto parsed = corvane_core::ids::ResourceId::parse_canonical(id);
  if (!parsed) return std::optional<corvane_core::resources::ResourceRecord>{};
  return read_resource(db, *parsed);
}

corvane_base::Result<std::optional<corvane_core::resources::TaskList>, StoreError> read_task_list(
    corvane_sqlite::Database& db, std::string_view id) {
  auto statement =
      TRY(db.cached("SELECT id,title,revision,deleted,(SELECT count(*) FROM user_resources WHERE "
                    "task_list=task_lists.id AND "
                    "trashed=0 AND completed=0) FROM task_lists WHERE id=?1"));
  TRY(statement->bind_text(1, id));
  if (!TRY(statement->step())) return std::optional<corvane_core::resources::TaskList>{};
  return std::optional{corvane_core::resources::TaskList{
      .id = std::string(statement->column_text(0)),
      .title = std::string(statement->column_text(1)),
      .revision = std::to_string(statement->column_int(2)),
      .count = reads_count(statement->column_int(4)),
      .deleted = statement->column_int(3) != 0,
  }};
}

ResourceAnswer get_resource(corvane_sqlite::Database& db, std::string_view id) {
  auto record = read_record(db, id);
  if (!record) return reads_unavailable();
  if (!*record) return std::unexpected(ResourceError::NotFound);
  return ResourceResponse{ResourceResponse::Record{std::move(**record)}};
}

ResourceAnswer list_resources(corvane_sqlite::Database& db,
                              const corvane_core::resources::ResourceQuery& query) {
  std::pair<std::int64_t, std::string> after{2, ""};
  if (query.after) {
    auto cursor = reads_resource_cursor(*query.after);
    if (!cursor) return std::unexpected(ResourceError::Invalid);
    after = std::move(*cursor);
  }
  static const std::string sql =
      std::string("SELECT ")
          .append(kReadsSummaryColumns)
          .append(
              " FROM user_resources WHERE kind=?1 AND trashed=?2 AND (?7 IS NULL OR completed=?7) AND "
              "instr(search_text,?3)>0 AND (pinned<?4 OR (pinned=?4 AND id<?5)) ORDER BY pinned DESC,id DESC "
              "LIMIT ?6");
  auto page = [&]() -> corvane_base::Result<ResourceResponse::Page, StoreError> {
    auto statement = TRY(db.cached(sql));
    TRY(statement->bind_text(1, kind_name(query.kind)));
    TRY(statement->bind_int(2, query.trashed ? 1 : 0));
    TRY(statement->bind_text(3, corvane_base::text::to_lower_full(query.search)));
    TRY(statement->bind_int(4, after.first));
    TRY(statement->bind_text(5, after.second));
    TRY(statement->bind_int(6, static_cast<std::int64_t>(query.limit) + 1));
    if (query.completed) {
      TRY(statement->bind_int(7, *query.completed ? 1 : 0));
    } else {
      TRY(statement->bind_null(7));
    }
    ResourceResponse::Page result;
    while (TRY(statement->step())) result.items.push_back(reads_summary(*statement));
    if (result.items.size() > query.limit) {
      result.items.resize(query.limit);
      const auto& last = result.items.back();
      result.next = std::string(last.pinned ? "1:" : "0:") + last.id;
    }
    return result;
  }();
  if (!page) return reads_unavailable();
  return ResourceResponse{std::move(*page)};
}

ResourceAnswer list_tasks(corvane_sqlite::Database& db, const corvane_core::resources::TaskQuery& query) {
  corvane_core::resources::TaskQuery normalised = query;
  normalised.search = corvane_base::text::to_lower_full(corvane_base::text::trim_white_space(query.search));
  auto position = task_query::cursor_position(normalised);
  if (!position) return std::unexpected(ResourceError::Invalid);
  auto page = [&]() -> corvane_base::Result<ResourceResponse::TaskPage, StoreError> {
    ResourceResponse::TaskPage result;
    result.counts = TRY(reads_counts(db, normalised.today));
    auto statement = TRY(db.cached(reads_task_statement(normalised.view)));
    TRY(statement->bind_text(1, normalised.today));
    TRY(statement->bind_text(2, normalised.search));
    const task_query::TaskSortKey start =
        position->value_or(task_query::TaskSortKey{-1, 0, 0, 0, "", "", "", ""});
    TRY(statement->bind_int(3, std::get<0>(start)));
    TRY(statement->bind_int(4, std::get<1>(start)));
    TRY(statement->bind_int(5, std::get<2>(start)));
    TRY(statement->bind_int(6, std::get<3>(start)));
    TRY(statement->bind_text(7, std::get<4>(start)));
    TRY(statement->bind_text(8, std::get<5>(start)));
    TRY(statement->bind_text(9, std::get<6>(start)));
    TRY(statement->bind_text(10, std::get<7>(start)));
    TRY(statement->bind_int(11, static_cast<std::int64_t>(normalised.limit) + 1));
    if (normalised.list) {
      TRY(statement->bind_text(12, *normalised.list));
    } else {
      TRY(statement->bind_null(12));
    }
    std::optional<task_query::TaskSortKey> last;
    while (TRY(statement->step())) {
      if (result.items.size() == normalised.limit) {
        result.next = task_query::next_cursor(normalised, *last);
        break;
      }
      result.items.push_back(reads_summary(*statement));
      last = task_query::TaskSortKey{statement->column_int(15),
                                     statement->column_int(16),
                                     statement->column_int(17),
                                     statement->column_int(18),
                                     std::string(statement->column_text(19)),
                                     std::string(statement->column_text(20)),
                                     std::string(statement->column_text(21)),
                                     std::string(statement->column_text(0))};
      corvane_core::resources::TaskMetadata metadata;
      metadata.id = std::string(statement->column_text(0));
      metadata.list = reads_optional_text(*statement, 22);
      metadata.inbox = statement->column_int(23) != 0;
      metadata.priority = reads_priority(statement->column_text(24));
      metadata.steps = reads_count(statement->column_int(25));
      metadata.steps_done = reads_count(statement->column_int(26));
      metadata.completed_at = reads_optional_text(*statement, 27);
      metadata.deadline = reads_optional_text(*statement, 28);
      if (!statement->column_is_null(29)) metadata.duration = reads_count(statement->column_int(29));
      result.metadata.push_back(std::move(metadata));
    }
    result.lists = TRY(reads_live_lists(db));
    return result;
  }();
  if (!page) return reads_unavailable();
  return ResourceResponse{std::move(*page)};
}

ResourceAnswer task_overview(corvane_sqlite::Database& db, std::string_view today) {
  auto overview = [&]() -> corvane_base::Result<ResourceResponse::TaskOverview, StoreError> {
    ResourceResponse::TaskOverview result;
    result.lists = TRY(reads_live_lists(db));
    result.counts = TRY(reads_counts(db, today));
    return result;
  }();
  if (!overview) return reads_unavailable();
  return ResourceResponse{std::move(*overview)};
}

ResourceAnswer acknowledge(corvane_sqlite::Database& db, std::string_view request_id) {
  auto done = [&]() -> corvane_base::Result<void, StoreError> {
    for (std::string_view sql : {"DELETE FROM task_list_receipts WHERE request_id=?1 AND retained=0",
                                 "DELETE FROM user_resource_receipts WHERE request_id=?1 AND retained=0"}) {
      auto statement = TRY(db.cached(sql));
      TRY(statement->bind_text(1, request_id));
      TRY(statement->run());
    }
    return {};
  }();
  if (!done) return reads_unavailable();
  return ResourceResponse{ResourceResponse::Acknowledged{}};
}

corvane_base::Result<std::vector<corvane_core::resources::ResourceRecord>, StoreError> legacy_notes(
    corvane_sqlite::Database& db) {
  std::vector<std::string> ids;
  {
    auto statement = TRY(db.cached("SELECT id FROM user_resources WHERE kind='note' ORDER BY id"));
    while (TRY(statement->step())) ids.emplace_back(statement->column_text(0));
  }
  std::vector<corvane_core::resources::ResourceRecord> notes;
  for (const auto& id : ids) {
    auto record = read_record(db, id);
    if (record && *record) notes.push_back(std::move(**record));
  }
  return notes;
}

corvane_base::Result<void, StoreError> retire_legacy_notes(corvane_sqlite::Database& db,
                                                           const std::vector<std::string>& ids) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  for (const auto& id : ids) {
    for (std::string_view sql : {"DELETE FROM user_resource_receipts WHERE resource_id=?1",
                                 "DELETE FROM user_resources WHERE id=?1 AND kind='note'"}) {
      auto statement = TRY(db.cached(sql));
      TRY(statement->bind_text(1, id));
      TRY(statement->run());
    }
  }
  TRY(transaction.commit());
  return {};
}

corvane_base::Result<void, StoreError> trim_receipts(corvane_sqlite::Database& db) {
  for (std::string_view sql : {"DELETE FROM user_resource_receipts WHERE rowid <= (SELECT rowid FROM "
                               "user_resource_receipts ORDER BY "
                               "rowid DESC LIMIT 1 OFFSET ?1)",
                               "DELETE FROM task_list_receipts WHERE rowid <= (SELECT rowid FROM "
                               "task_list_receipts ORDER BY rowid DESC "
                               "LIMIT 1 OFFSET ?1)"}) {
    auto statement = TRY(db.cached(sql));
    TRY(statement->bind_int(1, kReceiptsKeptAtOpen));
    TRY(statement->run());
  }
  return {};
}

}  // namespace corvane_store::hub::resources
