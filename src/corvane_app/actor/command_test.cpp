#include "corvane_app/actor/command.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_app/actor/engine_event_test_support.hpp"

namespace corvane_app::actor {
namespace {

using corvane_core::ports::engine_event::EngineEventRecord;

ItemId tab_id(unsigned n) {
  return ItemId(static_cast<unsigned __int128>(n));
}
ProfileId profile_id(unsigned n) {
  return ProfileId(static_cast<unsigned __int128>(n));
}

Command engine_event(std::uint8_t kind, std::optional<unsigned> subject = std::nullopt,
                     std::uint64_t number = 0) {
  return EngineEvent{test_engine_event(kind, subject, number)};
}

template <class T>
ReplySender<T> replier() {
  return std::make_unique<reply::Replier<T>>(std::move(reply::channel<T>().replier));
}

Command shutdown() {
  return Shutdown{corvane_base::Clock::now(), replier<std::uint8_t>()};
}

Command store_read(store_reads::StoreReadOutcome outcome) {
  return StoreReadResult{std::make_unique<store_reads::StoreReadOutcome>(std::move(outcome))};
}

Command tab_icon(unsigned tab) {
  store_reads::TabIconResult icon;
  icon.tab = tab_id(tab);
  return store_read({icon});
}

TEST(CommandKinds, NumbersAndNamesFollowTheTable) {
  struct Case {
    Command command;
    std::uint8_t number;
    std::string_view name;
  };
  std::vector<Case> cases;
  cases.push_back({OpenTabSwitcher{}, 0, "OpenTabSwitcher"});
  cases.push_back({ControlTabSwitcher{}, 1, "ControlTabSwitcher"});
  cases.push_back({AttachRetainedWork{}, 9, "AttachRetainedWork"});
  cases.push_back({MemoryPressure{}, 33, "MemoryPressure"});
  cases.push_back({Pump{}, 45, "Pump"});
  cases.push_back({Operation{}, 46, "Operation"});
  cases.push_back({NewTab{}, 48, "NewTab"});
  cases.push_back({Profiles{replier<Shared<const ProfilesView>>()}, 60, "Profiles"});
  cases.push_back({PositionChrome{}, 84, "PositionChrome"});
  cases.push_back({PagePermissionDecision{}, 100, "PagePermissionDecision"});
  cases.push_back(
      {SitePermissions{std::nullopt, replier<Shared<const SitePermissionsView>>()}, 129, "SitePermissions"});
  cases.push_back({AttachFaviconProber{}, 140, "AttachFaviconProber"});
  cases.push_back({StoreReadResult{}, 157, "StoreReadResult"});
  cases.push_back({EngineEvent{}, 160, "EngineEvent"});
  cases.push_back({shutdown(), 161, "Shutdown"});
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(c.command.kind()), c.number) << c.name;
    EXPECT_EQ(name(c.command), c.name);
    EXPECT_EQ(command_kind_from_tag(c.number), c.command.kind());
  }
  EXPECT_EQ(command_kind_from_tag(162), std::nullopt);
}

TEST(CommandKinds, EveryKindHasItsOwnName) {
  std::vector<std::string_view> names;
  for (std::size_t tag = 0; tag < kCommandKindCount; ++tag) {
    const auto name = to_string(static_cast<CommandKind>(tag));
    EXPECT_FALSE(name.empty()) << tag;
    for (const auto earlier : names) EXPECT_NE(earlier, name) << tag;
    names.push_back(name);
  }
}

TEST(CommandKinds, OperationSets) {
  std::vector<unsigned> capable;
  std::vector<unsigned> only;
  std::vector<unsigned> queries;
  for (unsigned tag = 0; tag < kCommandKindCount; ++tag) {
    const auto kind = static_cast<CommandKind>(tag);
    if (operation_capable(kind)) capable.push_back(tag);
    if (operation_only(kind)) {
      only.push_back(tag);
      EXPECT_TRUE(operation_capable(kind)) << tag;
    }
    if (status_query(kind)) queries.push_back(tag);
  }
  EXPECT_EQ(capable.size(), 49U);
  EXPECT_EQ(only, (std::vector<unsigned>{34, 98, 99, 122, 123, 124, 126, 127, 128, 130}));
  EXPECT_EQ(queries, (std::vector<unsigned>{129, 133, 134, 135, 136}));
  for (const unsigned tag : {18U, 34U, 48U, 58U,  61U,  74U,  78U,  80U,  87U,  88U, 90U,
                             93U, 96U, 99U, 116U, 117U, 120U, 124U, 126U, 128U, 130U}) {
    EXPECT_TRUE(operation_capable(static_cast<CommandKind>(tag))) << tag;
  }
  for (const unsigned tag : {17U, 19U, 46U, 47U, 59U, 60U, 75U, 77U, 89U, 91U, 125U, 129U, 131U, 161U}) {
    EXPECT_FALSE(operation_capable(static_cast<CommandKind>(tag))) << tag;
  }
}

