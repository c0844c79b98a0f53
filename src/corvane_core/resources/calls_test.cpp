#include "corvane_core/resources/calls.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::resources {
namespace {

constexpr const char* kCallRequestId = "request-00000001";  // 16 bytes
constexpr const char* kCallId = "01HZX3Q2V0K8M5N6P7R8S9T0AB";
constexpr const char* kCallNoteDraft =
    R"({"title":"Plan","pinned":false,"content":{"kind":"note","document":{"version":1,"document":)"
    R"({"type":"doc","content":[{"type":"paragraph"}]}}},"related":[]})";
constexpr const char* kCallTaskDraft =
    R"({"title":"Pay","pinned":false,"content":{"kind":"task","details":{"list":null,"inbox":true,)"
    R"("priority":"none","steps":[],"completed_at":null,"deadline":null,"duration":null},"description":"",)"
    R"("completed":false,"due_date":null,"status":"open","assignee":"user","origin":"user"},"related":[]})";
constexpr const char* kCallObjectDraft =
    R"({"title":"Prices","pinned":false,"content":{"kind":"object","object":{"version":1,"data":)"
    R"({"kind":"table"}}},"related":[]})";
constexpr const char* kCallPreservedDraft =
    R"({"title":"Prices","pinned":false,"content":{"kind":"object","object":{"version":1,"data":)"
    R"({"kind":"table"},"provenance":{"objective":"01HZX3Q2V0K8M5N6P7R8S9T0AC",)"
    R"("execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD","artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE",)"
    R"("basis":{"kind":"original"},"review":"user_acceptance"}}},"related":[]})";
constexpr const char* kCallMediaDraft =
    R"({"title":"Cat","pinned":false,"content":{"kind":"media","asset":{"version":1,"kind":"image",)"
    R"("mime":"image/png","bytes":2048,)"
    R"("digest":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08","name":"cat.png",)"
    R"("origin":{"kind":"imported"},"width":640,"height":480}},"related":[]})";
constexpr const char* kCallRecord =
    R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","revision":"4","created_at":"1","updated_at":"2","trashed":false,)"
    R"("draft":{"title":"Plan","pinned":false,"content":{"kind":"note","document":{"version":1,"document":)"
    R"({"type":"doc","content":[{"type":"paragraph"}]}}},"related":[]}})";
constexpr const char* kCallTaskList =
    R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","title":"Home","revision":"2","count":1,"deleted":false})";
constexpr const char* kCallCounts =
    R"({"inbox":1,"today":0,"overdue":0,"upcoming":0,"all":1,"completed":0,"trash":0})";
constexpr const char* kCallSummary =
    R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","revision":"4","title":"Plan","pinned":false,"updated_at":"2",)"
    R"("completed":null,"due_date":null,"due_time":null,"status":null,"assignee":null,"origin":null,)"
    R"("context":null,"sort_key":null,"work":null})";

std::string call_mutate(const std::string& intent, const std::string& request_id = kCallRequestId,
                        int version = 1) {
  return R"({"kind":"mutate","command":{"version":)" + std::to_string(version) + R"(,"request_id":")" +
         request_id + R"(","intent":)" + intent + "}}";
}

ResourceCall call_of(const std::string& text) {
  auto call = corvane_json::from_text<ResourceCall>(text);
  EXPECT_TRUE(call.has_value()) << text << ": " << call.error().display();
  return call ? std::move(*call) : ResourceCall{};
}

