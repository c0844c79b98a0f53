#include "corvane_core/resources/resource.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/resources/tasks.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

constexpr std::string_view kResourceId = "01HZX3Q2V0K8M5N6P7R8S9T0AB";
constexpr const char* kResourceNoteContent =
    R"({"kind":"note","document":{"version":1,"document":{"type":"doc","content":[{"type":"paragraph",)"
    R"("content":[{"type":"text","text":"Hi"}]}]}}})";
constexpr const char* kResourceTaskContent =
    R"({"kind":"task","details":{"list":null,"inbox":false,"priority":"none","steps":[],"completed_at":null,)"
    R"("deadline":null,"duration":null},"description":"","completed":false,"due_date":null,"status":"open",)"
    R"("assignee":"user","origin":"user"})";
constexpr const char* kResourceObjectContent =
    R"({"kind":"object","object":{"version":1,"data":{"kind":"table"}}})";
constexpr const char* kResourceMediaContent =
    R"({"kind":"media","asset":{"version":1,"kind":"image","mime":"image/png","bytes":2048,)"
    R"("digest":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","name":"cat.png",)"
    R"("origin":{"kind":"imported"},"width":640,"height":480}})";

ResourceContent resource_content_of(std::string_view text) {
  auto content = corvane_json::from_text<ResourceContent>(text);
  EXPECT_TRUE(content.has_value()) << text << ": " << content.error().display();
  return content ? std::move(*content) : ResourceContent{};
}

ResourceDraft resource_draft_with(ResourceContent content, std::string title = "Title") {
  return ResourceDraft{
      .title = std::move(title), .pinned = false, .content = std::move(content), .related = {}};
}

ResourceContent::Task resource_open_task() {
  ResourceContent::Task task;
  task.description = "Call the bank";
  return task;
}

std::string resource_id_number(std::size_t n) {
  std::string id(kResourceId);
  const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  id[24] = alphabet[n / 32];
  id[25] = alphabet[n % 32];
  return id;
}

TEST(ResourceContentJson, EveryKindWritesItsExactText) {
  for (const char* text :
       {kResourceNoteContent, kResourceTaskContent, kResourceObjectContent, kResourceMediaContent}) {
    EXPECT_EQ(corvane_json::to_json(resource_content_of(text)), text);
  }
  ResourceContent::Task full = resource_open_task();
  full.details.list = std::string(kResourceId);
  full.details.steps = {{.id = "step-0000000000001", .title = "Find the form", .completed = false}};
  full.due_date = "2025-03-01";
  full.due_time = "09:30";
  full.status = TaskStatus::Done;
  full.completed = true;
  full.assignee = TaskActor::Agent;
  full.context = TaskContext{.url = "https://example.com/", .title = "Example"};
  full.sort_key = "a0";
  full.work = std::string(kResourceId);
  const std::string text =
      R"({"kind":"task","details":{"list":"01HZX3Q2V0K8M5N6P7R8S9T0AB","inbox":false,"priority":"none",)"
      R"("steps":[{"id":"step-0000000000001","title":"Find the form","completed":false}],"completed_at":null,)"
      R"("deadline":null,"duration":null},"description":"Call the bank","completed":true,)"
      R"("due_date":"2025-03-01","due_time":"09:30","status":"done","assignee":"agent","origin":"user",)"
      R"("context":{"url":"https://example.com/","title":"Example"},"sort_key":"a0",)"
      R"("work":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})";
  EXPECT_EQ(corvane_json::to_json(ResourceContent{full}), text);
  EXPECT_EQ(resource_content_of(text), ResourceContent{full});
}

