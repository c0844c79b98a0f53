#include "corvane_app/shell/front_calls.hpp"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "corvane_app/shell/shell_test_support.hpp"
#include "corvane_core/tiro.hpp"

namespace corvane_app::shell::front_calls {
namespace {

using corvane_core::ports::store::TiroAnswer;
using corvane_core::profiles::ProfileKind;

// The answer a tiro completion received, if any.
struct Answered {
  std::shared_ptr<std::optional<TiroAnswer>> answer = std::make_shared<std::optional<TiroAnswer>>();
  api::TiroCompletion completion() const {
    return api::TiroCompletion::create([answer = answer](TiroAnswer value) { *answer = std::move(value); });
  }
};

actor::TiroCall read_call(ProfileId profile, const Answered& answered) {
  return actor::TiroCall{std::make_unique<corvane_core::tiro::TiroCall>(corvane_core::tiro::TiroCall::Read{}),
                         answered.completion(), profile};
}

// Runs what the shell posted to its own queue through it again, as the shell thread would.
void run_posted(ShellHarness& harness, std::chrono::milliseconds wait = std::chrono::seconds(60)) {
  auto next = harness.queue->commands.pop_until(corvane_base::deadline_after(wait));
  ASSERT_TRUE(next.has_value());
  harness.shell->handle(std::move(*next));
}

TEST(FrontCalls, TiroReadReachesTheStoreAndReturnsThroughTheResultCommand) {
  ShellHarness harness;
  auto opened = harness.open_window();
  Answered answered;
  harness.shell->handle(read_call(opened.profile, answered));
  EXPECT_FALSE(answered.answer->has_value());  // the store answers on its own thread, as a result command

  run_posted(harness);
  ASSERT_TRUE(answered.answer->has_value());
  EXPECT_TRUE((*answered.answer)->has_value()) << "the store read the profile's tiro state";
}

TEST(FrontCalls, TiroCallsAreRefusedUnlessTheFocusedProfileMayUseThem) {
  struct Case {
    const char* name;
    void (*arrange)(ShellHarness&, ShellHarness::Opened&, ProfileId&);
  };
  const Case cases[] = {
      {"another profile expected",
       [](ShellHarness&, ShellHarness::Opened&, ProfileId& expected) { expected = ProfileId::generate(); }},
      {"no focused window",
       [](ShellHarness& h, ShellHarness::Opened& o, ProfileId&) { h.shell->windows.remove(o.window); }},
      {"profile being deleted", [](ShellHarness& h, ShellHarness::Opened& o,
                                   ProfileId&) { h.shell->profiles_being_deleted.insert(o.profile); }},
      {"ancillary storage disabled", [](ShellHarness& h, ShellHarness::Opened& o,
                                        ProfileId&) { h.shell->degraded_profiles.insert(o.profile); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellHarness harness;
    auto opened = harness.open_window();
    ProfileId expected = opened.profile;
    c.arrange(harness, opened, expected);
    Answered answered;
    harness.shell->handle(read_call(expected, answered));
    ASSERT_TRUE(answered.answer->has_value()) << "refused at once";
    ASSERT_FALSE((*answered.answer)->has_value());
    EXPECT_EQ((*answered.answer)->error(), corvane_core::tiro::TiroError::Unavailable);
    EXPECT_TRUE(harness.posted().empty()) << "nothing reached the store";
  }
}

TEST(FrontCalls, PrivateProfileIsRefusedTiroButItsDownloadsCarryThePrivateFlag) {
  ShellHarness harness;
  auto opened = harness.open_window(ProfileKind::Incognito, "Private");
  Answered answered;
  harness.shell->handle(read_call(opened.profile, answered));
  ASSERT_TRUE(answered.answer->has_value());
  EXPECT_FALSE((*answered.answer)->has_value());

  auto completion = std::make_unique<corvane_core::downloads::DownloadCompletion>(
      corvane_core::downloads::DownloadCompletion::create([](corvane_core::downloads::DownloadResponse) {}));
  harness.shell->handle(actor::DownloadCall{std::make_unique<corvane_core::downloads::DownloadCall>(
                                                corvane_core::downloads::DownloadCall::Preferences{}),
                                            std::move(completion), opened.profile});
  auto calls = harness.engine->named("download_call");
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].number, 2U);
  EXPECT_EQ(calls[0].profile, opened.profile);
}

TEST(FrontCalls, ResultCommandRepeatsTheChecks) {
  ShellHarness harness;
  auto opened = harness.open_window();
  Answered answered;
  harness.shell->handle(read_call(opened.profile, answered));
  // The focus moves to another profile before the store's answer comes back.
  auto other = harness.open_window(ProfileKind::Named, "Work", /*persist=*/false);
  ASSERT_NE(other.profile, opened.profile);
  run_posted(harness);
  ASSERT_TRUE(answered.answer->has_value());
  ASSERT_FALSE((*answered.answer)->has_value());
  EXPECT_EQ((*answered.answer)->error(), corvane_core::tiro::TiroError::Unavailable);
}

}  // namespace
}  // namespace corvane_app::shell::front_calls
