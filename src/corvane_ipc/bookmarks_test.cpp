#include "corvane_ipc/bookmarks.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_ipc {
namespace {

TEST(BookmarkId, ReadsOnlyTheCanonicalText) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> id;
  };
  const Case cases[] = {
      {"1", 1},
      {"9223372036854775807", INT64_MAX},
      {"42", 42},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"01", std::nullopt},
      {"007", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(bookmark_id(c.text), c.id) << '"' << c.text << '"';
}

TEST(BookmarkCallValidate, Table) {
  using Call = BookmarkCall;
  struct Case {
    std::string_view name;
    Call call;
    bool valid;
  };
  const Case cases[] = {
      {"list the top level", Call{Call::List{}}, true},
      {"list a folder", Call{Call::List{.folder = "7"}}, true},
      {"list folder abc", Call{Call::List{.folder = "abc"}}, false},
      {"reveal 7", Call{Call::Reveal{.id = "7"}}, true},
      {"reveal 07", Call{Call::Reveal{.id = "07"}}, false},
      {"search a word", Call{Call::Search{.query = "news"}}, true},
      {"search a single tab", Call{Call::Search{.query = "\t"}}, false},
      {"search a no-break space", Call{Call::Search{.query = "\xC2\xA0"}}, false},
      {"search 512 bytes", Call{Call::Search{.query = std::string(512, 'q')}}, true},
      {"search 513 bytes", Call{Call::Search{.query = std::string(513, 'q')}}, false},
      {"add a folder", Call{Call::AddFolder{.parent = {}, .title = "Reading"}}, true},
      {"add a folder titled three spaces", Call{Call::AddFolder{.parent = {}, .title = "   "}}, false},
      {"add a folder in folder 0", Call{Call::AddFolder{.parent = "0", .title = "Reading"}}, false},
      {"add a folder titled 2,048 bytes",
       Call{Call::AddFolder{.parent = {}, .title = std::string(2048, 't')}}, true},
      {"add a folder titled 2,049 bytes",
       Call{Call::AddFolder{.parent = {}, .title = std::string(2049, 't')}}, false},
      {"add a link without a title",
       Call{Call::AddLink{.parent = {}, .title = "", .url = "https://a.example/"}}, true},
      {"add a link with a blank title", Call{Call::AddLink{.parent = "3", .title = "  ", .url = "x"}}, true},
      {"add a link whose address is spaces", Call{Call::AddLink{.parent = {}, .title = "", .url = "   "}},
       false},
      {"add a link of 8,192 bytes",
       Call{Call::AddLink{.parent = {}, .title = "", .url = std::string(8192, 'u')}}, true},
      {"add a link of 8,193 bytes",
       Call{Call::AddLink{.parent = {}, .title = "", .url = std::string(8193, 'u')}}, false},
      {"add a link titled 2,049 bytes",
       Call{Call::AddLink{.parent = {}, .title = std::string(2049, 't'), .url = "x"}}, false},
      {"rename", Call{Call::Rename{.id = "5", .title = "New"}}, true},
      {"rename to three spaces", Call{Call::Rename{.id = "5", .title = "   "}}, false},
      {"rename 2,049 bytes", Call{Call::Rename{.id = "5", .title = std::string(2049, 't')}}, false},
      {"rename id +5", Call{Call::Rename{.id = "+5", .title = "New"}}, false},
      {"move to the top level at the last index",
       Call{Call::Move{.id = "5", .parent = {}, .index = UINT32_MAX}}, true},
      {"move into folder -2", Call{Call::Move{.id = "5", .parent = "-2", .index = 0}}, false},
      {"remove 5", Call{Call::Remove{.id = "5"}}, true},
      {"remove an empty id", Call{Call::Remove{.id = ""}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.call), c.valid) << c.name;
}

TEST(BookmarkCallJson, Reading) {
  using Call = BookmarkCall;
  struct Case {
    std::string_view text;
    std::optional<Call> call;  // none: the read fails
  };
  const Case cases[] = {
      {R"({"kind":"list","folder":null})", Call{Call::List{}}},
      {R"({"kind":"list"})", Call{Call::List{}}},
      {R"({"kind":"move","id":"5","index":4294967295})",
       Call{Call::Move{.id = "5", .parent = {}, .index = UINT32_MAX}}},
      {R"({"kind":"move","id":"5","index":4294967296})", std::nullopt},
      {R"({"kind":"move","id":"5","index":-1})", std::nullopt},
      {R"({"kind":"remove","id":"5"})", Call{Call::Remove{.id = "5"}}},
      {R"({"kind":"remove","id":"5","extra":1})", std::nullopt},
      {R"({"kind":"add_link","title":"","url":"https://a.example/"})",
       Call{Call::AddLink{.parent = {}, .title = "", .url = "https://a.example/"}}},
      {R"({"kind":"add_link","title":""})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<Call>(c.text);
    ASSERT_EQ(read.has_value(), c.call.has_value()) << c.text;
    if (c.call) {
      EXPECT_EQ(*read, *c.call) << c.text;
    }
  }
  const auto unknown = corvane_json::from_text<Call>(R"({"kind":"move","id":"5","index":1,"to":"2"})");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().display().find("unknown field `to`, expected one of `id`, `parent`, `index`"),
            std::string::npos)
      << unknown.error().display();
}

TEST(BookmarkResponseJson, Forms) {
  const BookmarkView folder{.id = "2", .title = "News", .url = {}, .icon = {}, .children = 1, .parent = {}};
  const BookmarkView link{.id = "3",
                          .title = "A",
                          .url = "https://a.example/",
                          .icon = IconRef{.origin = "https://a.example", .revision = "0123456789abcdef"},
                          .children = 0,
                          .parent = "2"};
  EXPECT_EQ(
      corvane_json::to_json(BookmarkResponse{
          BookmarkResponse::Listing{.folder = "2", .path = {{.id = "2", .title = "News"}}, .items = {link}}}),
      R"({"kind":"listing","folder":"2","path":[{"id":"2","title":"News"}],"items":[{"id":"3","title":"A",)"
      R"("url":"https://a.example/","icon":{"origin":"https://a.example","revision":"0123456789abcdef"},)"
      R"("children":0,"parent":"2"}]})");
  EXPECT_EQ(corvane_json::to_json(BookmarkResponse{BookmarkResponse::Results{.items = {folder}}}),
            R"({"kind":"results","items":[{"id":"2","title":"News","url":null,"icon":null,"children":1,)"
            R"("parent":null}]})");
  EXPECT_EQ(corvane_json::to_json(BookmarkResponse{BookmarkResponse::Saved{.id = "9"}}),
            R"({"kind":"saved","id":"9"})");
  EXPECT_EQ(corvane_json::to_json(BookmarkResponse{BookmarkResponse::Saved{}}),
            R"({"kind":"saved","id":null})");
  const std::pair<BookmarkError, std::string_view> errors[] = {
      {BookmarkError::Missing, "missing"},
      {BookmarkError::Full, "full"},
      {BookmarkError::Cycle, "cycle"},
      {BookmarkError::Invalid, "invalid"},
      {BookmarkError::Unavailable, "unavailable"},
      {BookmarkError::Capacity, "capacity"},
  };
  for (const auto& [error, text] : errors) {
    EXPECT_EQ(corvane_json::to_json(BookmarkResponse{BookmarkResponse::Error{.error = error}}),
              std::string(R"({"kind":"error","error":")") + std::string(text) + "\"}");
  }
}

TEST(BookmarkJson, DescriptionsInTheModuleCorvaneIpc) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<BookmarkCall>(collection);
  corvane_json::describe<BookmarkResponse>(collection);
  for (const std::string_view key :
       {"corvane_ipc::BookmarkCall", "corvane_ipc::BookmarkView", "corvane_ipc::BookmarkCrumb",
        "corvane_ipc::BookmarkResponse", "corvane_ipc::BookmarkError"}) {
    EXPECT_NE(collection.find(key), nullptr) << key;
  }
}

}  // namespace
}  // namespace corvane_ipc
