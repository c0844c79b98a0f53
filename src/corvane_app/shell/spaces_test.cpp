#include "corvane_app/shell/spaces.hpp"

#include <gtest/gtest.h>

#include "corvane_app/shell/tabs/changes.hpp"
#include "corvane_app/shell/tabs/tabs_test_support.hpp"

namespace corvane_app::shell::spaces {
namespace {

using corvane_core::item::SpaceSection;
using corvane_ipc::operation::OperationOutcome;
using corvane_ipc::operation::OperationReason;
using tabs::TabSession;
using Kind = corvane_core::profiles::ProfileKind;

void expect_answer(const OperationDisposition& got, OperationOutcome outcome, OperationReason reason,
                   const char* what = "") {
  EXPECT_EQ(got.outcome, outcome) << what;
  EXPECT_EQ(got.reason, reason) << what;
  EXPECT_EQ(got.operation_id, "") << what;
}

OperationDisposition run(TabSession& session, SpaceCommand::Create create) {
  return handle_space_command(session.shell, SpaceCommand{std::move(create)});
}
template <class T>
OperationDisposition run(TabSession& session, T request) {
  return handle_space_command(session.shell, SpaceCommand{std::move(request)});
}

TEST(SpaceCommands, AreRefusedOutsideTheirScope) {
  TabSession session;
  const SpaceId foreign = session.add_space(session.add_profile("Other", Kind::Named), "Theirs");
  session.shell.ready = false;
  expect_answer(run(session, SpaceCommand::Switch{session.space}), OperationOutcome::Rejected,
                OperationReason::NoFocusedWindow);
  session.shell.ready = true;
  expect_answer(run(session, SpaceCommand::Switch{foreign}), OperationOutcome::Rejected,
                OperationReason::InvalidScope);
  expect_answer(run(session, SpaceCommand::MoveTab{ItemId::generate(), foreign}), OperationOutcome::Rejected,
                OperationReason::InvalidScope);
  session.deleting.insert(session.profile);
  expect_answer(run(session, SpaceCommand::Step{1}), OperationOutcome::Rejected,
                OperationReason::InvalidScope);
}

TEST(SpaceCommands, EveryCommandOnAPrivateWindowIsOutOfScope) {
  TabSession session({}, Kind::Incognito);
  const SpaceCommand commands[] = {
      {SpaceCommand::Create{std::nullopt, {}}},     {SpaceCommand::Update{session.space, "New", {}}},
      {SpaceCommand::Delete{session.space}},        {SpaceCommand::Reorder{session.space, std::nullopt}},
      {SpaceCommand::Switch{session.space}},        {SpaceCommand::Step{1}},
      {SpaceCommand::MoveActiveTab{session.space}},
  };
  for (const auto& command : commands) {
    expect_answer(handle_space_command(session.shell, command), OperationOutcome::Rejected,
                  OperationReason::InvalidScope);
  }
  EXPECT_EQ(session.shell.spaces.size(), 1U);
}

TEST(SpaceCommands, CreateNamesAndShowsTheNewSpaceUpToTwentyFour) {
  TabSession session;
  const ItemId reading = session.add_today("https://a.example/");
  (void)tabs::select_tab(session.shell, reading);
  (void)session.add_space(session.profile, "Space 2");

  expect_answer(run(session, SpaceCommand::Create{std::nullopt, {}}), OperationOutcome::Deferred,
                OperationReason::NativeWorkPending);
  const auto order = session.shell.spaces.of(session.profile);
  ASSERT_EQ(order.size(), 3U);
  EXPECT_EQ(session.shell.spaces.get(order[2])->name, "Space 3");
  // The window shows the new, empty space with a new blank tab in it.
  EXPECT_EQ(session.focused().space, order[2]);
  ASSERT_TRUE(session.current().has_value());
  EXPECT_TRUE(tabs::is_blank_new_tab(session.shell, *session.current()));
  EXPECT_EQ(session.shell.space_places.last_tab_by_space.at(session.space), reading);
  EXPECT_EQ(session.shell.space_places.last_space_by_profile.at(session.profile), order[2]);

  SpaceCommand::Create named{"  Reading  ", {}};
  named.look.color = 3;
  expect_answer(run(session, named), OperationOutcome::Deferred, OperationReason::NativeWorkPending);
  EXPECT_EQ(session.shell.spaces.get(session.focused().space)->name, "Reading");

  SpaceCommand::Create bad{std::nullopt, {}};
  bad.look.color = 10;
  expect_answer(run(session, bad), OperationOutcome::Rejected, OperationReason::InvalidInput);

  while (session.shell.spaces.of(session.profile).size() < 23) session.add_space(session.profile, "More");
  expect_answer(run(session, SpaceCommand::Create{std::nullopt, {}}), OperationOutcome::Deferred,
                OperationReason::NativeWorkPending);
  EXPECT_EQ(session.shell.spaces.get(session.focused().space)->name, "Space 24");
  expect_answer(run(session, SpaceCommand::Create{std::nullopt, {}}), OperationOutcome::Rejected,
                OperationReason::ItemLimitReached);
  EXPECT_EQ(session.shell.spaces.of(session.profile).size(), kMaxSpacesPerProfile);
}

TEST(SpaceCommands, UpdateAndReorderAnswerWhetherAnythingChanged) {
  TabSession session;
  const SpaceId second = session.add_space(session.profile, "Second");
  expect_answer(run(session, SpaceCommand::Update{second, "Second", {}}), OperationOutcome::NoOp,
                OperationReason::StateUnchanged);
  expect_answer(run(session, SpaceCommand::Update{second, " \t", {}}), OperationOutcome::Rejected,
                OperationReason::InvalidInput);
  SpaceCommand::Update look{second, std::nullopt, {}};
  look.look.color = 2;
  const auto saves = session.shell.session_save.revision;
  expect_answer(run(session, look), OperationOutcome::Applied, OperationReason::MutationApplied);
  EXPECT_EQ(session.shell.spaces.get(second)->name, "Second");
  EXPECT_EQ(session.shell.spaces.get(second)->look.color, 2);
  EXPECT_EQ(session.shell.session_save.revision, saves + 1);

  expect_answer(run(session, SpaceCommand::Reorder{second, session.space}), OperationOutcome::Applied,
                OperationReason::MutationApplied);
  EXPECT_EQ(session.shell.spaces.of(session.profile), (std::vector{second, session.space}));
  expect_answer(run(session, SpaceCommand::Reorder{second, session.space}), OperationOutcome::NoOp,
                OperationReason::StateUnchanged);
}

TEST(SpaceCommands, StepMovesOneSpaceWithoutWrappingAround) {
  TabSession session;
  const SpaceId second = session.add_space(session.profile, "Second");
  const SpaceId third = session.add_space(session.profile, "Third");
  expect_answer(run(session, SpaceCommand::Step{-1}), OperationOutcome::NoOp,
                OperationReason::StateUnchanged);
  expect_answer(run(session, SpaceCommand::Step{0}), OperationOutcome::NoOp, OperationReason::StateUnchanged);
  (void)run(session, SpaceCommand::Step{5});
  EXPECT_EQ(session.focused().space, second);
  (void)run(session, SpaceCommand::Step{1});
  EXPECT_EQ(session.focused().space, third);
  expect_answer(run(session, SpaceCommand::Step{1}), OperationOutcome::NoOp, OperationReason::StateUnchanged);
  (void)run(session, SpaceCommand::Step{-100});
  EXPECT_EQ(session.focused().space, second);
  session.expect_consistent();
}

TEST(SpaceCommands, SwitchingAwayFromAFreshBlankTabClosesItAndReturnsToTheFirstTab) {
  TabSession session;
  const ItemId blank = session.add_blank(session.today());
  (void)tabs::select_tab(session.shell, blank);
  const SpaceId work = session.add_space(session.profile, "Work");
  const ItemId folder = session.add_folder(TabSession::today_of(work));
  const ItemId first = session.add_in_folder(folder, "https://first.example/");
  const ItemId last = session.add_in_folder(folder, "https://last.example/");
  (void)first;

  expect_answer(run(session, SpaceCommand::Switch{work}), OperationOutcome::Deferred,
                OperationReason::NativeWorkPending);
  // Under a folder the search takes the children from the last one.
  EXPECT_EQ(session.current(), last);
  EXPECT_FALSE(session.shell.items.get(blank).has_value());
  EXPECT_FALSE(session.shell.space_places.last_tab_by_space.contains(session.space));

  // Back in the emptied space the window gets a new tab; the space it left remembers its tab.
  (void)run(session, SpaceCommand::Switch{session.space});
  ASSERT_TRUE(session.current().has_value());
  EXPECT_NE(session.current(), blank);
  EXPECT_TRUE(tabs::is_blank_new_tab(session.shell, *session.current()));
  EXPECT_EQ(session.shell.space_places.last_tab_by_space.at(work), last);

  // The same space again changes nothing but is shown anew.
  const auto revision = session.shell.projection_revision;
  expect_answer(run(session, SpaceCommand::Switch{session.space}), OperationOutcome::NoOp,
                OperationReason::StateUnchanged);
  EXPECT_GT(session.shell.projection_revision, revision);
  session.expect_consistent();
}

TEST(SpaceCommands, ASpaceShowsItsLastTabAgain) {
  TabSession session;
  const ItemId a = session.add_today("https://a.example/");
  const ItemId b = session.add_today("https://b.example/");
  (void)tabs::select_tab(session.shell, b);
  const SpaceId work = session.add_space(session.profile, "Work");
  (void)session.add_tab(TabSession::today_of(work), "https://work.example/");
  (void)run(session, SpaceCommand::Switch{work});
  EXPECT_TRUE(tabs::has_background_mark(session.shell, b));
  (void)run(session, SpaceCommand::Switch{session.space});
  EXPECT_EQ(session.current(), b);
  EXPECT_NE(session.current(), a);
}

TEST(SpaceCommands, MovingTheActiveTabSelectsANeighbourAndShowsTheTabInItsNewSpace) {
  settings::ShellSettings chosen;
  chosen.after_close = settings::AfterClose::Previous;
  TabSession session(chosen);
  const ItemId a = session.add_today("https://a.example/");
  const ItemId b = session.add_today("https://b.example/");
  const ItemId c = session.add_today("https://c.example/");
  (void)tabs::select_tab(session.shell, b);
  const SpaceId work = session.add_space(session.profile, "Work");
  (void)session.add_tab(TabSession::today_of(work), "https://work.example/");

  expect_answer(run(session, SpaceCommand::MoveActiveTab{work}), OperationOutcome::Deferred,
                OperationReason::NativeWorkPending);
  EXPECT_EQ(session.today_tabs(), (std::vector{a, c}));
  EXPECT_EQ(session.current(), a);
  EXPECT_EQ(tabs::placement_tabs(session.shell, TabSession::today_of(work)).back(), b);
  expect_answer(run(session, SpaceCommand::MoveTab{b, work}), OperationOutcome::Rejected,
                OperationReason::InvalidScope);

  (void)run(session, SpaceCommand::Switch{work});
  EXPECT_EQ(session.current(), b);
  expect_answer(run(session, SpaceCommand::MoveTab{b, work}), OperationOutcome::NoOp,
                OperationReason::StateUnchanged);
  session.expect_consistent();
}

TEST(SpaceCommands, DeletingTheCurrentSpaceMovesToItsNeighbourAndClosesItsTabs) {
  struct Case {
    const char* what;
    int deleted;
    int shown_after;
  };
  const Case cases[] = {{"the last space", 2, 1}, {"the first space", 0, 1}};
  for (const auto& c : cases) {
    TabSession session;
    std::vector<SpaceId> order{session.space, session.add_space(session.profile, "Second"),
                               session.add_space(session.profile, "Third")};
    std::vector<ItemId> tabs;
    for (const SpaceId space : order)
      tabs.push_back(session.add_tab(TabSession::today_of(space), "https://a.example/"));
    const SpaceId doomed = order[static_cast<std::size_t>(c.deleted)];
    const ItemId doomed_folder =
        session.add_folder(corvane_core::item::in_space(doomed, SpaceSection::Pinned));
    const ItemId inside = session.add_in_folder(doomed_folder, "https://inside.example/");
    (void)run(session, SpaceCommand::Switch{doomed});
    session.shell.recently_closed.push_back(
        {session.profile, doomed, "https://old.example/", "Old", 1.0, {}, {}});

    expect_answer(run(session, SpaceCommand::Delete{doomed}), OperationOutcome::Deferred,
                  OperationReason::NativeWorkPending, c.what);
    EXPECT_EQ(session.focused().space, order[static_cast<std::size_t>(c.shown_after)]) << c.what;
    EXPECT_EQ(session.current(), tabs[static_cast<std::size_t>(c.shown_after)]) << c.what;
    EXPECT_FALSE(session.shell.spaces.get(doomed).has_value()) << c.what;
    EXPECT_FALSE(session.shell.items.get(tabs[static_cast<std::size_t>(c.deleted)]).has_value()) << c.what;
    EXPECT_FALSE(session.shell.items.get(inside).has_value()) << c.what;
    for (const auto& entry : session.shell.recently_closed) EXPECT_NE(entry.space, doomed) << c.what;
    EXPECT_FALSE(session.shell.space_places.last_tab_by_space.contains(doomed)) << c.what;
    for (const auto& [profile, space] : session.shell.space_places.last_space_by_profile) {
      EXPECT_NE(space, doomed) << c.what;
    }
    session.expect_consistent();
  }
}

TEST(SpaceCommands, TheOnlySpaceIsNotDeletedAndAnotherIsDeletedWithoutASwitch) {
  TabSession session;
  expect_answer(run(session, SpaceCommand::Delete{session.space}), OperationOutcome::Rejected,
                OperationReason::InvalidInput);
  const SpaceId other = session.add_space(session.profile, "Other");
  expect_answer(run(session, SpaceCommand::Delete{other}), OperationOutcome::Applied,
                OperationReason::MutationApplied);
  EXPECT_EQ(session.shell.spaces.of(session.profile), (std::vector{session.space}));
}

TEST(SpaceIcons, TheFirstThreeTabsInSidebarOrder) {
  TabSession session;
  const ItemId favorite = session.add_tab(session.favorites(), "https://mail.example/");
  const ItemId folder = session.add_folder(session.pinned());
  const ItemId first_child = session.add_in_folder(folder, "https://1.example/");
  const ItemId second_child = session.add_in_folder(folder, "https://2.example/");
  (void)session.add_today("https://later.example/");
  EXPECT_EQ(space_icon_tabs(session.shell, session.space),
            (std::vector{favorite, second_child, first_child}));
  EXPECT_TRUE(space_icon_tabs(session.shell, session.add_space(session.profile, "Empty")).empty());
}

TEST(FirstRun, CreatesThePersonalProfileWithItsSpaceOnce) {
  ShellHarness harness;
  Shell& shell = *harness.shell;
  EXPECT_FALSE(default_profile_space(shell).has_value());
  const auto space = ensure_first_run_space(shell);
  ASSERT_TRUE(space.has_value());
  const auto profile = shell.profiles.default_profile();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(shell.profiles.get(*profile)->name, "Personal");
  EXPECT_EQ(shell.profiles.get(*profile)->kind, Kind::Default);
  EXPECT_EQ(shell.spaces.get(*space)->name, "Space");
  EXPECT_EQ(shell.spaces.get(*space)->profile, *profile);
  EXPECT_EQ(default_profile_space(shell), space);
  const SpaceId given = SpaceId::generate();
  EXPECT_EQ(default_profile_space(shell, given), given);

  // An existing default profile gets a further space, no second profile.
  const auto again = ensure_first_run_space(shell);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(shell.profiles.size(), 1U);
  EXPECT_EQ(shell.spaces.of(*profile).size(), 2U);
}

TEST(FirstRun, AProfileCreatedForASpaceTheRegistryRefusesIsUndone) {
  ShellHarness harness;
  Shell& shell = *harness.shell;
  const ProfileId elsewhere = ProfileId::generate();
  while (shell.spaces.size() < corvane_core::spaces::kMaxSpaces) {
    corvane_core::spaces::Space filler;
    filler.id = SpaceId::generate();
    filler.profile = elsewhere;
    filler.name = "Filler";
    ASSERT_TRUE(shell.spaces.insert(std::move(filler)));
  }
  EXPECT_FALSE(ensure_first_run_space(shell).has_value());
  EXPECT_EQ(shell.profiles.size(), 0U);
}

TEST(SpaceNames, TheDefaultNameCountsTheSpacesThereAre) {
  EXPECT_EQ(default_space_name(std::nullopt, 2), "Space 3");
  EXPECT_EQ(default_space_name(" \u200f ", 0), "Space 1");
  EXPECT_EQ(default_space_name("  Trips ", 5), "Trips");
}

}  // namespace
}  // namespace corvane_app::shell::spaces
