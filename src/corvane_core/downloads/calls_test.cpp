#include "corvane_core/downloads/calls.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::downloads {
namespace {

constexpr const char* kId = "01HZX3Q2V0K8M5N6P7R8S9T0AB";
constexpr const char* kLowerId = "01hzx3q2v0k8m5n6p7r8s9t0ab";

TEST(DownloadCallValidate, Table) {
  struct Case {
    DownloadCall call;
    bool valid;
  };
  const Case cases[] = {
      {{DownloadCall::List{.before = std::nullopt, .limit = 0}}, false},
      {{DownloadCall::List{.before = std::nullopt, .limit = 1}}, true},
      {{DownloadCall::List{.before = std::nullopt, .limit = 100}}, true},
      {{DownloadCall::List{.before = std::nullopt, .limit = 101}}, false},
      {{DownloadCall::List{.before = kId, .limit = 10}}, true},
      {{DownloadCall::List{.before = kLowerId, .limit = 10}}, false},
      {{DownloadCall::Pause{.id = kId}}, true},
      {{DownloadCall::Pause{.id = kLowerId}}, false},
      {{DownloadCall::Cancel{.id = ""}}, false},
      {{DownloadCall::Resume{.id = kLowerId}}, false},
      {{DownloadCall::Keep{.id = kLowerId}}, false},
      {{DownloadCall::Discard{.id = kLowerId}}, false},
      {{DownloadCall::Open{.id = kLowerId}}, false},
      {{DownloadCall::Reveal{.id = kLowerId}}, false},
      {{DownloadCall::Forget{.id = kId}}, true},
      {{DownloadCall::ClearSince{.since = 0}}, false},
      {{DownloadCall::ClearSince{.since = -1}}, false},
      {{DownloadCall::ClearSince{.since = 1}}, true},
      {{DownloadCall::Updates{}}, true},
      {{DownloadCall::SetAskDestination{.enabled = false}}, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(validate(cases[i].call), cases[i].valid) << "case " << i;
  }
}

TEST(DownloadCallJson, TheFifteenKindsAndNoClearSince) {
  const auto list = corvane_json::from_text<DownloadCall>(R"({"kind":"list","before":null,"limit":5})");
  ASSERT_TRUE(list.has_value()) << list.error().display();
  EXPECT_EQ(*list, (DownloadCall{DownloadCall::List{.before = std::nullopt, .limit = 5}}));
  EXPECT_EQ(corvane_json::to_json(DownloadCall{DownloadCall::Pause{.id = kId}}),
            R"({"kind":"pause","id":"01HZX3Q2V0K8M5N6P7R8S9T0AB"})");
  EXPECT_EQ(corvane_json::to_json(DownloadCall{DownloadCall::SetAskDestination{.enabled = true}}),
            R"({"kind":"set_ask_destination","enabled":true})");
  const char* kinds[] = {"updates", "retry_cleanup", "clear", "preferences", "choose_directory"};
  for (const char* kind : kinds) {
    EXPECT_TRUE(corvane_json::from_text<DownloadCall>(std::string(R"({"kind":")") + kind + "\"}").has_value())
        << kind;
  }
  EXPECT_FALSE(corvane_json::from_text<DownloadCall>(R"({"kind":"clear_since","since":5})").has_value());
  EXPECT_FALSE(corvane_json::from_text<DownloadCall>(R"({"kind":"pause","id":"x","extra":1})").has_value());
}

TEST(DownloadCallJson, DescriptionListsTheFifteenKinds) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<DownloadCall>(collection);
  const corvane_json::NamedDescription* description =
      collection.find("corvane_core::downloads::DownloadCall");
  ASSERT_NE(description, nullptr);
  ASSERT_TRUE(description->body.has_value());
  std::vector<std::string_view> names;
  for (const auto& variant : std::get<corvane_json::UnionShape>(description->body->value).variants) {
    names.push_back(variant.name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string_view>{"Updates", "RetryCleanup", "List", "Cancel", "Pause", "Resume",
                                           "Keep", "Discard", "Open", "Reveal", "Forget", "Clear",
                                           "Preferences", "ChooseDirectory", "SetAskDestination"}));
}

TEST(DownloadResponseJson, Forms) {
  EXPECT_EQ(
      corvane_json::to_json(DownloadResponse{DownloadResponse::Error{.error = DownloadError::DiskFull}}),
      R"({"kind":"error","error":"disk_full"})");
  EXPECT_EQ(corvane_json::to_json(DownloadResponse{
                DownloadResponse::Page{.entries = {},
                                       .next = std::nullopt,
                                       .supported = true,
                                       .cleanup = {.running = false, .error = std::nullopt}}}),
            R"({"kind":"page","entries":[],"next":null,"supported":true,)"
            R"("cleanup":{"running":false,"error":null}})");
  EXPECT_EQ(corvane_json::to_json(DownloadResponse{DownloadResponse::Accepted{}}), R"({"kind":"accepted"})");
}

struct Heard {
  std::vector<DownloadResponse> responses;
  DownloadCompletion::Callback callback() {
    return [this](DownloadResponse response) { responses.push_back(std::move(response)); };
  }
};

const DownloadResponse kUnavailable{DownloadResponse::Error{.error = DownloadError::Unavailable}};

TEST(DownloadCompletion, DroppedUnfinishedAnswersUnavailable) {
  Heard heard;
  { const auto completion = DownloadCompletion::create(heard.callback()); }
  ASSERT_EQ(heard.responses.size(), 1U);
  EXPECT_EQ(heard.responses[0], kUnavailable);
}

TEST(DownloadCompletion, FirstFinishOfTheClonesAnswersOnce) {
  Heard heard;
  {
    auto completion = DownloadCompletion::create(heard.callback());
    auto clone = completion;
    std::move(clone).finish(DownloadResponse{DownloadResponse::Applied{}});
    EXPECT_FALSE(completion.is_pending());
    std::move(completion).finish(DownloadResponse{DownloadResponse::Accepted{}});
  }
  ASSERT_EQ(heard.responses.size(), 1U);
  EXPECT_EQ(heard.responses[0], (DownloadResponse{DownloadResponse::Applied{}}));
}

TEST(DownloadCompletion, ClonesRacingOnThreadsAnswerOnce) {
  Heard heard;
  std::vector<std::thread> threads;
  {
    const auto completion = DownloadCompletion::create(heard.callback());
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([clone = completion]() mutable {
        std::move(clone).finish(DownloadResponse{DownloadResponse::Applied{}});
      });
    }
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(heard.responses.size(), 1U);
  EXPECT_EQ(heard.responses[0], (DownloadResponse{DownloadResponse::Applied{}}));
}

}  // namespace
}  // namespace corvane_core::downloads