TEST(ResourceContentJson, OldTaskBodiesTakeDefaultsAndRequiredKeysAreRequired) {
  const ResourceContent old = resource_content_of(R"({"completed":false,"kind":"task","description":"x"})");
  const auto* task = std::get_if<ResourceContent::Task>(&old.value);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->details, TaskDetails{});
  EXPECT_EQ(task->status, TaskStatus::Open);
  EXPECT_EQ(task->assignee, TaskActor::User);
  EXPECT_EQ(task->origin, TaskActor::User);
  EXPECT_FALSE(task->due_date || task->due_time || task->context || task->sort_key || task->work);

  struct Case {
    const char* text;
    const char* message;
  };
  const Case refused[] = {
      {R"({"kind":"task","completed":false})", "missing field `description`"},
      {R"({"kind":"task","description":"x"})", "missing field `completed`"},
      {R"({"kind":"task","description":"x","completed":false,"colour":"red"})", nullptr},
      {R"({"kind":"note"})", "missing field `document`"},
      {R"({"kind":"poem"})", nullptr},
      {R"({"document":{}})", "missing field `kind`"},
      {R"({"kind":"object","object":{"version":1,"data":{"kind":"table"}},"extra":1})", nullptr},
      {R"({"kind":"media","asset":{"version":1,"kind":"pdf","mime":"application/pdf","bytes":1,)"
       R"("digest":"x","name":"a.pdf","origin":{"kind":"imported"}},"extra":1})",
       nullptr},
      {R"({"kind":"media","asset":{"version":1,"kind":"pdf","mime":"application/pdf","bytes":1,)"
       R"("digest":"x","name":"a.pdf","origin":{"kind":"fetched","url":"https://a.example/",)"
       R"("observed_at":"2025-03-01","extra":1}}})",
       nullptr},
  };
  for (const Case& c : refused) {
    const auto content = corvane_json::from_text<ResourceContent>(c.text);
    ASSERT_FALSE(content.has_value()) << c.text;
    if (c.message != nullptr) {
      EXPECT_TRUE(content.error().message().starts_with(c.message))
          << c.text << ": " << content.error().display();
    }
  }
}

TEST(ResourceRecordJson, DraftAndRecordExactTexts) {
  ResourceDraft draft = resource_draft_with(resource_content_of(kResourceObjectContent), "Prices");
  draft.pinned = true;
  draft.related = {std::string(kResourceId)};
  const ResourceRecord record{.id = "01HZX3Q2V0K8M5N6P7R8S9T0AC",
                              .revision = "3",
                              .created_at = "1700000000000",
                              .updated_at = "1700000000500",
                              .trashed = false,
                              .draft = draft};
  const std::string draft_text = std::string(R"({"title":"Prices","pinned":true,"content":)") +
                                 kResourceObjectContent + R"(,"related":["01HZX3Q2V0K8M5N6P7R8S9T0AB"]})";
  EXPECT_EQ(corvane_json::to_json(draft), draft_text);
  EXPECT_EQ(corvane_json::to_json(record),
            R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AC","revision":"3","created_at":"1700000000000",)"
            R"("updated_at":"1700000000500","trashed":false,"draft":)" +
                draft_text + "}");
  const auto read = corvane_json::from_text<ResourceDraft>(draft_text);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  EXPECT_EQ(*read, draft);
  EXPECT_FALSE(corvane_json::from_text<ResourceDraft>(R"({"title":"A","pinned":false,"content":)" +
                                                      std::string(kResourceObjectContent) + "}")
                   .has_value());
}

TEST(ResourceSummaryJson, EveryKeyIsWrittenNullsIncluded) {
  ResourceSummary note;
  note.id = kResourceId;
  note.revision = "1";
  note.title = "N";
  note.updated_at = "5";
  EXPECT_EQ(
      corvane_json::to_json(note),
      R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","revision":"1","title":"N","pinned":false,"updated_at":"5",)"
      R"("completed":null,"due_date":null,"due_time":null,"status":null,"assignee":null,"origin":null,)"
      R"("context":null,"sort_key":null,"work":null})");
  ResourceSummary task = note;
  task.completed = false;
  task.status = TaskStatus::Active;
  task.assignee = TaskActor::Agent;
  task.origin = TaskActor::User;
  task.due_date = "2025-03-01";
  EXPECT_EQ(
      corvane_json::to_json(task),
      R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","revision":"1","title":"N","pinned":false,"updated_at":"5",)"
      R"("completed":false,"due_date":"2025-03-01","due_time":null,"status":"active","assignee":"agent",)"
      R"("origin":"user","context":null,"sort_key":null,"work":null})");
}