// Every call kind and every intent: the text reads, and the call writes exactly that text again.
TEST(ResourceCallJson, EveryKindAndIntentRoundTripsExactly) {
  const std::string texts[] = {
      R"({"kind":"acknowledge","request_id":"request-00000001"})",
      R"({"kind":"list","query":{"completed":null,"kind":"note","search":"","trashed":false,"after":null,"limit":20}})",
      R"({"kind":"list","query":{"completed":true,"kind":"task","search":"bank","trashed":true,"after":"c1","limit":5}})",
      R"({"kind":"list_tasks","query":{"list":"01HZX3Q2V0K8M5N6P7R8S9T0AB","view":"today","today":"2025-03-01",)"
      R"("search":"","after":null,"limit":50}})",
      R"({"kind":"task_overview","today":"2025-03-01"})",
      R"({"kind":"get","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})",
      call_mutate(R"({"kind":"create_task_list","title":"Home"})"),
      call_mutate(
          R"({"kind":"rename_task_list","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"2","title":"Work"})"),
      call_mutate(R"({"kind":"delete_task_list","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"2"})"),
      call_mutate(std::string(R"({"kind":"create","draft":)") + kCallNoteDraft + "}"),
      call_mutate(R"({"kind":"preserve_artifact","objective":"01HZX3Q2V0K8M5N6P7R8S9T0AC",)"
                  R"("execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD","artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE",)"
                  R"("basis":{"kind":"original"}})"),
      call_mutate(R"({"kind":"preserve_artifact","objective":"01HZX3Q2V0K8M5N6P7R8S9T0AC",)"
                  R"("execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD","artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE",)"
                  R"("basis":{"kind":"user_revision","revision":"3"},"title":"Kept"})"),
      call_mutate(
          std::string(
              R"({"kind":"replace","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"4","draft":)") +
          kCallTaskDraft + "}"),
      call_mutate(R"({"kind":"trash","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"4"})"),
      call_mutate(R"({"kind":"restore","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"5"})"),
      call_mutate(
          R"({"kind":"update_task","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","set":[{"field":"status","value":"done"}],)"
          R"("expect":[{"field":"title","value":"Pay"}]})"),
      call_mutate(
          R"({"kind":"update_task","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","set":[{"field":"pinned","value":true}],)"
          R"("expect":[]})"),
  };
  for (const std::string& text : texts) {
    const ResourceCall call = call_of(text);
    EXPECT_EQ(corvane_json::to_json(call), text);
    EXPECT_TRUE(validate(call)) << text;
  }
}

TEST(ResourceCallJson, MissingKeysThatMayBeMissingAndRefusals) {
  // "expect" read as empty; a query's null keys read as absent; the tag may come last.
  const ResourceCall update = call_of(call_mutate(
      R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","set":[{"field":"pinned","value":true}],"kind":"update_task"})"));
  const auto& intent = std::get<ResourceCall::Mutate>(update.value).command.intent;
  EXPECT_TRUE(std::get<ResourceIntent::UpdateTask>(intent.value).expect.empty());
  const ResourceCall list =
      call_of(R"({"kind":"list","query":{"kind":"media","search":"","trashed":false,"limit":1}})");
  EXPECT_EQ(std::get<ResourceCall::List>(list.value).query.completed, std::nullopt);

  const std::string refused[] = {
      R"({"kind":"get","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","extra":1})",
      R"({"kind":"fetch","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})",
      R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})",
      call_mutate(R"({"kind":"trash","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})"),
      call_mutate(R"({"kind":"trash","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":4})"),
      call_mutate(R"({"kind":"update_task","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})"),
      R"({"kind":"mutate","command":{"version":1,"request_id":"request-00000001","intent":{"kind":"trash",)"
      R"("id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"4"},"extra":true}})",
      R"({"kind":"list","query":{"kind":"note","search":"","trashed":false,"limit":1,"sort":"title"}})",
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(corvane_json::from_text<ResourceCall>(text).has_value()) << text;
  }
}