TEST(CommandOperations, WrapOnlyCapableKindsUnderAnIdOfOneTo64Bytes) {
  struct Case {
    std::string id;
    Command inner;
    bool wrapped;
  };
  std::vector<Case> cases;
  cases.push_back({"op-1", NewTab{}, true});
  cases.push_back({std::string(64, 'a'), ActivateTab{tab_id(1)}, true});
  cases.push_back({"", NewTab{}, false});
  cases.push_back({std::string(65, 'a'), NewTab{}, false});
  cases.push_back({"op-2", Profiles{replier<Shared<const ProfilesView>>()}, false});
  cases.push_back({"op-3", Operation{}, false});
  cases.push_back({"op-4", shutdown(), false});
  cases.push_back({"op-5", DeleteProfile{profile_id(2)}, true});
  for (auto& c : cases) {
    const auto inner_kind = c.inner.kind();
    auto operation = make_operation(c.id, std::move(c.inner));
    ASSERT_EQ(operation.has_value(), c.wrapped) << c.id << " " << to_string(inner_kind);
    if (!operation) continue;
    const auto* wrapped = operation->get<Operation>();
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->operation_id, c.id);
    EXPECT_EQ(wrapped->inner->kind(), inner_kind);
  }
}

TEST(CommandOperations, ARefusedOperationReleasesItsInnerCommand) {
  auto image = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  std::weak_ptr<const Bytes> watch = image;
  EXPECT_FALSE(make_operation("op", TabPreviewCaptured{7, std::move(image)}));
  EXPECT_TRUE(watch.expired());
}

TEST(CommandClasses, MustDeliver) {
  struct Case {
    Command command;
    bool must;
  };
  std::vector<Case> cases;
  cases.push_back({TabPreviewCaptured{}, true});
  cases.push_back({MemoryPressure{}, true});
  cases.push_back({Pump{}, true});
  cases.push_back({PrivilegedPageReturned{}, true});
  cases.push_back({PagePermissionDecision{}, true});
  cases.push_back({PagePermissionStored{}, true});
  cases.push_back({PagePermissionDeadline{}, true});
  cases.push_back({PatchPagePermissions{}, true});
  cases.push_back({StoreOperationSettled{}, true});
  cases.push_back({PresentationVerdict{}, true});
  cases.push_back({ProfileDeletionProgress{}, true});
  cases.push_back({ContentPolicyCompiled{}, true});
  cases.push_back({BlockerSitesResult{}, true});
  cases.push_back({ShowPagePermissionPrompt{0}, true});
  cases.push_back({ShowPagePermissionPrompt{1}, false});
  cases.push_back({SetPermissionCardHost{0}, true});
  cases.push_back({SetPermissionCardHost{2}, false});
  cases.push_back({SetChromeModal{0}, true});
  cases.push_back({SetChromeModal{1}, false});
  cases.push_back({PositionChrome{0, 1.5}, true});
  cases.push_back({PositionChrome{2, 1.5}, true});  // only bit 0 counts
  cases.push_back({PositionChrome{1, 1.5}, false});
  cases.push_back({PositionChrome{3, 1.5}, false});
  cases.push_back({shutdown(), false});
  cases.push_back({NewTab{}, false});
  cases.push_back({SetSidebarWidth{}, false});
  cases.push_back({SitePermissions{std::nullopt, replier<Shared<const SitePermissionsView>>()}, false});
  for (const unsigned event :
       {0U, 5U, 7U, 10U, 18U, 23U, 25U, 28U, 30U, 32U, 39U, 40U, 45U, 46U, 52U, 54U, 59U, 61U, 63U, 68U}) {
    cases.push_back({engine_event(static_cast<std::uint8_t>(event)), true});
  }
  for (const unsigned event :
       {8U, 9U, 11U, 17U, 24U, 26U, 27U, 29U, 31U, 33U, 38U, 41U, 44U, 47U, 53U, 60U, 64U, 67U, 69U}) {
    cases.push_back({engine_event(static_cast<std::uint8_t>(event)), false});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(must_deliver(c.command), c.must) << name(c.command);
    // Every must-deliver command can be retained; no other command is copied.
    const auto copy = retained_copy(c.command);
    EXPECT_EQ(copy.has_value(), c.must) << name(c.command);
    if (copy) {
      EXPECT_EQ(copy->kind(), c.command.kind());
    }
  }
}

