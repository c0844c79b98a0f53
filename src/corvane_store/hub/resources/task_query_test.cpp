#include "corvane_store/hub/resources/task_query.hpp"

#include <string>

#include <gtest/gtest.h>

namespace corvane_store::hub::resources::task_query {
namespace {

using corvane_core::resources::TaskQuery;
using corvane_core::resources::TaskView;

TaskQuery listing() {
  return TaskQuery{
      .list = "01ARZ3NDEKTSV4RRFFQ69G5FAV",
      .view = TaskView::Upcoming,
      .today = "2026-03-01",
      .search = "milk",
      .after = std::nullopt,
      .limit = 50,
  };
}

const TaskSortKey kLast{2, 1, 0, 1, "m", "2026-03-02", "09:30", "01BX5ZZKBKACTAV9WEVGEMMVRZ"};

TEST(TaskCursor, IsTheCompactTextOfTheRequestAndTheLastTask) {
  const std::string text = next_cursor(listing(), kLast);
  EXPECT_EQ(text,
            R"({"view":"upcoming","list":"01ARZ3NDEKTSV4RRFFQ69G5FAV","today":"2026-03-01","search":"milk",)"
            R"("position":[2,1,0,1,"m","2026-03-02","09:30","01BX5ZZKBKACTAV9WEVGEMMVRZ"]})");

  TaskQuery next = listing();
  next.after = text;
  EXPECT_EQ(cursor_position(next), kLast);

  TaskQuery first = listing();
  EXPECT_EQ(cursor_position(first), std::nullopt);
}

TEST(TaskCursor, RefusesACursorOfAnotherListing) {
  const std::string text = next_cursor(listing(), kLast);
  struct Case {
    const char* what;
    void (*change)(TaskQuery&);
  };
  const Case cases[] = {
      {"view", [](TaskQuery& q) { q.view = TaskView::Today; }},
      {"list", [](TaskQuery& q) { q.list = std::nullopt; }},
      {"today", [](TaskQuery& q) { q.today = "2026-03-02"; }},
      {"search", [](TaskQuery& q) { q.search = "Milk"; }},
      {"cursor text", [](TaskQuery& q) { q.after = "{}"; }},
  };
  for (const auto& c : cases) {
    TaskQuery request = listing();
    request.after = text;
    c.change(request);
    auto position = cursor_position(request);
    ASSERT_FALSE(position.has_value()) << c.what;
    EXPECT_EQ(to_string(position.error()), kInvalidTaskCursor) << c.what;
  }
  TaskQuery across_lists = listing();
  across_lists.list = std::nullopt;
  across_lists.after = next_cursor(across_lists, kLast);
  EXPECT_EQ(cursor_position(across_lists), kLast);
}

TEST(TaskCursor, DecodesStrictly) {
  auto null_list =
      decode_cursor(R"({"view":"all","list":null,"today":"","search":"","position":[0,0,0,0,"","","",""]})");
  ASSERT_TRUE(null_list.has_value()) << null_list.error().display();
  EXPECT_EQ(null_list->list, std::nullopt);
  auto left_out = decode_cursor(R"(["trash",null,"d","s",[1,2,3,4,"a","b","c","d"]])");
  ASSERT_TRUE(left_out.has_value()) << left_out.error().display();
  EXPECT_EQ(left_out->view, TaskView::Trash);

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"view":"all","today":"","search":"","position":[0,0,"0",0,"","","",""]})",
       "invalid type: string \"0\", expected i64"},
      {R"({"view":"all","today":"","search":"","position":[0,0,0,0,"","","",1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"view":"all","today":"","search":"","position":[0,0,0,0,"","",""]})",
       "invalid length 7, expected a tuple of size 8"},
      {R"({"view":"Today","today":"","search":"","position":[0,0,0,0,"","","",""]})",
       "unknown variant `Today`, expected one of `inbox`, `today`, `upcoming`, `all`, `completed`, `trash`"},
      {R"({"view":"all","today":"","position":[0,0,0,0,"","","",""]})", "missing field `search`"},
      {R"({"view":"all","today":"","search":"","position":[0,0,0,0,"","","",""],"limit":5})",
       "unknown field `limit`, expected one of `view`, `list`, `today`, `search`, `position`"},
      {R"(["all","d","s",[0,0,0,0,"","","",""]])", "invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_cursor(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

}  // namespace
}  // namespace corvane_store::hub::resources::task_query