TEST(ResourceResponseJson, EveryKindWritesItsExactText) {
  const std::string texts[] = {
      R"({"kind":"acknowledged"})",
      std::string(R"({"kind":"record","record":)") + kCallRecord + "}",
      std::string(R"({"kind":"page","items":[)") + kCallSummary + R"(],"next":"c2"})",
      R"({"kind":"page","items":[],"next":null})",
      std::string(R"({"kind":"task_list_applied","request_id":"request-00000001","list":)") + kCallTaskList +
          "}",
      std::string(R"({"kind":"task_page","lists":[)") + kCallTaskList +
          R"(],"metadata":[{"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB",)"
          R"("list":null,"inbox":true,"priority":"none","steps":0,"steps_done":0,"completed_at":null,)"
          R"("deadline":null,"duration":null}],"items":[)" +
          kCallSummary + R"(],"next":null,"counts":)" + kCallCounts + "}",
      std::string(R"({"kind":"task_overview","lists":[],"counts":)") + kCallCounts + "}",
      std::string(R"({"kind":"applied","request_id":"request-00000001","applied_revision":"4","record":)") +
          kCallRecord + "}",
      R"({"kind":"error","error":"invalid"})",
  };
  for (const std::string& text : texts) {
    const auto response = corvane_json::from_text<ResourceResponse>(text);
    ASSERT_TRUE(response.has_value()) << text << ": " << response.error().display();
    EXPECT_EQ(corvane_json::to_json(*response), text);
  }
  const char* errors[] = {"invalid", "not_found", "conflict", "capacity", "unavailable", "outcome_unknown"};
  for (std::size_t i = 0; i < std::size(errors); ++i) {
    EXPECT_EQ(corvane_json::to_json(ResourceResponse{ResourceResponse::Error{.error = ResourceError(i)}}),
              std::string(R"({"kind":"error","error":")") + errors[i] + "\"}");
  }
  EXPECT_EQ(corvane_json::to_json(ResourceReply{
                .profile = std::nullopt, .response = {ResourceResponse::Error{ResourceError::Unavailable}}}),
            R"({"profile":null,"response":{"kind":"error","error":"unavailable"}})");
  EXPECT_EQ(corvane_json::to_json(
                ResourceReply{.profile = kCallId, .response = {ResourceResponse::Acknowledged{}}}),
            R"({"profile":"01HZX3Q2V0K8M5N6P7R8S9T0AB","response":{"kind":"acknowledged"}})");
}