TEST(CommandClasses, ARetainedCopySharesThePayload) {
  using corvane_core::ports::engine_event::UrlCommitted;
  auto record = std::make_shared<const EngineEventRecord>(
      EngineEventRecord{UrlCommitted{"https://example.org/", tab_id(1)}});
  const Command event = EngineEvent{record};
  const auto copy = retained_copy(event);
  ASSERT_TRUE(copy);
  const auto* copied = copy->get<EngineEvent>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->event, record);
  EXPECT_EQ(record.use_count(), 3);
}

struct KeyCase {
  std::string what;
  Command first;
  Command second;
  bool first_keyed;
  bool equal;
};

TEST(CommandClasses, CoalescingKeys) {
  std::vector<KeyCase> cases;
  cases.push_back({"two sidebar widths", SetSidebarWidth{0, 100}, SetSidebarWidth{1, 200}, true, true});
  cases.push_back({"suggest and launcher share a key", SuggestAddress{"a", nullptr},
                   LauncherSearch{"b", nullptr}, true, true});
  cases.push_back(
      {"chrome position by its flag bit", PositionChrome{1, 0}, PositionChrome{0, 0}, true, false});
  cases.push_back(
      {"chrome position, upper bits ignored", PositionChrome{3, 0}, PositionChrome{1, 9}, true, true});
  cases.push_back({"width and hidden", SetSidebarWidth{}, SetSidebarHidden{}, true, false});
  cases.push_back({"favicon deadline, same key", FaviconDeadline{corvane_core::Ulid(5), 0},
                   FaviconDeadline{corvane_core::Ulid(5), 255}, true, true});
  cases.push_back({"favicon deadline, other key", FaviconDeadline{corvane_core::Ulid(5), 0},
                   FaviconDeadline{corvane_core::Ulid(6), 0}, true, false});
  cases.push_back({"deletion progress by profile", ProfileDeletionProgress{profile_id(1)},
                   ProfileDeletionProgress{profile_id(1)}, true, true});
  cases.push_back({"compiled, other profile", ContentPolicyCompiled{profile_id(1)},
                   ContentPolicyCompiled{profile_id(2)}, true, false});
  cases.push_back({"hold and start-up deadlines differ", ContentPolicyHoldDeadline{corvane_core::Ulid(1), 1},
                   ContentPolicyStartupDeadline{corvane_core::Ulid(1), 1}, true, false});
  cases.push_back({"no key", NewTab{}, NewTab{}, false, false});
  cases.push_back({"shutdown has none", shutdown(), shutdown(), false, false});
  cases.push_back({"engine 19 and 20 share", engine_event(19, 4), engine_event(20, 4), true, true});
  cases.push_back({"engine 25 and 48 share", engine_event(25, 4), engine_event(48, 4), true, true});
  cases.push_back({"engine 33 and 34 share", engine_event(33, 4), engine_event(34, 4), true, true});
  cases.push_back({"engine 18, other tab", engine_event(18, 4), engine_event(18, 5), true, false});
  cases.push_back({"engine 17 and 18 differ", engine_event(17, 4), engine_event(18, 4), true, false});
  cases.push_back(
      {"engine 2 keys the generation", engine_event(2, 1, 7), engine_event(2, 1, 8), true, false});
  cases.push_back({"engine 2 same", engine_event(2, 1, 7), engine_event(2, 1, 7), true, true});
  cases.push_back({"engine 3 two global owners", engine_event(3), engine_event(3), true, true});
  cases.push_back({"engine 3 global and profile", engine_event(3), engine_event(3, 0), true, false});
  cases.push_back({"engine 68 by window", engine_event(68, std::nullopt, 2),
                   engine_event(68, std::nullopt, 2), true, true});
  cases.push_back({"engine 68 other window", engine_event(68, std::nullopt, 2),
                   engine_event(68, std::nullopt, 3), true, false});
  cases.push_back({"engine 0 has none", engine_event(0), engine_event(0), false, false});
  cases.push_back({"store read 0", store_read({store_reads::SuggestionsResult{}}),
                   store_read({store_reads::SuggestionsResult{}}), true, true});
  cases.push_back({"store read 1 by tab", tab_icon(1), tab_icon(1), true, true});
  cases.push_back({"store read 1 other tab", tab_icon(1), tab_icon(2), true, false});
  cases.push_back({"store read 2", store_read({store_reads::IconBatchResult{}}),
                   store_read({store_reads::IconBatchResult{}}), true, true});
  cases.push_back({"store read 3 has none", store_read({store_reads::SiteIconsResult{}}),
                   store_read({store_reads::SiteIconsResult{}}), false, false});
  for (const auto& c : cases) {
    const auto first = coalescing_key(c.first);
    const auto second = coalescing_key(c.second);
    EXPECT_EQ(first.has_value(), c.first_keyed) << c.what;
    EXPECT_EQ(first.has_value() && first == second, c.equal) << c.what;
  }
}

