#include "corvane_core/resources/tasks.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

const TaskStep kTaskStep{.id = "step-0000000000001", .title = "Call the bank", .completed = true};

TEST(TaskFieldJson, EveryPropertyWritesAllItsKeysAndReadsBack) {
  struct Case {
    TaskField field;
    const char* text;
  };
  const Case cases[] = {
      {{TaskField::Title{.value = "Pay rent"}}, R"({"field":"title","value":"Pay rent"})"},
      {{TaskField::Description{.value = ""}}, R"({"field":"description","value":""})"},
      {{TaskField::Status{.value = TaskStatus::Blocked}}, R"({"field":"status","value":"blocked"})"},
      {{TaskField::Schedule{.date = std::nullopt, .time = std::nullopt}},
       R"({"field":"schedule","date":null,"time":null})"},
      {{TaskField::Schedule{.date = "2025-03-01", .time = "09:30"}},
       R"({"field":"schedule","date":"2025-03-01","time":"09:30"})"},
      {{TaskField::Deadline{.date = std::nullopt}}, R"({"field":"deadline","date":null})"},
      {{TaskField::Duration{.minutes = 45}}, R"({"field":"duration","minutes":45})"},
      {{TaskField::Organization{.list = std::nullopt, .inbox = true}},
       R"({"field":"organization","list":null,"inbox":true})"},
      {{TaskField::Priority{.value = TaskPriority::High}}, R"({"field":"priority","value":"high"})"},
      {{TaskField::Steps{.value = {kTaskStep}}},
       R"({"field":"steps","value":[{"id":"step-0000000000001","title":"Call the bank","completed":true}]})"},
      {{TaskField::Pinned{.value = false}}, R"({"field":"pinned","value":false})"},
      {{TaskField::Position{.sort_key = "m"}}, R"({"field":"position","sort_key":"m"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corvane_json::to_json(c.field), c.text);
    const auto read = corvane_json::from_text<TaskField>(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().display();
    EXPECT_EQ(*read, c.field) << c.text;
  }
}

TEST(TaskFieldJson, Refusals) {
  const char* texts[] = {
      R"({"field":"title","value":"A","extra":1})",
      R"({"field":"colour","value":"red"})",
      R"({"value":"A"})",
      R"({"field":"status","value":"finished"})",
      R"({"field":"title"})",
  };
  for (const char* text : texts) EXPECT_FALSE(corvane_json::from_text<TaskField>(text).has_value()) << text;
  // A null key of a variant may be missing: it reads as absent.
  const auto schedule = corvane_json::from_text<TaskField>(R"({"date":"2025-03-01","field":"schedule"})");
  ASSERT_TRUE(schedule.has_value()) << schedule.error().display();
  EXPECT_EQ(*schedule, (TaskField{TaskField::Schedule{.date = "2025-03-01", .time = std::nullopt}}));
}

TEST(TaskDetailsJson, EmptyObjectTakesEveryDefaultAndAllKeysAreWritten) {
  const auto details = corvane_json::from_text<TaskDetails>("{}");
  ASSERT_TRUE(details.has_value()) << details.error().display();
  EXPECT_EQ(*details, TaskDetails{});
  EXPECT_EQ(corvane_json::to_json(*details),
            R"({"list":null,"inbox":false,"priority":"none","steps":[],"completed_at":null,"deadline":null,)"
            R"("duration":null})");
  const auto unknown = corvane_json::from_text<TaskDetails>(R"({"inbox":true,"colour":"red"})");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().message().starts_with("unknown field `colour`")) << unknown.error().message();
}

TEST(TaskListingJson, ExactTexts) {
  EXPECT_EQ(
      corvane_json::to_json(TaskQuery{.list = std::nullopt,
                                      .view = TaskView::Upcoming,
                                      .today = "2025-03-01",
                                      .search = "bank",
                                      .after = std::nullopt,
                                      .limit = 50}),
      R"({"list":null,"view":"upcoming","today":"2025-03-01","search":"bank","after":null,"limit":50})");
  EXPECT_EQ(
      corvane_json::to_json(TaskList{.id = "01HZX3Q2V0K8M5N6P7R8S9T0AB",
                                     .title = "Home",
                                     .revision = "12",
                                     .count = 3,
                                     .deleted = false}),
      R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","title":"Home","revision":"12","count":3,"deleted":false})");
  EXPECT_EQ(corvane_json::to_json(TaskCounts{
                .inbox = 1, .today = 2, .overdue = 3, .upcoming = 4, .all = 5, .completed = 6, .trash = 7}),
            R"({"inbox":1,"today":2,"overdue":3,"upcoming":4,"all":5,"completed":6,"trash":7})");
  EXPECT_EQ(corvane_json::to_json(TaskMetadata{.id = "01HZX3Q2V0K8M5N6P7R8S9T0AB",
                                               .list = std::nullopt,
                                               .inbox = true,
                                               .priority = TaskPriority::Low,
                                               .steps = 4,
                                               .steps_done = 1,
                                               .completed_at = std::nullopt,
                                               .deadline = "2025-03-09",
                                               .duration = 30}),
            R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","list":null,"inbox":true,"priority":"low","steps":4,)"
            R"("steps_done":1,"completed_at":null,"deadline":"2025-03-09","duration":30})");
  // The query's null keys may be missing; every enumeration spelling reads.
  for (const char* view : {"inbox", "today", "upcoming", "all", "completed", "trash"}) {
    const auto query = corvane_json::from_text<TaskQuery>(std::string(R"({"view":")") + view +
                                                          R"(","today":"2025-03-01","search":"","limit":1})");
    ASSERT_TRUE(query.has_value()) << view << ": " << query.error().display();
    EXPECT_EQ(to_string(query->view), view);
  }
}