TEST(ResourceCallValidate, EachRuleBroken) {
  const std::string id(kCallId);
  const auto list = [](const std::string& search, int limit, const std::string& after) {
    return R"({"kind":"list","query":{"kind":"note","search":")" + search + R"(","trashed":false,"after":)" +
           after + R"(,"limit":)" + std::to_string(limit) + "}}";
  };
  const auto list_tasks = [](const std::string& list_id, const std::string& today, const std::string& after,
                             int limit) {
    return R"({"kind":"list_tasks","query":{"list":)" + list_id + R"(,"view":"all","today":")" + today +
           R"(","search":"","after":)" + after + R"(,"limit":)" + std::to_string(limit) + "}}";
  };
  const auto quoted = [](std::string text) { return "\"" + text + "\""; };
  const auto update = [](const std::string& set, const std::string& expect) {
    return call_mutate(R"({"kind":"update_task","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","set":)" + set +
                       R"(,"expect":)" + expect + "}");
  };
  const std::string title_a = R"({"field":"title","value":"A"})";
  std::string seventeen = "[" + title_a;
  for (int i = 0; i < 16; ++i) seventeen += "," + title_a;
  seventeen += "]";
  const std::string rename_prefix =
      R"({"kind":"rename_task_list","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":)";
  const std::string preserve_prefix =
      R"({"kind":"preserve_artifact","objective":"01HZX3Q2V0K8M5N6P7R8S9T0AC",)"
      R"("execution":"01HZX3Q2V0K8M5N6P7R8S9T0AD","artifact":"01HZX3Q2V0K8M5N6P7R8S9T0AE","basis":{"kind":"original"})";
  struct Case {
    std::string name;
    std::string call;
    bool valid;
  };
  const Case cases[] = {
      {"request id of 15 bytes", R"({"kind":"acknowledge","request_id":"request-0000001"})", false},
      {"request id of 16 bytes", R"({"kind":"acknowledge","request_id":"request-00000001"})", true},
      {"request id of 128 bytes", R"({"kind":"acknowledge","request_id":")" + std::string(128, 'a') + "\"}",
       true},
      {"request id of 129 bytes", R"({"kind":"acknowledge","request_id":")" + std::string(129, 'a') + "\"}",
       false},
      {"request id with underscore", R"({"kind":"acknowledge","request_id":"request_00000001"})", false},
      {"list limit 0", list("", 0, "null"), false},
      {"list limit 101", list("", 101, "null"), false},
      {"list limit 100, search of 512", list(std::string(512, 's'), 100, "null"), true},
      {"list search of 513", list(std::string(513, 's'), 1, "null"), false},
      {"list cursor of 64", list("", 1, quoted(std::string(64, 'c'))), true},
      {"list cursor of 65", list("", 1, quoted(std::string(65, 'c'))), false},
      {"tasks cursor of 2,048", list_tasks("null", "2025-03-01", quoted(std::string(2048, 'c')), 10), true},
      {"tasks cursor of 2,049", list_tasks("null", "2025-03-01", quoted(std::string(2049, 'c')), 10), false},
      {"tasks today 2025-02-30", list_tasks("null", "2025-02-30", "null", 10), false},
      {"tasks list in lower case", list_tasks(quoted("01hzx3q2v0k8m5n6p7r8s9t0ab"), "2025-03-01", "null", 10),
       false},
      {"tasks list canonical", list_tasks(quoted(id), "2025-03-01", "null", 10), true},
      {"tasks limit 0", list_tasks("null", "2025-03-01", "null", 0), false},
      {"tasks limit 101", list_tasks("null", "2025-03-01", "null", 101), false},
      {"overview today 2024-02-29", R"({"kind":"task_overview","today":"2024-02-29"})", true},
      {"overview today 2023-02-29", R"({"kind":"task_overview","today":"2023-02-29"})", false},
      {"get lower case", R"({"kind":"get","id":"01hzx3q2v0k8m5n6p7r8s9t0ab"})", false},
      {"get first character 8", R"({"kind":"get","id":"80000000000000000000000000"})", false},
      {"mutate version 2", call_mutate(R"({"kind":"create_task_list","title":"Home"})", kCallRequestId, 2),
       false},
      {"mutate version 0", call_mutate(R"({"kind":"create_task_list","title":"Home"})", kCallRequestId, 0),
       false},
      {"mutate request id of 15",
       call_mutate(R"({"kind":"create_task_list","title":"Home"})", "request-0000001"), false},
      {"list title of 256",
       call_mutate(R"({"kind":"create_task_list","title":")" + std::string(256, 'a') + "\"}"), true},
      {"list title of 257",
       call_mutate(R"({"kind":"create_task_list","title":")" + std::string(257, 'a') + "\"}"), false},
      {"list title of spaces", call_mutate(R"({"kind":"create_task_list","title":"   "})"), false},
      {"list title with NUL", call_mutate(R"({"kind":"create_task_list","title":"a\u0000b"})"), false},
      {"rename to 257 bytes", call_mutate(rename_prefix + R"("2","title":")" + std::string(257, 'a') + "\"}"),
       false},
      {"rename to spaces", call_mutate(rename_prefix + R"("2","title":"  "})"), false},
      {"rename revision 01", call_mutate(rename_prefix + R"("01","title":"Work"})"), false},
      {"rename revision 0", call_mutate(rename_prefix + R"("0","title":"Work"})"), false},
      {"rename id lower case",
       call_mutate(
           R"({"kind":"rename_task_list","id":"01hzx3q2v0k8m5n6p7r8s9t0ab","expected_revision":"2","title":"W"})"),
       false},
      {"delete list revision +2",
       call_mutate(
           R"({"kind":"delete_task_list","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"+2"})"),
       false},
      {"trash revision empty",
       call_mutate(R"({"kind":"trash","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":""})"), false},
      {"restore id of 25",
       call_mutate(R"({"kind":"restore","id":"01HZX3Q2V0K8M5N6P7R8S9T0A","expected_revision":"1"})"), false},
      {"create note", call_mutate(std::string(R"({"kind":"create","draft":)") + kCallNoteDraft + "}"), true},
      {"create task", call_mutate(std::string(R"({"kind":"create","draft":)") + kCallTaskDraft + "}"), true},
      {"create object", call_mutate(std::string(R"({"kind":"create","draft":)") + kCallObjectDraft + "}"),
       true},
      {"create object with provenance",
       call_mutate(std::string(R"({"kind":"create","draft":)") + kCallPreservedDraft + "}"), false},
      {"create valid media", call_mutate(std::string(R"({"kind":"create","draft":)") + kCallMediaDraft + "}"),
       false},
      {"create blank title",
       call_mutate(
           R"({"kind":"create","draft":{"title":" ","pinned":false,"content":{"kind":"note","document":)"
           R"({"version":1,"document":{"type":"doc","content":[{"type":"paragraph"}]}}},"related":[]}})"),
       false},
      {"replace media",
       call_mutate(R"({"kind":"replace","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"4","draft":)" +
                   std::string(kCallMediaDraft) + "}"),
       false},
      {"replace object with provenance",
       call_mutate(R"({"kind":"replace","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"4","draft":)" +
                   std::string(kCallPreservedDraft) + "}"),
       false},
      {"replace revision 04",
       call_mutate(
           R"({"kind":"replace","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"04","draft":)" +
           std::string(kCallNoteDraft) + "}"),
       false},
      {"preserve without title", call_mutate(preserve_prefix + "}"), true},
      {"preserve title of three spaces", call_mutate(preserve_prefix + R"(,"title":"   "})"), false},
      {"preserve title of 1,024",
       call_mutate(preserve_prefix + R"(,"title":")" + std::string(1024, 't') + "\"}"), true},
      {"preserve title of 1,025",
       call_mutate(preserve_prefix + R"(,"title":")" + std::string(1025, 't') + "\"}"), false},
      {"update empty set", update("[]", "[]"), false},
      {"update empty expect", update("[" + title_a + "]", "[]"), true},
      {"update set names title twice", update("[" + title_a + "," + title_a + "]", "[]"), false},
      {"update expect names title twice", update("[" + title_a + "]", "[" + title_a + "," + title_a + "]"),
       false},
      {"update 17 fields", update(seventeen, "[]"), false},
      {"update id lower case",
       call_mutate(R"({"kind":"update_task","id":"01hzx3q2v0k8m5n6p7r8s9t0ab","set":[)" + title_a + "]}"),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(call_of(c.call)), c.valid) << c.name;
}

TEST(ResourceDescriptions, EveryRecordIsDescribedUnderItsOwnName) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<ResourceCall>(collection);
  corvane_json::describe<ResourceReply>(collection);
  const char* names[] = {"ResourceKind",   "ResourceContent", "MediaAssetV1",    "MediaKind",
                         "MediaOrigin",    "WorkObjectV1",    "WorkObjectBasis", "ResourceDraft",
                         "ResourceRecord", "ResourceIntent",  "ResourceQuery",   "ResourceReply",
                         "ResourceError",  "TaskDetails",     "TaskStatus",      "TaskPriority",
                         "TaskContext",    "TaskCounts",      "TaskField",       "ResourceCommand"};
  for (const char* name : names) {
    const corvane_json::NamedDescription* description =
        collection.find(std::string("corvane_core::resources::") + name);
    ASSERT_NE(description, nullptr) << name;
    EXPECT_EQ(description->name, name);
    EXPECT_EQ(description->module_path, "corvane_core::resources");
  }
  const corvane_json::NamedDescription* list = collection.find("corvane_core::resources::TaskList");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->doc, " A named list of tasks.");
}

}  // namespace
}  // namespace corvane_core::resources