TEST(TaskValidate, EachRuleBroken) {
  struct Case {
    const char* name;
    void (*change)(ResourceContent::Task&);
    bool valid;
  };
  const Case cases[] = {
      {"open task", [](ResourceContent::Task&) {}, true},
      {"list and inbox",
       [](ResourceContent::Task& t) { t.details.list = std::string(kResourceId), t.details.inbox = true; },
       false},
      {"inbox without list", [](ResourceContent::Task& t) { t.details.inbox = true; }, true},
      {"list in lower case", [](ResourceContent::Task& t) { t.details.list = "01hzx3q2v0k8m5n6p7r8s9t0ab"; },
       false},
      {"100 steps",
       [](ResourceContent::Task& t) {
         for (std::size_t i = 0; i < 100; ++i)
           t.details.steps.push_back({"step-" + resource_id_number(i), "Step", false});
       },
       true},
      {"101 steps",
       [](ResourceContent::Task& t) {
         for (std::size_t i = 0; i < 101; ++i)
           t.details.steps.push_back({"step-" + resource_id_number(i), "Step", false});
       },
       false},
      {"two steps with one id",
       [](ResourceContent::Task& t) {
         t.details.steps = {{"step-0000000000001", "A", false}, {"step-0000000000001", "B", true}};
       },
       false},
      {"step id of 15 bytes",
       [](ResourceContent::Task& t) {
         t.details.steps = {{"step-0000000001", "A", false}};
       },
       false},
      {"step id with underscore",
       [](ResourceContent::Task& t) {
         t.details.steps = {{"step_000000000001", "A", false}};
       },
       false},
      {"step title of spaces",
       [](ResourceContent::Task& t) {
         t.details.steps = {{"step-0000000000001", "   ", false}};
       },
       false},
      {"step title of 1,025 bytes",
       [](ResourceContent::Task& t) {
         t.details.steps = {{"step-0000000000001", std::string(1025, 'a'), false}};
       },
       false},
      {"description of 16,384 bytes",
       [](ResourceContent::Task& t) { t.description = std::string(16384, 'a'); }, true},
      {"description of 16,385 bytes",
       [](ResourceContent::Task& t) { t.description = std::string(16385, 'a'); }, false},
      {"NUL in description", [](ResourceContent::Task& t) { t.description = std::string("a\0b", 3); }, false},
      {"deadline 2023-02-29", [](ResourceContent::Task& t) { t.details.deadline = "2023-02-29"; }, false},
      {"deadline 2024-02-29", [](ResourceContent::Task& t) { t.details.deadline = "2024-02-29"; }, true},
      {"duration 0", [](ResourceContent::Task& t) { t.details.duration = 0; }, false},
      {"duration 1", [](ResourceContent::Task& t) { t.details.duration = 1; }, true},
      {"duration 10,080", [](ResourceContent::Task& t) { t.details.duration = 10080; }, true},
      {"duration 10,081", [](ResourceContent::Task& t) { t.details.duration = 10081; }, false},
      {"due date 2024-04-31", [](ResourceContent::Task& t) { t.due_date = "2024-04-31"; }, false},
      {"time without date", [](ResourceContent::Task& t) { t.due_time = "09:30"; }, false},
      {"time with date", [](ResourceContent::Task& t) { t.due_date = "2025-03-01", t.due_time = "09:30"; },
       true},
      {"time 9:30", [](ResourceContent::Task& t) { t.due_date = "2025-03-01", t.due_time = "9:30"; }, false},
      {"completed while active",
       [](ResourceContent::Task& t) { t.completed = true, t.status = TaskStatus::Active; }, false},
      {"done but not completed", [](ResourceContent::Task& t) { t.status = TaskStatus::Done; }, false},
      {"done and completed",
       [](ResourceContent::Task& t) { t.completed = true, t.status = TaskStatus::Done; }, true},
      {"javascript context",
       [](ResourceContent::Task& t) { t.context = TaskContext{.url = "javascript:void(0)", .title = ""}; },
       false},
      {"https context with empty title",
       [](ResourceContent::Task& t) { t.context = TaskContext{.url = "https://example.com/", .title = ""}; },
       true},
      {"empty sort key", [](ResourceContent::Task& t) { t.sort_key = ""; }, false},
      {"sort key with a space", [](ResourceContent::Task& t) { t.sort_key = "a b"; }, false},
      {"sort key of 64 bytes", [](ResourceContent::Task& t) { t.sort_key = std::string(64, '~'); }, true},
      {"sort key of 65 bytes", [](ResourceContent::Task& t) { t.sort_key = std::string(65, '!'); }, false},
      {"sort key with non-ASCII", [](ResourceContent::Task& t) { t.sort_key = "\xc3\xa9"; }, false},
      {"work in lower case", [](ResourceContent::Task& t) { t.work = "01hzx3q2v0k8m5n6p7r8s9t0ab"; }, false},
      {"work canonical", [](ResourceContent::Task& t) { t.work = std::string(kResourceId); }, true},
  };
  for (const Case& c : cases) {
    ResourceContent::Task task = resource_open_task();
    c.change(task);
    EXPECT_EQ(validate(task), c.valid) << c.name;
    EXPECT_EQ(validate(resource_draft_with(ResourceContent{task})), c.valid) << c.name << " (as a draft)";
  }
}

