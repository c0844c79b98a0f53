#include "corvane_store/hub/image_visibility.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"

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

}  // namespace
}  // namespace corvane_store::hub::image_visibility
