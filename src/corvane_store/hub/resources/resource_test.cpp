#include "corvane_store/hub/resources/resource.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"

namespace corvane_store::hub::resources {
namespace {

constexpr std::string_view kTask =
    R"({"title":"Buy milk","pinned":true,"content":{"kind":"task","description":"","completed":false},"related":[]})";

TEST(StoredResourceDraft, DecodesStrictly) {
  auto draft = decode_resource_draft(kTask);
  ASSERT_TRUE(draft.has_value()) << draft.error().display();
  EXPECT_EQ(draft->title, "Buy milk");
  EXPECT_TRUE(draft->related.empty());
  EXPECT_EQ(decode_resource_draft(corvane_json::to_json(*draft)), *draft);

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"title":"t","pinned":false,"content":{"kind":"task","description":"","completed":false}})",
       "missing field `related`"},
      {R"({"title":"t","pinned":false,"content":{"kind":"task","description":"","completed":false},"related":[],"x":1})",
       "unknown field `x`, expected one of `title`, `pinned`, `content`, `related`"},
      {R"({"title":"t","pinned":false,"content":"task","related":[]})",
       "invalid type: string \"task\", expected internally tagged enum ResourceContent"},
      {R"(["t",false])", "invalid length 2, expected struct ResourceDraft with 4 elements"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_resource_draft(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

class StoredResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = corvane_sqlite::Database::open(dir_ / "profile.sqlite", {});
    ASSERT_TRUE(opened.has_value());
    db_.emplace(std::move(*opened));
    // The columns the reader selects, as the profile schema declares them; the body's size check is left
    // out so that the reader's own limit can be reached.
    ASSERT_TRUE(
        db_->exec("CREATE TABLE user_resources (id TEXT PRIMARY KEY NOT NULL, revision INTEGER NOT NULL, "
                  "pinned INTEGER NOT NULL, trashed INTEGER NOT NULL, created_at INTEGER NOT NULL, "
                  "updated_at INTEGER NOT NULL, body TEXT NOT NULL) STRICT"));
  }
  void store(std::string_view body) {
    auto insert = db_->prepare(
        "INSERT OR REPLACE INTO user_resources VALUES (?1, 7, 1, 1, 1700000000, 1700000500, ?2)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, id_.to_string()));
    ASSERT_TRUE(insert->bind_text(2, body));
    ASSERT_TRUE(insert->run());
  }

  corvane_base::TempDir dir_{"stored-resources"};
  std::optional<corvane_sqlite::Database> db_;
  corvane_core::ids::ResourceId id_ = *corvane_core::ids::ResourceId::parse("01ARZ3NDEKTSV4RRFFQ69G5FAV");
};

TEST_F(StoredResourceTest, ReadsTheRowWithItsDraft) {
  EXPECT_EQ(read_resource(*db_, id_), std::nullopt);
  store(kTask);
  auto resource = read_resource(*db_, id_);
  ASSERT_TRUE(resource.has_value()) << to_string(resource.error());
  ASSERT_TRUE(resource->has_value());
  EXPECT_EQ((*resource)->id, "01ARZ3NDEKTSV4RRFFQ69G5FAV");
  EXPECT_EQ((*resource)->revision, "7");
  EXPECT_EQ((*resource)->created_at, "1700000000");
  EXPECT_EQ((*resource)->updated_at, "1700000500");
  EXPECT_TRUE((*resource)->trashed);
  EXPECT_EQ((*resource)->draft, *decode_resource_draft(kTask));
}

TEST_F(StoredResourceTest, RefusesBodiesWithOneError) {
  std::string padded(kTask);
  padded.append(kMaxResourceBodyBytes - padded.size(), ' ');
  store(padded);
  EXPECT_TRUE(read_resource(*db_, id_).has_value());

  const std::string bodies[] = {
      padded + " ",
      R"({"title":"t","pinned":false})",
      R"({"title":"","pinned":false,"content":{"kind":"task","description":"","completed":false},"related":[]})",
      R"({"title":"t","pinned":false,"content":{"kind":"task","description":"","completed":false},"related":["x"]})",
  };
  for (const auto& body : bodies) {
    store(body);
    auto result = read_resource(*db_, id_);
    ASSERT_FALSE(result.has_value()) << body.substr(0, 80);
    EXPECT_EQ(to_string(result.error()), kInvalidStoredResource);
  }
}

}  // namespace
}  // namespace corvane_store::hub::resources
