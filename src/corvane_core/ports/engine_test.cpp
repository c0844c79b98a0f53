#include "corvane_core/ports/engine.hpp"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/item.hpp"

namespace corvane_core::ports::engine {
namespace {

ids::ScriptId script_id(unsigned n) {
  return ids::ScriptId(static_cast<unsigned __int128>(n));
}
UserScriptOwner userscript_owner(unsigned n) {
  return UserScriptOwner::userscript(ids::UserscriptId(static_cast<unsigned __int128>(n)));
}

UserScriptRegistration script(UserScriptOwner owner, unsigned id, std::string source) {
  return UserScriptRegistration{.owner = owner,
                                .world = owner,
                                .source = make_shared_text(std::move(source)),
                                .id = script_id(id),
                                .matches = injection::MatchSet::all_urls()};
}

UserStyleRegistration style(UserScriptOwner owner, unsigned id, std::string css) {
  return UserStyleRegistration{.owner = owner,
                               .css = make_shared_text(std::move(css)),
                               .id = script_id(id),
                               .matches = injection::MatchSet::all_urls()};
}

std::optional<UserContentErrorKind> error_kind(const UserContent& content) {
  auto result = content.validate();
  if (result) return std::nullopt;
  return result.error().kind;
}

// --- Completions ---

TEST(EngineCompletions, OwnedFinishAnswersOnceAndDropAnswersTheAbandonOutcome) {
  std::vector<bool> answers;
  {
    BlockerSiteCompletion completion([&](bool applied) { answers.push_back(applied); });
    std::move(completion).finish(true);
    EXPECT_FALSE(completion.is_pending());
  }
  {
    BlockerSiteCompletion dropped([&](bool applied) { answers.push_back(applied); });
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));

