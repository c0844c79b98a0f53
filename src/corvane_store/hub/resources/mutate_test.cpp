#include "corvane_store/hub/resources/mutate.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/hub/resources/call.hpp"
#include "corvane_store/hub/resources/reads.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::resources {
namespace {

using namespace corvane_store::schema_test_support;

using corvane_core::resources::ResourceCall;
using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceResponse;

std::string resources_task(std::string_view title, std::string_view extra = "",
                           std::string_view details = R"("inbox":true)") {
  return R"({"title":")" + std::string(title) + R"(","pinned":false,"content":{"kind":"task","details":{)" +
         std::string(details) + R"(},"description":"","completed":false)" + std::string(extra) +
         R"(},"related":[]})";
}

constexpr std::string_view kResourcesObject =
    R"({"title":"Prices","pinned":false,"content":{"kind":"object","object":{"version":1,"data":)"
    R"({"kind":"table"}}},"related":[]})";

class ResourceTables : public ::testing::Test {
 protected:
  ResourceTables() : db(open_profile_file(dir.path() / "profile.sqlite")) {
    build_to(db, migrations::profile_family(), migrations::kProfileVersion);
  }

  ResourceResponse call(const std::string& json, std::int64_t now = 1000) {
    auto parsed = corvane_json::from_text<ResourceCall>(json);
    EXPECT_TRUE(parsed.has_value()) << json << ": " << (parsed ? "" : parsed.error().display());
    if (!parsed) return {};
    return carry_out(db, *parsed, now);
  }

  ResourceResponse mutate(const std::string& intent, std::string_view request_id, std::int64_t now = 1000) {
    return call(R"({"kind":"mutate","command":{"version":1,"request_id":")" + std::string(request_id) +
                    R"(","intent":)" + intent + "}}",
                now);
  }

  static std::optional<ResourceError> error_of(const ResourceResponse& response) {
    if (const auto* error = std::get_if<ResourceResponse::Error>(&response.value)) return error->error;
    return std::nullopt;
  }

  static corvane_core::resources::ResourceRecord applied(const ResourceResponse& response) {
    const auto* applied = std::get_if<ResourceResponse::Applied>(&response.value);
    EXPECT_NE(applied, nullptr) << corvane_json::to_json(response);
    return applied ? applied->record : corvane_core::resources::ResourceRecord{};
  }

  static corvane_core::resources::TaskList list_of(const ResourceResponse& response) {
    const auto* applied = std::get_if<ResourceResponse::TaskListApplied>(&response.value);
    EXPECT_NE(applied, nullptr) << corvane_json::to_json(response);
    return applied ? applied->list : corvane_core::resources::TaskList{};
  }

  std::string create(std::string_view draft, std::string_view request_id) {
    return applied(mutate(R"({"kind":"create","draft":)" + std::string(draft) + "}", request_id)).id;
  }

  std::int64_t rows() { return query_int(db, "SELECT count(*) FROM user_resources"); }
  std::int64_t usage() { return query_int(db, "SELECT bytes FROM user_resource_usage WHERE id=1"); }
  std::int64_t body_bytes() {
    return query_int(db, "SELECT coalesce(sum(length(CAST(body AS BLOB))),0) FROM user_resources");
  }

  corvane_base::TempDir dir;
  corvane_sqlite::Database db;
};

TEST_F(ResourceTables, ACreationIsAnsweredFromItsReceiptAcrossAcknowledgement) {
  const std::string create = R"({"kind":"create","draft":)" + resources_task("Pay") + "}";
  const auto first = applied(mutate(create, "request-create-0001"));
  const auto again = applied(mutate(create, "request-create-0001"));
  EXPECT_EQ(first.id, again.id);
  EXPECT_EQ(first.revision, "1");
  EXPECT_EQ(again.revision, "1");
  EXPECT_EQ(rows(), 1);
  // The same request id with another command is not a repeat.
  EXPECT_EQ(error_of(mutate(R"({"kind":"create","draft":)" + resources_task("Pay rent") + "}",
                            "request-create-0001")),
            ResourceError::Conflict);
  // A creation's receipt is retained through acknowledgement; a trash's is not, and a resent trash then meets
  // its stale revision.
  const std::string trash = R"({"kind":"trash","id":")" + first.id + R"(","expected_revision":"1"})";
  EXPECT_TRUE(applied(mutate(trash, "request-trash-00001")).trashed);
  EXPECT_TRUE(std::holds_alternative<ResourceResponse::Acknowledged>(
      call(R"({"kind":"acknowledge","request_id":"request-create-0001"})").value));
  EXPECT_TRUE(std::holds_alternative<ResourceResponse::Acknowledged>(
      call(R"({"kind":"acknowledge","request_id":"request-trash-00001"})").value));
  EXPECT_EQ(applied(mutate(create, "request-create-0001")).id, first.id);
  EXPECT_EQ(error_of(mutate(trash, "request-trash-00001")), ResourceError::Conflict);
  EXPECT_EQ(rows(), 1);
}