TEST(ResourceDraftValidate, EachRuleBroken) {
  std::vector<std::string> related64;
  for (std::size_t i = 0; i < 64; ++i) related64.push_back(resource_id_number(i));
  std::vector<std::string> related65 = related64;
  related65.push_back(resource_id_number(64));
  struct Case {
    const char* name;
    ResourceDraft draft;
    bool valid;
  };
  const auto with_related = [](std::vector<std::string> related) {
    ResourceDraft draft = resource_draft_with(resource_content_of(kResourceNoteContent));
    draft.related = std::move(related);
    return draft;
  };
  const Case cases[] = {
      {"note", resource_draft_with(resource_content_of(kResourceNoteContent)), true},
      {"title of spaces and a tab", resource_draft_with(resource_content_of(kResourceNoteContent), " \t "),
       false},
      {"empty title", resource_draft_with(resource_content_of(kResourceNoteContent), ""), false},
      {"title of 1,024 bytes",
       resource_draft_with(resource_content_of(kResourceNoteContent), std::string(1024, 'a')), true},
      {"title of 1,025 bytes",
       resource_draft_with(resource_content_of(kResourceNoteContent), std::string(1025, 'a')), false},
      {"NUL between letters",
       resource_draft_with(resource_content_of(kResourceNoteContent), std::string("a\0b", 3)), false},
      {"64 related", with_related(related64), true},
      {"65 related", with_related(related65), false},
      {"one related twice",
       with_related({resource_id_number(1), resource_id_number(2), resource_id_number(1)}), false},
      {"related in lower case", with_related({"01hzx3q2v0k8m5n6p7r8s9t0ab"}), false},
      {"document without children",
       resource_draft_with(
           resource_content_of(R"({"kind":"note","document":{"version":1,"document":{"type":"doc"}}})")),
       false},
      {"object", resource_draft_with(resource_content_of(kResourceObjectContent)), true},
      {"object of version 2",
       resource_draft_with(
           resource_content_of(R"({"kind":"object","object":{"version":2,"data":{"kind":"table"}}})")),
       false},
      {"media", resource_draft_with(resource_content_of(kResourceMediaContent)), true},
      {"media without its digest",
       resource_draft_with(
           resource_content_of(R"({"kind":"media","asset":{"version":1,"kind":"image","mime":"image/png",)"
                               R"("bytes":2048,"digest":"","name":"cat.png","origin":{"kind":"imported"},)"
                               R"("width":640,"height":480}})")),
       false},
      {"task", resource_draft_with(ResourceContent{resource_open_task()}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.draft), c.valid) << c.name;
}

}  // namespace
}  // namespace corvane_core::resources
