#include "corvane_ipc/zoom.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_ipc::zoom {
namespace {

TEST(ZoomCallJson, ReadsEachKind) {
  struct Case {
    std::string_view text;
    bool reads;
    ZoomCall call;
  };
  const Case cases[] = {
      {R"({"kind":"levels"})", true, ZoomCall{ZoomCall::Levels{}}},
      {R"({"kind":"levels","site":"a.com"})", true, ZoomCall{ZoomCall::Levels{}}},
      {R"({"kind":"forget_all","extra":1})", true, ZoomCall{ZoomCall::ForgetAll{}}},
      {R"({"kind":"forget","site":"a.com"})", true, ZoomCall{ZoomCall::Forget{.site = "a.com"}}},
      // The length of the site is the handler's to check, not the reader's.
      {R"({"kind":"forget","site":""})", true, ZoomCall{ZoomCall::Forget{.site = ""}}},
      {R"({"kind":"forget","site":"a.com","extra":1})", false, {}},
      {R"({"kind":"forget"})", false, {}},
      {R"({"kind":"zoom"})", false, {}},
      {R"({"site":"a.com"})", false, {}},
  };
  for (const Case& c : cases) {
    const auto read = corvane_json::from_text<ZoomCall>(c.text);
    ASSERT_EQ(read.has_value(), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(*read, c.call) << c.text;
    }
  }
}

TEST(ZoomResponseJson, Forms) {
  EXPECT_EQ(corvane_json::to_json(ZoomResponse{ZoomResponse::Levels{}}), R"({"kind":"levels","levels":[]})");
  EXPECT_EQ(corvane_json::to_json(ZoomResponse{ZoomResponse::Levels{
                .levels = {{.site = "a.com", .percent = 30}, {.site = "ab.com", .percent = 300}}}}),
            R"({"kind":"levels","levels":[{"site":"a.com","percent":30},{"site":"ab.com","percent":300}]})");
  EXPECT_EQ(corvane_json::to_json(ZoomResponse{ZoomResponse::Error{.error = ZoomError::Invalid}}),
            R"({"kind":"error","error":"invalid"})");
  EXPECT_EQ(corvane_json::to_json(ZoomResponse{ZoomResponse::Error{.error = ZoomError::Unavailable}}),
            R"({"kind":"error","error":"unavailable"})");
  EXPECT_EQ(corvane_json::to_json(ZoomResponse{ZoomResponse::Error{.error = ZoomError::Capacity}}),
            R"({"kind":"error","error":"capacity"})");
}

TEST(ZoomJson, DescriptionsCarryTheVariantComments) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<ZoomCall>(collection);
  corvane_json::describe<ZoomResponse>(collection);
  const auto docs_of = [&](std::string_view key) {
    const corvane_json::NamedDescription* description = collection.find(key);
    EXPECT_NE(description, nullptr) << key;
    std::vector<std::string> docs;
    if (description == nullptr || !description->body) return docs;
    for (const auto& variant : std::get<corvane_json::UnionShape>(description->body->value).variants) {
      // A doc comment keeps the blank after its three slashes.
      docs.push_back(std::string(variant.name) + ": " + std::string(variant.doc));
    }
    return docs;
  };
  EXPECT_EQ(docs_of("corvane_ipc::zoom::ZoomCall"),
            (std::vector<std::string>{"Levels:  the sites the profile zoomed, by name",
                                      "Forget:  shows one site at the default zoom again", "ForgetAll: "}));
  EXPECT_EQ(docs_of("corvane_ipc::zoom::ZoomResponse"),
            (std::vector<std::string>{"Levels:  the profile's levels after the call, by site", "Error: "}));
}

}  // namespace
}  // namespace corvane_ipc::zoom