TEST_F(ResourceTables, TaskListsRenameByExactRevisionAndDeletionMovesTasksToTheInbox) {
  const auto list =
      list_of(mutate(R"({"kind":"create_task_list","title":"  Home  "})", "request-list-00001"));
  EXPECT_EQ(list.title, "Home");
  EXPECT_EQ(list.revision, "1");
  EXPECT_EQ(list_of(mutate(R"({"kind":"rename_task_list","id":")" + list.id +
                               R"(","expected_revision":"1","title":"House"})",
                           "request-list-00002"))
                .revision,
            "2");
  EXPECT_EQ(error_of(mutate(R"({"kind":"rename_task_list","id":")" + list.id +
                                R"(","expected_revision":"02","title":"X"})",
                            "request-list-00003")),
            ResourceError::Invalid);
  // A revision is compared as text, so only the canonical form can match; the call check refuses others.
  EXPECT_EQ(error_of(mutate(R"({"kind":"rename_task_list","id":")" + list.id +
                                R"(","expected_revision":"1","title":"X"})",
                            "request-list-00005")),
            ResourceError::Conflict);
  const std::string in_list = R"("list":")" + list.id + R"(","inbox":false)";
  const std::string a = create(resources_task("A", "", in_list), "request-task-00001");
  const std::string b = create(resources_task("B", "", in_list), "request-task-00002");
  // A task may name only a live list.
  EXPECT_EQ(error_of(mutate(
                R"({"kind":"create","draft":)" +
                    resources_task("C", "", R"("list":"01HZX3Q2V0K8M5N6P7R8S9T0AB","inbox":false)") + "}",
                "request-task-00003")),
            ResourceError::NotFound);

  const auto deleted =
      list_of(mutate(R"({"kind":"delete_task_list","id":")" + list.id + R"(","expected_revision":"2"})",
                     "request-list-00004"));
  EXPECT_TRUE(deleted.deleted);
  for (const auto& id : {a, b}) {
    const auto record = applied(mutate(R"({"kind":"trash","id":")" + id + R"(","expected_revision":"2"})",
                                       "request-trash-" + id.substr(20)));
    const auto& task = std::get<corvane_core::resources::ResourceContent::Task>(record.draft.content.value);
    EXPECT_FALSE(task.details.list.has_value());
    EXPECT_TRUE(task.details.inbox);
  }
  const auto overview = call(R"({"kind":"task_overview","today":"2026-01-10"})");
  const auto& counts = std::get<ResourceResponse::TaskOverview>(overview.value);
  EXPECT_TRUE(counts.lists.empty());
  EXPECT_EQ(counts.counts.trash, 2u);
}

TEST_F(ResourceTables, TheTwoHundredFiftySeventhLiveListIsRefused) {
  std::string last;
  for (int i = 0; i < 256; ++i) {
    last = list_of(mutate(R"({"kind":"create_task_list","title":"L"})",
                          "request-list-" + std::to_string(10000 + i)))
               .id;
  }
  EXPECT_EQ(error_of(mutate(R"({"kind":"create_task_list","title":"L"})", "request-list-overflow")),
            ResourceError::Capacity);
  list_of(mutate(R"({"kind":"delete_task_list","id":")" + last + R"(","expected_revision":"1"})",
                 "request-list-delete"));
  list_of(mutate(R"({"kind":"create_task_list","title":"L"})", "request-list-overflow"));
}

TEST_F(ResourceTables, ADoneTaskKeepsItsFirstCompletionTimeUntilReopened) {
  const std::string id = create(resources_task("Pay"), "request-task-00001");
  auto set = [&](std::string_view field, std::int64_t now, std::string_view request) {
    return applied(mutate(R"({"kind":"update_task","id":")" + id + R"(","set":[)" + std::string(field) + "]}",
                          request, now));
  };
  auto completed_at = [](const corvane_core::resources::ResourceRecord& record) {
    return std::get<corvane_core::resources::ResourceContent::Task>(record.draft.content.value)
        .details.completed_at;
  };
  EXPECT_EQ(completed_at(set(R"({"field":"status","value":"done"})", 100, "request-update-0001")), "100");
  EXPECT_EQ(completed_at(set(R"({"field":"title","value":"Paid"})", 200, "request-update-0002")), "100");
  EXPECT_EQ(query_text(db, "SELECT task_completed_at FROM user_resources"), "100");
  EXPECT_EQ(completed_at(set(R"({"field":"status","value":"open"})", 300, "request-update-0003")),
            std::nullopt);
  EXPECT_TRUE(query_optional_text(db, "SELECT task_completed_at FROM user_resources") == std::nullopt);
}