  std::vector<int> codes;
  {
    ContentRuleValidationCompletion dropped([&](std::uint8_t code) { codes.push_back(code); });
  }
  {
    ContentRuleValidationCompletion completion([&](std::uint8_t code) { codes.push_back(code); });
    std::move(completion).finish(0);
  }
  EXPECT_EQ(codes, (std::vector<int>{7, 0}));
}

TEST(EngineCompletions, MovedCompletionAnswersOnceFromItsNewOwnerOnAnotherThread) {
  int calls = 0;
  bool answer = true;
  {
    BlockerSiteCompletion completion([&](bool applied) {
      ++calls;
      answer = applied;
    });
    BlockerSiteCompletion moved = std::move(completion);
    std::move(completion).finish(true);  // the moved-from shell owes nothing
    std::thread engine([owned = std::move(moved)]() mutable { (void)owned; });
    engine.join();  // dropped unfinished on the engine's thread
  }
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(answer);
}

TEST(EngineCompletions, NativeTabAdoptionClonesRaceToOneAnswer) {
  std::vector<bool> answers;
  {
    NativeTabAdoption adoption([&](bool adopted) { answers.push_back(adopted); });
    const NativeTabAdoption clone = adoption;
    EXPECT_TRUE(clone.finish(true));
    EXPECT_FALSE(adoption.finish(true));
    EXPECT_FALSE(adoption.is_pending());
  }
  EXPECT_EQ(answers, (std::vector<bool>{true}));

  answers.clear();
  {
    NativeTabAdoption adoption([&](bool adopted) { answers.push_back(adopted); });
    std::vector<std::thread> paths;
    for (int i = 0; i < 4; ++i) paths.emplace_back([clone = adoption] {});
    for (auto& path : paths) path.join();
    EXPECT_TRUE(answers.empty());  // a clone is still held here
  }
  EXPECT_EQ(answers, (std::vector<bool>{false}));
}

// --- User content ---

TEST(UserContentBudget, ScriptAndStyleRules) {
  EXPECT_EQ(script(UserScriptOwner::builtin(), 1, std::string(1000, 'a')).retained_budget_bytes(), 1482u);
  EXPECT_EQ(style(UserScriptOwner::builtin(), 1, std::string(1000, 'a')).retained_budget_bytes(),
            6000u + 226u + 768u);
}

TEST(UserContentValidate, FullContentOverFourOwnersIsValid) {
  UserContent content;
  for (unsigned i = 0; i < 256; ++i) {
    content.scripts.push_back(script(userscript_owner(i % 4), i, "s"));
    content.styles.push_back(style(userscript_owner(i % 4), 1000 + i, "p{}"));
  }
  EXPECT_TRUE(content.validate().has_value());
  content.scripts.push_back(script(userscript_owner(9), 9999, ""));  // refusable too, but counted first
  EXPECT_EQ(error_kind(content), UserContentErrorKind::TooManyScripts);
  content.scripts.pop_back();
  content.styles.push_back(style(userscript_owner(9), 9999, "p{}"));
  EXPECT_EQ(error_kind(content), UserContentErrorKind::TooManyStyles);
}

TEST(UserContentValidate, SizeLimitsAreInclusive) {
  struct Case {
    std::size_t script_bytes;
    std::size_t style_bytes;
    std::optional<UserContentErrorKind> error;
  };
  const Case cases[] = {
      {2'097'152, 0, std::nullopt},
      {2'097'153, 0, UserContentErrorKind::Scripts},
      {0, 262'144, std::nullopt},
      {0, 262'145, UserContentErrorKind::Scripts},
  };
  for (const Case& c : cases) {
    UserContent content;
    if (c.script_bytes)
      content.scripts.push_back(script(userscript_owner(1), 1, std::string(c.script_bytes, 'x')));
    if (c.style_bytes)
      content.styles.push_back(style(userscript_owner(2), 1, std::string(c.style_bytes, 'x')));
    auto result = content.validate();
    SCOPED_TRACE(c.script_bytes + c.style_bytes);
    if (!c.error) {
      EXPECT_TRUE(result.has_value());
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, *c.error);
    ASSERT_EQ(result.error().refusals.size(), 1u);
    EXPECT_EQ(result.error().refusals[0].reason, UserScriptRefusalReason::SourceTooLarge);
  }
}

TEST(UserContentValidate, RefusalsAreCollectedInOrderWithTheirKeys) {
  const UserScriptOwner builtin = UserScriptOwner::builtin();
  const UserScriptOwner extension =
      UserScriptOwner::extension(ids::ExtensionInstallId(static_cast<unsigned __int128>(5)));
  UserContent content;
  content.scripts.push_back(script(builtin, 1, "ok"));
  UserScriptRegistration foreign_world = script(builtin, 2, "ok");
  foreign_world.world = extension;
  content.scripts.push_back(foreign_world);
  content.scripts.push_back(script(builtin, 1, ""));  // empty and a duplicate
  content.scripts.push_back(script(extension, 3, std::string("a\0b", 3)));
  content.scripts.push_back(script(extension, 4, "ok"));
  content.scripts.push_back(UserScriptRegistration{.owner = extension,
                                                   .world = extension,
                                                   .source = nullptr,
                                                   .id = script_id(6),
                                                   .matches = injection::MatchSet::all_urls()});
  content.styles.push_back(style(extension, 4, "p{}"));  // same key as a script
  content.styles.push_back(style(builtin, 7, "p{}"));

  auto result = content.validate();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, UserContentErrorKind::Scripts);
  using R = UserScriptRefusalReason;
  const std::vector<UserScriptRefusal> expected = {
      {{builtin, script_id(2)}, R::OwnerWorldMismatch}, {{builtin, script_id(1)}, R::EmptySource},
      {{builtin, script_id(1)}, R::DuplicateId},        {{extension, script_id(3)}, R::EmbeddedNul},
      {{extension, script_id(6)}, R::EmptySource},      {{extension, script_id(4)}, R::DuplicateId},
  };
  EXPECT_EQ(result.error().refusals, expected);
  EXPECT_EQ(to_string(result.error().kind), "scripts");
}

TEST(UserContentValidate, OwnerAndTotalLimits) {
  {
    UserContent content;  // 65 small scripts of one owner
    for (unsigned i = 0; i < 65; ++i) content.scripts.push_back(script(userscript_owner(1), i, "s"));
    EXPECT_EQ(error_kind(content), UserContentErrorKind::OwnerBudgetExceeded);
    content.scripts.pop_back();
    EXPECT_EQ(error_kind(content), std::nullopt);
  }
  {
    UserContent content;  // 65 styles of one owner
    for (unsigned i = 0; i < 65; ++i) content.styles.push_back(style(userscript_owner(1), i, "p"));
    EXPECT_EQ(error_kind(content), UserContentErrorKind::OwnerBudgetExceeded);
  }
  {
    UserContent content;  // 3 x 2 MiB of one owner: over its 4 MiB of sources
    for (unsigned i = 0; i < 3; ++i)
      content.scripts.push_back(script(userscript_owner(1), i, std::string(2'097'152, 'x')));
    EXPECT_EQ(error_kind(content), UserContentErrorKind::OwnerBudgetExceeded);
  }
  {
    UserContent content;  // 9 owners x 2 MiB: the 16 MiB total is passed before any owner limit
    for (unsigned i = 0; i < 9; ++i)
      content.scripts.push_back(script(userscript_owner(i), i, std::string(2'097'152, 'x')));
    EXPECT_EQ(error_kind(content), UserContentErrorKind::TotalSourceTooLarge);
  }
  {
    UserContent content;  // styles count six times their bytes: 24 x 256 KiB stay under 16 MiB of text
    for (unsigned i = 0; i < 24; ++i)
      content.styles.push_back(style(userscript_owner(i), i, std::string(262'144, 'x')));
    EXPECT_EQ(error_kind(content), UserContentErrorKind::TotalRetainedTooLarge);
  }
}

// --- Session history ---

std::vector<SessionEntry> numbered_entries(std::size_t count) {
  std::vector<SessionEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back({"Page " + std::to_string(i), "https://example.com/" + std::to_string(i)});
  }
  return entries;
}

TEST(HistoryEntriesFromSession, KeepsFiftyNearestEachWay) {
  const auto entries = numbered_entries(120);
  const HistoryEntries history = HistoryEntries::from_session(entries, 100);
  ASSERT_EQ(history.back.size(), 50u);
  ASSERT_EQ(history.forward.size(), 19u);
  EXPECT_EQ(history.back.front(), (HistoryEntry{"Page 99", "https://example.com/99", -1}));
  EXPECT_EQ(history.back.back(), (HistoryEntry{"Page 50", "https://example.com/50", -50}));
  EXPECT_EQ(history.forward.front(), (HistoryEntry{"Page 101", "https://example.com/101", 1}));
  EXPECT_EQ(history.forward.back(), (HistoryEntry{"Page 119", "https://example.com/119", 19}));

  EXPECT_TRUE(HistoryEntries::from_session(entries, 0).back.empty());
  EXPECT_EQ(HistoryEntries::from_session(entries, 120), HistoryEntries{});
  EXPECT_EQ(HistoryEntries::from_session({}, 0), HistoryEntries{});
}

TEST(HistoryEntriesFromSession, SkipsAddressesTabsMayNotLoadWithoutCountingThem) {
  std::vector<SessionEntry> entries = numbered_entries(60);
  entries[58].url = "about:blank";
  entries[57].url = "file:///etc/passwd";
  entries[56].url = "https://user@example.com/";
  entries[55].url = "not a url";
  const HistoryEntries history = HistoryEntries::from_session(entries, 59);
  ASSERT_EQ(history.back.size(), 50u);
  EXPECT_EQ(history.back.front().offset, -5);
  EXPECT_EQ(history.back.back().offset, -54);
}

TEST(HistoryEntriesFromSession, TitlesAreSanitizedAndCutAddressesKept) {
  std::vector<SessionEntry> entries = {
      {std::string(250, 'T'), "HTTPS://Example.com/a b"},
      {"current", "https://example.com/"},
      {"a\u202Eb\tc", "https://example.com/x"},
  };
  const HistoryEntries history = HistoryEntries::from_session(entries, 1);
  ASSERT_EQ(history.back.size(), 1u);
  EXPECT_EQ(history.back[0].title, std::string(200, 'T'));
  EXPECT_EQ(history.back[0].url, "HTTPS://Example.com/a b");
  ASSERT_EQ(history.forward.size(), 1u);
  EXPECT_EQ(history.forward[0].title, item::sanitize_page_title("a\u202Eb\tc"));
  EXPECT_NE(history.forward[0].title, "a\u202Eb\tc");
}

}  // namespace
}  // namespace corvane_core::ports::engine