TEST(TaskContextValidate, Table) {
  struct Case {
    const char* name;
    TaskContext context;
    bool valid;
  };
  const Case cases[] = {
      {"https with empty title", {.url = "https://example.com/page", .title = ""}, true},
      {"javascript scheme", {.url = "javascript:alert(1)", .title = "x"}, false},
      {"not a URL", {.url = "example page", .title = "x"}, false},
      {"title of 1,024 bytes", {.url = "https://example.com/", .title = std::string(1024, 'a')}, true},
      {"title of 1,025 bytes", {.url = "https://example.com/", .title = std::string(1025, 'a')}, false},
      {"NUL in title", {.url = "https://example.com/", .title = std::string("a\0b", 3)}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.context), c.valid) << c.name;
}

TEST(DistinctTaskFields, Table) {
  const TaskField title{TaskField::Title{.value = "A"}};
  const std::vector<TaskField> every_property = {
      title,
      {TaskField::Description{.value = ""}},
      {TaskField::Status{.value = TaskStatus::Done}},
      {TaskField::Schedule{}},
      {TaskField::Deadline{}},
      {TaskField::Duration{}},
      {TaskField::Organization{}},
      {TaskField::Priority{}},
      {TaskField::Steps{}},
      {TaskField::Pinned{}},
      {TaskField::Position{}},
  };
  std::vector<TaskField> seventeen(17, title);
  std::vector<TaskField> with_second_title = every_property;
  with_second_title.push_back({TaskField::Title{.value = "B"}});
  EXPECT_TRUE(distinct_task_fields({}));
  EXPECT_TRUE(distinct_task_fields(every_property));
  EXPECT_FALSE(distinct_task_fields(with_second_title));
  EXPECT_FALSE(distinct_task_fields(std::vector<TaskField>{title, title}));
  EXPECT_FALSE(distinct_task_fields(seventeen));
}

ResourceDraft task_draft(ResourceContent::Task task, std::string title = "B") {
  return ResourceDraft{
      .title = std::move(title), .pinned = false, .content = {std::move(task)}, .related = {}};
}

ResourceContent::Task scheduled_task() {
  ResourceContent::Task task;
  task.description = "Call the bank";
  task.due_date = "2025-03-01";
  task.details.completed_at = "1700000000000";
  task.details.steps = {{.id = "step-0000000000001", .title = "Find the form", .completed = false}};
  task.details.duration = 30;
  return task;
}