TEST_F(ResourceTables, RuleFailuresWriteNothing) {
  const std::string task = create(resources_task("Pay"), "request-task-00001");
  const std::string note =
      R"({"title":"Plan","pinned":false,"content":{"kind":"note","document":{"version":1,"document":)"
      R"({"type":"doc","content":[{"type":"paragraph"}]}}},"related":[]})";
  std::string related = std::string(kResourcesObject);
  related.replace(related.find(R"("related":[])"), 12, R"("related":["01HZX3Q2V0K8M5N6P7R8S9T0AB"])");
  struct Case {
    std::string name;
    std::string intent;
    ResourceError error;
  };
  const std::vector<Case> cases = {
      {"note creation", R"({"kind":"create","draft":)" + note + "}", ResourceError::Invalid},
      {"replace by another kind",
       R"({"kind":"replace","id":")" + task + R"(","expected_revision":"1","draft":)" +
           std::string(kResourcesObject) + "}",
       ResourceError::Conflict},
      {"stale revision", R"({"kind":"trash","id":")" + task + R"(","expected_revision":"2"})",
       ResourceError::Conflict},
      {"missing resource", R"({"kind":"trash","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","expected_revision":"1"})",
       ResourceError::NotFound},
      {"missing related resource", R"({"kind":"create","draft":)" + related + "}", ResourceError::NotFound},
  };
  const std::int64_t before_usage = usage();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(error_of(mutate(cases[i].intent, "request-rule-" + std::to_string(1000 + i))), cases[i].error)
        << cases[i].name;
  }
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(usage(), before_usage);
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM user_resource_receipts"), 1);
}

TEST_F(ResourceTables, TheBodyBytesMayReachTheLimitButNotPassIt) {
  const std::string draft = std::string(kResourcesObject);
  const auto body =
      corvane_json::to_json(*corvane_json::from_text<corvane_core::resources::ResourceDraft>(draft));
  const std::int64_t size = static_cast<std::int64_t>(body.size());
  // The usage row stands for bodies already stored; set it just below the limit.
  exec_text(db, "UPDATE user_resource_usage SET bytes=" + std::to_string(kMaxResourceBytes - size + 1));
  EXPECT_EQ(error_of(mutate(R"({"kind":"create","draft":)" + draft + "}", "request-limit-0001")),
            ResourceError::Capacity);
  exec_text(db, "UPDATE user_resource_usage SET bytes=" + std::to_string(kMaxResourceBytes - size));
  create(draft, "request-limit-0002");
  EXPECT_EQ(usage(), kMaxResourceBytes);
}

TEST_F(ResourceTables, UsageIsTheSumOfBodiesAfterEveryKindOfWrite) {
  const std::string a = create(resources_task("A"), "request-usage-0001");
  create(std::string(kResourcesObject), "request-usage-0002");
  applied(mutate(R"({"kind":"replace","id":")" + a + R"(","expected_revision":"1","draft":)" +
                     resources_task("A much longer title than before") + "}",
                 "request-usage-0003"));
  EXPECT_EQ(usage(), body_bytes());
  exec_text(db,
            "INSERT INTO user_resources(id,kind,revision,title,pinned,trashed,created_at,updated_at,body,"
            "search_text) VALUES('01HZX3Q2V0K8M5N6P7R8S9T0AB','note',1,'n',0,0,1,1,'{}','')");
  ASSERT_TRUE(retire_legacy_notes(db, {"01HZX3Q2V0K8M5N6P7R8S9T0AB"}).has_value());
  EXPECT_EQ(usage(), body_bytes());
}

