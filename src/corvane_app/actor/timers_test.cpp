// The timer state's arming rules as tables: a sequence of arming steps, then the commands `take_due` gives
// at chosen instants, in the order the timer thread posts them.

#include "corvane_app/actor/timers.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_app::actor::timers {
namespace {

using namespace std::chrono_literals;

const Instant kT0 = corvane_base::Clock::now();

Key key(std::uint64_t n) {
  return Key{n};
}

// A command as the tests compare it: its kind's name and the fields the deadline was armed with.
std::string describe(const Command& command) {
  std::string text(name(command));
  if (const auto* c = command.get<ContentPolicyDeadline>()) {
    text += " key=" + std::to_string(c->key) + " code=" + std::to_string(c->code);
  } else if (const auto* f = command.get<FaviconDeadline>()) {
    text +=
        " " + std::to_string(static_cast<std::uint64_t>(f->key.value())) + " code=" + std::to_string(f->code);
  } else if (const auto* p = command.get<PresentationRetryDeadline>()) {
    text += " " + std::to_string(static_cast<std::uint64_t>(p->tab.value())) +
            " generation=" + std::to_string(p->navigation_serial) +
            " hard=" + std::to_string((p->hard_deadline - kT0) / 1s);
  } else if (const auto* t = command.get<TabDeadline>()) {
    text += " " + std::to_string(static_cast<std::uint64_t>(t->tab.value())) +
            " generation=" + std::to_string(t->discard_serial);
  } else if (const auto* v = command.get<SettleViews>()) {
    text += " " + std::to_string(static_cast<std::uint64_t>(v->tab.value()));
  }
  return text;
}

// Everything due at `at`, in the order taken.
std::vector<std::string> due_at(TimerState& state, Instant at) {
  std::vector<std::string> taken;
  while (auto due = state.take_due(at)) taken.push_back(describe(due->command));
  return taken;
}

struct Probe {
  std::chrono::milliseconds at;
  std::vector<std::string> due;
};

struct Case {
  std::string name;
  std::function<void(TimerState&)> arm;
  std::vector<Probe> probes;
};

TEST(TimerState, ArmingRules) {
  const std::vector<Case> cases = {
      {"tab audio keeps the earlier instant",
       [](TimerState& s) {
         arm_tab_audio_deadline(s, kT0 + 5s);
         arm_tab_audio_deadline(s, kT0 + 3s);
       },
       {{2999ms, {}}, {3s, {"TabAudioDeadline"}}, {10s, {}}}},
      {"visit titles keep the earlier instant",
       [](TimerState& s) {
         arm_engine_event_deadline(s, kT0 + 3s);
         arm_engine_event_deadline(s, kT0 + 5s);
       },
       {{3s, {"VisitTitleDeadline"}}, {10s, {}}}},
      {"focus is replaced by an earlier instant",
       [](TimerState& s) {
         arm_focus_deadline(s, kT0 + 5s);
         arm_focus_deadline(s, kT0 + 3s);
       },
       {{3s, {"FocusDeadline"}}, {10s, {}}}},
      {"focus is replaced by a later instant",
       [](TimerState& s) {
         arm_focus_deadline(s, kT0 + 3s);
         arm_focus_deadline(s, kT0 + 5s);
       },
       {{4s, {}}, {5s, {"FocusDeadline"}}}},
      {"session save is replaced",
       [](TimerState& s) {
         arm_session_save_deadline(s, kT0 + 1s);
         arm_session_save_deadline(s, kT0 + 2s);
       },
       {{1s, {}}, {2s, {"SessionSaveDeadline"}}}},
      {"pump is set and cleared",
       [](TimerState& s) {
         arm_coalesced_deadline(s, kT0 + 1s);
         arm_coalesced_deadline(s, std::nullopt);
         arm_session_save_deadline(s, kT0 + 1s);
       },
       {{1s, {"SessionSaveDeadline"}}}},
      {"a smaller content-policy key does not replace key 7",
       [](TimerState& s) {
         arm_blocker_deadline(s, 7, 1, kT0 + 5s);
         arm_blocker_deadline(s, 6, 2, kT0 + 1s);
       },
       {{1s, {}}, {5s, {"ContentPolicyDeadline key=7 code=1"}}}},
      {"a greater content-policy key replaces key 7",
       [](TimerState& s) {
         arm_blocker_deadline(s, 7, 1, kT0 + 5s);
         arm_blocker_deadline(s, 8, 2, kT0 + 6s);
       },
       {{5s, {}}, {6s, {"ContentPolicyDeadline key=8 code=2"}}}},
      {"the same content-policy key keeps the earlier instant and its code",
       [](TimerState& s) {
         arm_blocker_deadline(s, 7, 1, kT0 + 3s);
         arm_blocker_deadline(s, 7, 2, kT0 + 5s);
       },
       {{3s, {"ContentPolicyDeadline key=7 code=1"}}, {10s, {}}}},
      {"the same content-policy key takes an earlier instant",
       [](TimerState& s) {
         arm_blocker_deadline(s, 7, 1, kT0 + 5s);
         arm_blocker_deadline(s, 7, 1, kT0 + 3s);
       },
       {{3s, {"ContentPolicyDeadline key=7 code=1"}}}},
      {"clearing another content-policy key leaves it; clearing its own removes it",
       [](TimerState& s) {
         arm_blocker_deadline(s, 7, 1, kT0 + 1s);
         clear_blocker_deadline(s, 6);
         arm_focus_deadline(s, kT0 + 1s);
       },
       {{1s, {"FocusDeadline", "ContentPolicyDeadline key=7 code=1"}}}},
      {"a ninth view key is ignored; one of the eight is re-armed",
       [](TimerState& s) {
         for (std::uint64_t n = 1; n <= 8; ++n) arm_view_deadline(s, key(n), kT0 + 1s);
         arm_view_deadline(s, key(9), kT0 + 1s);
         arm_view_deadline(s, key(3), kT0 + 4s);
       },
       {{1s,
         {"SettleViews 1", "SettleViews 2", "SettleViews 4", "SettleViews 5", "SettleViews 6",
          "SettleViews 7", "SettleViews 8"}},
        {4s, {"SettleViews 3"}},
        {10s, {}}}},
      {"a cancelled view makes room for another key",
       [](TimerState& s) {
         for (std::uint64_t n = 1; n <= 8; ++n) arm_view_deadline(s, key(n), kT0 + 5s);
         cancel_tab_deadline_b(s, key(2));
         arm_view_deadline(s, key(9), kT0 + 1s);
       },
       {{1s, {"SettleViews 9"}}}},
      {"presentation retry: same generation keeps each earlier instant, another generation is ignored",
       [](TimerState& s) {
         arm_presentation_retry_deadline(s, key(1), 4, kT0 + 5s, kT0 + 9s);
         arm_presentation_retry_deadline(s, key(1), 4, kT0 + 6s, kT0 + 8s);
         arm_presentation_retry_deadline(s, key(1), 5, kT0 + 1s, kT0 + 2s);
       },
       {{4s, {}}, {5s, {"PresentationRetryDeadline 1 generation=4 hard=8"}}}},
      {"keyed maps are replaced per key and cancelled",
       [](TimerState& s) {
         arm_tab_deadline(s, key(1), 1, kT0 + 1s);
         arm_tab_deadline(s, key(1), 2, kT0 + 2s);
         arm_tab_deadline(s, key(2), 3, kT0 + 1s);
         cancel_tab_deadline(s, key(2));
         arm_favicon_deadline(s, key(5), 254, kT0 + 3s);
         cancel_favicon_deadline(s, key(5));
         arm_favicon_deadline(s, key(6), 255, kT0 + 3s);
       },
       {{1s, {}}, {3s, {"FaviconDeadline 6 code=255", "TabDeadline 1 generation=2"}}}},
      {"every deadline due at once leaves in the fixed order, the earliest entry of a map first",
       [](TimerState& s) {
         arm_page_permission_deadline(s, PromptIdentity{}, kT0);
         arm_blocker_deadline(s, 1, 0, kT0);
         arm_blocker_startup_deadline(s, key(1), 0, kT0);
         arm_blocker_hold_deadline(s, key(1), 0, kT0);
         arm_profile_deletion_deadline(s, key(1), 0, kT0);
         arm_view_deadline(s, key(1), kT0);
         arm_tab_deadline(s, key(1), 0, kT0);
         arm_presentation_retry_deadline(s, key(1), 0, kT0, kT0);
         arm_favicon_deadline(s, key(2), 0, kT0);
         arm_favicon_deadline(s, key(1), 0, kT0 - 1s);
         arm_engine_event_deadline(s, kT0);
         arm_tab_audio_deadline(s, kT0);
         arm_focus_deadline(s, kT0);
         arm_session_save_deadline(s, kT0);
         arm_coalesced_deadline(s, kT0);
       },
       {{0s,
         {"Pump", "SessionSaveDeadline", "FocusDeadline", "TabAudioDeadline", "VisitTitleDeadline",
          "FaviconDeadline 1 code=0", "FaviconDeadline 2 code=0",
          "PresentationRetryDeadline 1 generation=0 hard=0", "TabDeadline 1 generation=0", "SettleViews 1",
          "ProfileDeletionDeadline", "ContentPolicyHoldDeadline", "ContentPolicyStartupDeadline",
          "ContentPolicyDeadline key=1 code=0", "PagePermissionDeadline"}}}},
      {"after close nothing arms and nothing is due",
       [](TimerState& s) {
         arm_session_save_deadline(s, kT0);
         s.close();
         arm_session_save_deadline(s, kT0);
         arm_view_deadline(s, key(1), kT0);
       },
       {{0s, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TimerState state;
    c.arm(state);
    for (const auto& probe : c.probes) {
      SCOPED_TRACE(probe.at.count());
      EXPECT_EQ(due_at(state, kT0 + probe.at), probe.due);
    }
  }
}

TEST(TimerState, RearmGoesThroughTheDeadlinesOwnRule) {
  TimerState state;
  arm_blocker_deadline(state, 7, 3, kT0);
  auto due = state.take_due(kT0);
  ASSERT_TRUE(due);
  // A greater key armed meanwhile stays: the re-armed key 7 does not replace it.
  arm_blocker_deadline(state, 8, 1, kT0 + 5s);
  due->rearm(state, kT0 + 1s);
  EXPECT_EQ(due_at(state, kT0 + 1s), std::vector<std::string>{});
  EXPECT_EQ(due_at(state, kT0 + 5s), std::vector<std::string>{"ContentPolicyDeadline key=8 code=1"});

  arm_favicon_deadline(state, key(4), 254, kT0);
  due = state.take_due(kT0);
  ASSERT_TRUE(due);
  due->rearm(state, kT0 + 2s);
  EXPECT_EQ(state.earliest(), kT0 + 2s);
  EXPECT_EQ(due_at(state, kT0 + 2s), std::vector<std::string>{"FaviconDeadline 4 code=254"});
  EXPECT_EQ(state.earliest(), std::nullopt);
}

}  // namespace
}  // namespace corvane_app::actor::timers
