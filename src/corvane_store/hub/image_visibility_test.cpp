#include "corvane_store/hub/image_visibility.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::image_visibility {
namespace {

using corvane_core::image_visibility::ImageMode;
using corvane_core::image_visibility::ImageVisibilityState;

TEST(StoredImageVisibility, DecodesSitesIntoAMapWhereTheLaterModeWins) {
  auto empty = decode_image_visibility(R"({"version":1,"revision":0,"default_mode":"off","sites":{}})");
  ASSERT_TRUE(empty.has_value()) << empty.error().display();
  EXPECT_TRUE(empty->sites.empty());

  auto twice = decode_image_visibility(
      R"({"sites":{"https://b.example":"hide","https://a.example":"off","https://b.example":"blur"},)"
      R"("default_mode":"hide","revision":7,"version":1})");
  ASSERT_TRUE(twice.has_value()) << twice.error().display();
  EXPECT_EQ(*twice, (ImageVisibilityState{
                        1,
                        7,
                        ImageMode::Hide,
                        {{"https://a.example", ImageMode::Off}, {"https://b.example", ImageMode::Blur}}}));

  auto positional = decode_image_visibility(R"([1,2,"blur",{}])");
  ASSERT_TRUE(positional.has_value()) << positional.error().display();
  EXPECT_EQ(positional->default_mode, ImageMode::Blur);
}

TEST(StoredImageVisibility, RefusesWithTheReadersMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"version":1,"revision":0,"default_mode":"Blur","sites":{}})",
       "unknown variant `Blur`, expected one of `off`, `blur`, `hide`"},
      {R"({"version":1,"revision":0,"default_mode":"off","sites":{"https://a.example":"none"}})",
       "unknown variant `none`, expected one of `off`, `blur`, `hide`"},
      {R"({"version":1,"revision":0,"default_mode":"off"})", "missing field `sites`"},
      {R"({"version":1,"revision":0,"default_mode":"off","sites":{},"note":""})",
       "unknown field `note`, expected one of `version`, `revision`, `default_mode`, `sites`"},
      {R"({"version":1,"version":1})", "duplicate field `version`"},
      {R"({"version":1,"revision":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"([1,2,"blur"])", "invalid length 3, expected struct ImageVisibilityState with 4 elements"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_image_visibility(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

TEST(StoredImageVisibility, ReadsTheRowAndChecksItAtOnce) {
  corvane_base::TempDir dir("stored-images");
  auto db = corvane_sqlite::Database::open(dir / "profile.sqlite", {});
  ASSERT_TRUE(db.has_value());
  // The table as the profile schema declares it.
  ASSERT_TRUE(
      db->exec("CREATE TABLE image_visibility_v1 (id INTEGER PRIMARY KEY CHECK (id = 1), "
               "state TEXT NOT NULL CHECK (length(CAST(state AS BLOB)) <= 65536)) STRICT"));
  EXPECT_EQ(read_image_visibility(*db), std::nullopt);

  const ImageVisibilityState state{1, 3, ImageMode::Blur, {{"https://example.com", ImageMode::Hide}}};
  auto insert = db->prepare("INSERT OR REPLACE INTO image_visibility_v1 (id, state) VALUES (1, ?1)");
  ASSERT_TRUE(insert.has_value());
  ASSERT_TRUE(insert->bind_text(1, corvane_json::to_json(state)));
  ASSERT_TRUE(insert->run());
  EXPECT_EQ(read_image_visibility(*db), state);

  for (std::string_view text : {
           R"({"version":2,"revision":0,"default_mode":"off","sites":{}})",  // not the version
           R"({"version":1,"revision":0,"default_mode":"off","sites":{"example.com":"off"}})",  // not an
                                                                                                // origin
           R"({"version":1,"revision":0,"default_mode":"off"})",
       }) {
    insert->reset();
    ASSERT_TRUE(insert->bind_text(1, text));
    ASSERT_TRUE(insert->run());
    auto result = read_image_visibility(*db);
    ASSERT_FALSE(result.has_value()) << text;
    EXPECT_EQ(to_string(result.error()), kInvalidImageVisibility);
  }
}

// --- The front end's calls ---------------------------------------------------------------------------

namespace core_images = corvane_core::image_visibility;
using schema_test_support::query_int;

// A request id of the accepted form for a number.
std::string request_id(unsigned number) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", number, number);
  return text;
}