TEST_F(ResourceTables, PagesGoPinnedFirstThenNewestWithAResumableCursor) {
  const std::string first = create(resources_task("one"), "request-page-00001");
  const std::string second = create(resources_task("two"), "request-page-00002");
  std::string pinned_task = resources_task("three");
  pinned_task.replace(pinned_task.find(R"("pinned":false)"), 14, R"("pinned":true)");
  const std::string pinned = create(pinned_task, "request-page-00003");
  auto page = [&](std::string_view after) {
    const std::string cursor = after.empty() ? "" : R"(,"after":")" + std::string(after) + R"(")";
    return call(R"({"kind":"list","query":{"kind":"task","search":"","trashed":false,"limit":2)" + cursor +
                "}}");
  };
  const auto one = std::get<ResourceResponse::Page>(page("").value);
  ASSERT_EQ(one.items.size(), 2u);
  EXPECT_EQ(one.items[0].id, pinned);
  EXPECT_EQ(one.items[1].id, std::max(first, second));
  EXPECT_EQ(one.next, "0:" + one.items[1].id);
  const auto two = std::get<ResourceResponse::Page>(page(*one.next).value);
  ASSERT_EQ(two.items.size(), 1u);
  EXPECT_EQ(two.items[0].id, std::min(first, second));
  EXPECT_FALSE(two.next.has_value());
  for (std::string_view bad : {"2:01HZX3Q2V0K8M5N6P7R8S9T0AB", "1:not-an-id"}) {
    EXPECT_EQ(error_of(page(bad)), ResourceError::Invalid) << bad;
  }
  // The search is over the lower-cased title and texts.
  const auto found =
      call(R"({"kind":"list","query":{"kind":"task","search":"THREE","trashed":false,"limit":5}})");
  ASSERT_EQ(std::get<ResourceResponse::Page>(found.value).items.size(), 1u);
}

TEST_F(ResourceTables, TaskViewsSortOverdueFirstAndDoneLast) {
  // Due in three days but with yesterday's deadline: overdue.
  const std::string overdue = create(
      resources_task("deadline", R"(,"due_date":"2026-01-13")", R"("inbox":true,"deadline":"2026-01-09")"),
      "request-view-00001");
  const std::string today =
      create(resources_task("today", R"(,"due_date":"2026-01-10")"), "request-view-00002");
  const std::string undated = create(resources_task("someday"), "request-view-00003");
  const std::string done = create(resources_task("done"), "request-view-00004");
  applied(mutate(R"({"kind":"update_task","id":")" + done + R"(","set":[{"field":"status","value":"done"}]})",
                 "request-view-00005"));
  auto view = [&](std::string_view name, std::string_view search = "", std::string_view after = "",
                  int limit = 10) {
    const std::string cursor =
        after.empty() ? "" : R"(,"after":)" + corvane_json::to_json(std::string(after));
    return call(R"({"kind":"list_tasks","query":{"view":")" + std::string(name) +
                R"(","today":"2026-01-10","search":")" + std::string(search) + R"(","limit":)" +
                std::to_string(limit) + cursor + "}}");
  };
  const auto all = std::get<ResourceResponse::TaskPage>(view("all").value);
  std::vector<std::string> order;
  for (const auto& item : all.items) order.push_back(item.id);
  EXPECT_EQ(order, (std::vector<std::string>{overdue, today, undated, done}));
  EXPECT_EQ(all.counts.overdue, 1u);
  EXPECT_EQ(all.counts.today, 2u);
  EXPECT_EQ(all.counts.upcoming, 0u);
  EXPECT_EQ(all.counts.all, 3u);
  EXPECT_EQ(all.counts.completed, 1u);
  ASSERT_EQ(std::get<ResourceResponse::TaskPage>(view("today").value).items.size(), 2u);

  const auto first = std::get<ResourceResponse::TaskPage>(view("all", "", "", 2).value);
  ASSERT_TRUE(first.next.has_value());
  const auto rest = std::get<ResourceResponse::TaskPage>(view("all", "", *first.next, 2).value);
  ASSERT_EQ(rest.items.size(), 2u);
  EXPECT_EQ(rest.items[0].id, undated);
  EXPECT_EQ(error_of(view("all", "other", *first.next, 2)), ResourceError::Invalid);
}

TEST_F(ResourceTables, ReceiptsAreCutToTheNewestThousandAtOpen) {
  const std::string id = create(resources_task("A"), "request-trim-000000");
  exec_text(db,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1500) "
            "INSERT INTO user_resource_receipts(request_id,digest,resource_id,revision,retained) "
            "SELECT printf('request-trim-%06d',i),zeroblob(32),'" +
                id + "',1,1 FROM n");
  ASSERT_TRUE(trim_receipts(db).has_value());
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM user_resource_receipts"), kReceiptsKeptAtOpen);
  EXPECT_EQ(query_text(db, "SELECT min(request_id) FROM user_resource_receipts"), "request-trim-000501");
}

}  // namespace
}  // namespace corvane_store::hub::resources
