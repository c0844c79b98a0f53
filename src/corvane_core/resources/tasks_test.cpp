#include "corvane_core/resources/tasks.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

const TaskStep kStep{.id = "step-0000000000001", .title = "Call the bank", .completed = true};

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
      {{TaskField::Steps{.value = {kStep}}},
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

}  // namespace
}  // namespace corvane_core::resources