core_images::ImageVisibilityCall images_change(unsigned id, std::uint32_t revision,
                                               std::optional<std::string> site,
                                               std::optional<core_images::ImageMode> mode) {
  return core_images::ImageVisibilityCall{core_images::ImageVisibilityCall::Change{
      request_id(id), core_images::ImageVisibilityChange{revision, std::move(site), mode}}};
}

// A profile database of the store's real schema in a temporary folder.
class ImageVisibilityCalls : public ::testing::Test {
 protected:
  ImageVisibilityCalls() : db_(schema_test_support::open_profile_file(dir_ / "profile.sqlite")) {
    schema_test_support::build_to(db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  std::int64_t rows(std::string_view table) {
    return query_int(db_, "SELECT count(*) FROM " + std::string(table));
  }

  corvane_base::TempDir dir_{"image-calls"};
  corvane_sqlite::Database db_;
};

TEST_F(ImageVisibilityCalls, ALoadOfAFreshProfileAnswersTheInitialStateAndWritesNothing) {
  auto images = apply_image_visibility_call(db_, {core_images::ImageVisibilityCall::Read{}});
  ASSERT_TRUE(images.has_value());
  EXPECT_EQ(*images, initial_state());
  EXPECT_EQ(images->version, 1u);
  EXPECT_EQ(images->revision, 0u);
  EXPECT_EQ(images->default_mode, core_images::ImageMode::Off);
  EXPECT_EQ(rows("image_visibility_v1"), 0);
  EXPECT_EQ(rows("image_visibility_receipts"), 0);
}

TEST_F(ImageVisibilityCalls, ImageVisibilityRefusesA257thSiteAndAStateOverItsSize) {
  std::uint32_t revision = 0;
  auto apply = [&](unsigned id, std::optional<std::string> site, std::optional<core_images::ImageMode> mode) {
    auto answer = apply_image_visibility_call(db_, images_change(id, revision, std::move(site), mode));
    if (answer) revision = answer->revision;
    return answer;
  };
  ASSERT_TRUE(apply(1, std::nullopt, core_images::ImageMode::Blur).has_value());
  for (unsigned i = 0; i < 256; ++i) {
    ASSERT_TRUE(apply(10 + i, "https://s" + std::to_string(i) + ".example", core_images::ImageMode::Hide))
        << i;
  }
  EXPECT_EQ(apply(300, "https://one-more.example", core_images::ImageMode::Hide),
            std::unexpected(corvane_core::tiro::TiroError::Capacity));
  // Removing a site makes room; a site without an entry is set by the next change.
  auto removed = apply(301, "https://s0.example", std::nullopt);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->sites.size(), 255u);
  EXPECT_EQ(removed->default_mode, core_images::ImageMode::Blur);
  EXPECT_EQ(rows("image_visibility_receipts"), 128);

  // Long site origins: a state whose text would pass 65,536 bytes is not kept, nor its receipt.
  ASSERT_TRUE(db_.exec("DELETE FROM image_visibility_v1; DELETE FROM image_visibility_receipts").has_value());
  revision = 0;
  const std::string label(60, 'h');
  std::string host;
  for (int i = 0; i < 7; ++i) host += label + ".";
  unsigned id = 1000;
  std::optional<std::string> last_text;
  while (true) {
    const std::string site = "https://" + std::to_string(id) + host + "example";
    auto answer = apply(id, site, core_images::ImageMode::Hide);
    if (!answer) {
      EXPECT_EQ(answer, std::unexpected(corvane_core::tiro::TiroError::Unavailable));
      break;
    }
    ASSERT_LT(answer->sites.size(), 256u);
    last_text = schema_test_support::query_text(db_, "SELECT state FROM image_visibility_v1");
    ++id;
  }
  ASSERT_TRUE(last_text.has_value());
  EXPECT_GT(last_text->size() + 600, 65536u);
  EXPECT_EQ(schema_test_support::query_text(db_, "SELECT state FROM image_visibility_v1"), *last_text);
  EXPECT_EQ(query_int(db_, "SELECT max(revision) FROM image_visibility_receipts"), revision);
  EXPECT_EQ(
      query_int(db_, "SELECT count(*) FROM image_visibility_receipts WHERE id = '" + request_id(id) + "'"),
      0);
}

}  // namespace
}  // namespace corvane_store::hub::image_visibility