TEST(CommandClasses, RetentionKeys) {
  std::vector<KeyCase> cases;
  cases.push_back(
      {"preview captured", TabPreviewCaptured{1, nullptr}, TabPreviewCaptured{2, nullptr}, true, true});
  cases.push_back({"memory pressure", MemoryPressure{1}, MemoryPressure{2}, true, true});
  cases.push_back({"chrome position, flag clear", PositionChrome{0, 1}, PositionChrome{0, 2}, true, true});
  cases.push_back(
      {"chrome position, flag set has none", PositionChrome{1, 1}, PositionChrome{1, 1}, false, false});
  cases.push_back({"verdict by presentation", PresentationVerdict{corvane_core::Ulid(1), nullptr},
                   PresentationVerdict{corvane_core::Ulid(2), nullptr}, true, false});
  cases.push_back({"sites result by profile", BlockerSitesResult{profile_id(3)},
                   BlockerSitesResult{profile_id(3)}, true, true});
  cases.push_back({"pump has none", Pump{}, Pump{}, false, false});
  cases.push_back({"engine 0", engine_event(0), engine_event(0), true, true});
  cases.push_back({"engine 18 alone", engine_event(18, 1), engine_event(19, 1), true, false});
  cases.push_back({"engine 19 and 20 share", engine_event(19, 1), engine_event(20, 1), true, true});
  cases.push_back({"engine 39, 40, 61, 63 share", engine_event(39, 1), engine_event(63, 1), true, true});
  cases.push_back({"engine 40 and 61 share", engine_event(40, 1), engine_event(61, 1), true, true});
  cases.push_back({"engine 21 and 23 differ", engine_event(21, 1), engine_event(23, 1), true, false});
  cases.push_back({"engine 62 by profile", engine_event(62, 1), engine_event(62, 2), true, false});
  cases.push_back({"engine 7 has none", engine_event(7, 1), engine_event(7, 1), false, false});
  cases.push_back({"engine 68 by window", engine_event(68, std::nullopt, 9),
                   engine_event(68, std::nullopt, 9), true, true});
  for (const auto& c : cases) {
    const auto first = retention_key(c.first);
    const auto second = retention_key(c.second);
    EXPECT_EQ(first.has_value(), c.first_keyed) << c.what;
    EXPECT_EQ(first.has_value() && first == second, c.equal) << c.what;
  }
}

TEST(CommandLifetime, DroppingACommandReleasesItsReplySender) {
  auto [sender, receiver] = reply::channel<Shared<const ProfilesView>>();
  {
    const Command command =
        Profiles{std::make_unique<reply::Replier<Shared<const ProfilesView>>>(std::move(sender))};
  }
  const auto answer = receiver.wait_until(corvane_base::Clock::now());
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::nullopt);
}

TEST(CommandLifetime, AnOperationOwnsItsInnerCommand) {
  auto image = std::make_shared<const Bytes>(Bytes{9});
  std::weak_ptr<const Bytes> watch = image;
  {
    const Command operation =
        Operation{"op", std::make_unique<Command>(TabPreviewCaptured{1, std::move(image)})};
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace corvane_app::actor