TEST(TaskFieldHolds, ComparesExactlyAndNullOnlyWithNull) {
  const ResourceDraft draft = task_draft(scheduled_task());
  struct Case {
    const char* name;
    TaskField field;
    bool holds;
  };
  const Case cases[] = {
      {"title B", {TaskField::Title{.value = "B"}}, true},
      {"title A", {TaskField::Title{.value = "A"}}, false},
      {"title b", {TaskField::Title{.value = "b"}}, false},
      {"description", {TaskField::Description{.value = "Call the bank"}}, true},
      {"status open", {TaskField::Status{.value = TaskStatus::Open}}, true},
      {"status done", {TaskField::Status{.value = TaskStatus::Done}}, false},
      {"schedule date, no time", {TaskField::Schedule{.date = "2025-03-01", .time = std::nullopt}}, true},
      {"schedule date and a time", {TaskField::Schedule{.date = "2025-03-01", .time = "09:30"}}, false},
      {"schedule no date", {TaskField::Schedule{.date = std::nullopt, .time = std::nullopt}}, false},
      {"deadline null", {TaskField::Deadline{.date = std::nullopt}}, true},
      {"deadline a day", {TaskField::Deadline{.date = "2025-03-01"}}, false},
      {"duration 30", {TaskField::Duration{.minutes = 30}}, true},
      {"duration null", {TaskField::Duration{.minutes = std::nullopt}}, false},
      {"organization none", {TaskField::Organization{.list = std::nullopt, .inbox = false}}, true},
      {"organization inbox", {TaskField::Organization{.list = std::nullopt, .inbox = true}}, false},
      {"priority none", {TaskField::Priority{.value = TaskPriority::None}}, true},
      {"steps same", {TaskField::Steps{.value = scheduled_task().details.steps}}, true},
      {"steps one completed",
       {TaskField::Steps{
           .value = {{.id = "step-0000000000001", .title = "Find the form", .completed = true}}}},
       false},
      {"steps none", {TaskField::Steps{.value = {}}}, false},
      {"pinned false", {TaskField::Pinned{.value = false}}, true},
      {"position null", {TaskField::Position{.sort_key = std::nullopt}}, true},
      {"position a", {TaskField::Position{.sort_key = "a"}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(holds(c.field, draft), c.holds) << c.name;
  const ResourceDraft note = ResourceDraft{.title = "B", .pinned = false, .content = {}, .related = {}};
  ASSERT_FALSE(std::holds_alternative<ResourceContent::Task>(note.content.value));
  EXPECT_FALSE(holds({TaskField::Title{.value = "B"}}, note));
}

TEST(UpdateTask, WritesEachPropertyOntoTheCurrentDraft) {
  const ResourceDraft draft = task_draft(scheduled_task());
  const std::vector<TaskField> set = {
      {TaskField::Title{.value = "Pay the bank"}},
      {TaskField::Description{.value = "Before noon"}},
      {TaskField::Status{.value = TaskStatus::Done}},
      {TaskField::Schedule{.date = "2025-03-02", .time = "11:00"}},
      {TaskField::Deadline{.date = "2025-03-05"}},
      {TaskField::Duration{.minutes = std::nullopt}},
      {TaskField::Organization{.list = "01HZX3Q2V0K8M5N6P7R8S9T0AB", .inbox = false}},
      {TaskField::Priority{.value = TaskPriority::High}},
      {TaskField::Steps{.value = {}}},
      {TaskField::Pinned{.value = true}},
      {TaskField::Position{.sort_key = "m"}},
  };
  const auto updated = update_task(draft, set, {});
  ASSERT_TRUE(updated.has_value());
  ResourceContent::Task expected = scheduled_task();
  expected.description = "Before noon";
  expected.status = TaskStatus::Done;
  expected.completed = true;
  expected.due_date = "2025-03-02";
  expected.due_time = "11:00";
  expected.details.deadline = "2025-03-05";
  expected.details.duration = std::nullopt;
  expected.details.list = "01HZX3Q2V0K8M5N6P7R8S9T0AB";
  expected.details.priority = TaskPriority::High;
  expected.details.steps = {};
  expected.sort_key = "m";
  ResourceDraft expected_draft = task_draft(expected, "Pay the bank");
  expected_draft.pinned = true;
  EXPECT_EQ(*updated, expected_draft);
  // The completion time is the store's: an update leaves it as it was.
  EXPECT_EQ(std::get<ResourceContent::Task>(updated->content.value).details.completed_at, "1700000000000");
  for (const TaskField& field : set) EXPECT_TRUE(holds(field, *updated));

  // Reopening clears "completed" again.
  const auto reopened =
      update_task(*updated, std::vector<TaskField>{{TaskField::Status{.value = TaskStatus::Active}}}, {});
  ASSERT_TRUE(reopened.has_value());
  EXPECT_FALSE(std::get<ResourceContent::Task>(reopened->content.value).completed);
}

TEST(UpdateTask, PreconditionsAndContentDecide) {
  const ResourceDraft draft = task_draft(scheduled_task());
  const std::vector<TaskField> done = {{TaskField::Status{.value = TaskStatus::Done}}};
  struct Case {
    const char* name;
    std::vector<TaskField> expect;
    bool applies;
  };
  const Case cases[] = {
      {"no preconditions", {}, true},
      {"title B holds", {{TaskField::Title{.value = "B"}}}, true},
      {"title A does not", {{TaskField::Title{.value = "A"}}}, false},
      {"date and no time holds", {{TaskField::Schedule{.date = "2025-03-01", .time = std::nullopt}}}, true},
      {"one of two fails", {{TaskField::Title{.value = "B"}}, {TaskField::Pinned{.value = true}}}, false},
  };
  for (const Case& c : cases) {
    const auto updated = update_task(draft, done, c.expect);
    EXPECT_EQ(updated.has_value(), c.applies) << c.name;
    if (!updated) {
      EXPECT_EQ(updated.error(), ResourceError::Conflict) << c.name;
    }
  }
  const ResourceDraft note{.title = "B", .pinned = false, .content = {}, .related = {}};
  const auto refused = update_task(note, done, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ResourceError::Invalid);
}

}  // namespace
}  // namespace corvane_core::resources
