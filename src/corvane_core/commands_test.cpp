#include "corvane_core/commands.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/accelerator.hpp"
#include "corvane_core/commands.records.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::commands {
namespace {

constexpr bool kMac = false;
constexpr bool kPc = true;

const EffectiveAccelerator& entry_of(const std::vector<EffectiveAccelerator>& list, std::string_view id) {
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
  EXPECT_NE(it, list.end()) << id;
  return *it;
}

// The accelerator of an entry, "<none>" when it has none, and " (overridden)" when the person's binding
// decided it.
std::string shown(const EffectiveAccelerator& entry) {
  return entry.accelerator.value_or("<none>") + (entry.overridden ? " (overridden)" : "");
}

// The outcome of validate_binding as one text: the canonical accelerator, "<cleared>", or the error with
// its payload.
std::string outcome(const corvane_base::Result<std::optional<std::string>, BindingError>& result) {
  if (result) return result->value_or("<cleared>");
  std::string text(to_string(result.error()));
  if (const auto* unbindable = std::get_if<BindingError::Unbindable>(&result.error().value))
    text += std::string(" ") + std::string(accelerator::to_string(unbindable->bindability));
  if (const auto* conflict = std::get_if<BindingError::Conflict>(&result.error().value))
    text += " " + conflict->command;
  return text;
}

TEST(CommandTable, Shape) {
  const auto commands = table();
  ASSERT_EQ(commands.size(), 90u);
  EXPECT_EQ(commands.front().id, "browser.settings");
  EXPECT_EQ(commands.back().id, "theme.dark");

  std::set<std::string_view> ids;
  int alternates = 0;
  for (const CommandSpec& spec : commands) {
    EXPECT_TRUE(ids.insert(spec.id).second) << "twice: " << spec.id;
    EXPECT_FALSE(spec.title.empty()) << spec.id;
    if (spec.alternate_of) {
      ++alternates;
      // An alternate names a command of the table that is not itself an alternate.
      const auto target = get(*spec.alternate_of);
      ASSERT_TRUE(target) << spec.id;
      EXPECT_FALSE(target->alternate_of) << spec.id;
      EXPECT_EQ(spec.group, CommandGroup::Keys) << spec.id;
    }
  }
  EXPECT_EQ(alternates, 8);
}

// Every default parses in its own style, and no two commands share a default key in one style, so the
// defaults never conflict with each other.
TEST(CommandTable, DefaultsParseAndAreDistinctPerStyle) {
  for (const bool pc_style : {kMac, kPc}) {
    std::map<std::string, std::string_view> seen;
    for (const CommandSpec& spec : table()) {
      const auto text = spec.default_for(pc_style);
      if (!text) continue;
      const auto canonical = accelerator::canonical(*text, pc_style);
      ASSERT_TRUE(canonical) << spec.id << " " << *text;
      const auto [it, fresh] = seen.emplace(*canonical, spec.id);
      EXPECT_TRUE(fresh) << *canonical << " is the default of " << it->second << " and " << spec.id;
    }
  }
}

TEST(CommandTable, Get) {
  const auto spec = get("tab.new");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->title, "New Tab");
  EXPECT_EQ(spec->mac_default, "CmdOrCtrl+T");
  EXPECT_EQ(spec->pc_default, "CmdOrCtrl+T");
  EXPECT_EQ(spec->alternate_of, std::nullopt);
  EXPECT_EQ(spec->group, CommandGroup::File);

  const auto alternate = get("nav.hardReload.alt2");
  ASSERT_TRUE(alternate);
  EXPECT_EQ(alternate->title, "Hard Reload (Second Alternate)");
  EXPECT_EQ(alternate->mac_default, std::nullopt);
  EXPECT_EQ(alternate->pc_default, "Shift+F5");
  EXPECT_EQ(alternate->alternate_of, "nav.hardReload");

  EXPECT_EQ(get("browser.settings")->title, "Settings\xe2\x80\xa6");
  EXPECT_FALSE(get("Tab.New"));
  EXPECT_FALSE(get("tab.new "));
  EXPECT_FALSE(get(""));
}

TEST(CommandTable, Customizable) {
  for (const CommandSpec& spec : table()) {
    const bool fixed = spec.id == "launcher.toggle" || spec.group == CommandGroup::Work;
    EXPECT_EQ(spec.customizable(), !fixed) << spec.id;
  }
  EXPECT_FALSE(get("launcher.toggle")->customizable());
  EXPECT_FALSE(get("work.pane.close")->customizable());
  EXPECT_FALSE(get("work.pane.openInBrowse")->customizable());
  EXPECT_TRUE(get("work.dictate")->customizable());
  EXPECT_TRUE(get("theme.dark")->customizable());
}

TEST(CommandFeatures, Table) {
  const struct {
    const char* id;
    const char* feature;  // "" for none
  } cases[] = {
      {"tool.ai", "ai"},
      {"mode.choose", "ai"},
      {"work.dictate", "ai"},
      {"note.new", "notes"},
      {"tool.notes", "notes"},
      {"browser.notes", "notes"},
      {"mode.work", "work"},
      {"browser.work", "work"},
      {"work.pane.close", "work"},
      {"work.", "work"},
      {"tool.time", "time"},
      {"browser.time", "time"},
      {"settings.focus", "time"},
      {"focus.start", "time"},
      {"tool.tasks", "tasks"},
      {"browser.tasks", "tasks"},
      {"tab.new", ""},
      {"work", ""},
      {"Work.pane.close", ""},
      {"focus", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(feature_of(c.id).value_or(""), c.feature) << c.id;
}

TEST(EffectiveAccelerators, DefaultsPerStyle) {
  const auto mac = effective_accelerators({}, kMac);
  const auto pc = effective_accelerators({}, kPc);
  ASSERT_EQ(mac.size(), 90u);
  ASSERT_EQ(pc.size(), 89u);
  // Table order, with only "page.autofillPassword" left out of the PC list.
  std::vector<std::string_view> want_pc;
  for (const CommandSpec& spec : table())
    if (spec.id != "page.autofillPassword") want_pc.push_back(spec.id);
  for (std::size_t i = 0; i < pc.size(); ++i) EXPECT_EQ(pc[i].id, want_pc[i]);
  for (std::size_t i = 0; i < mac.size(); ++i) EXPECT_EQ(mac[i].id, table()[i].id);

  const struct {
    const char* id;
    const char* mac;
    const char* pc;
  } cases[] = {
      {"tab.new", "Cmd+T", "Ctrl+T"},
      {"tab.reopen", "Cmd+Shift+T", "Ctrl+Shift+T"},
      {"nav.reload.alt", "<none>", "F5"},
      {"nav.hardReload.alt", "<none>", "Ctrl+F5"},
      {"note.new", "Cmd+Option+N", "<none>"},
      {"page.devtools", "Cmd+Option+I", "Ctrl+Shift+I"},
      {"nav.home", "Cmd+Shift+H", "Alt+Home"},
      {"nav.back.alt", "<none>", "Alt+Left"},
      {"zoom.in", "Cmd+=", "Ctrl+="},
      {"browser.settings", "Cmd+,", "Ctrl+,"},
      {"tab.next", "Ctrl+PageDown", "Ctrl+PageDown"},
      {"tab.above", "Cmd+Option+Up", "Ctrl+Alt+Up"},
      {"space.select.1", "Ctrl+1", "Ctrl+Shift+1"},
      {"settings.clearData", "Cmd+Shift+Backspace", "Ctrl+Shift+Delete"},
      {"profile.previous", "Cmd+Ctrl+Shift+P", "Shift+F9"},
      {"work.pane.close", "Escape", "Escape"},
      {"work.pane.openInBrowse", "Cmd+Shift+Enter", "Ctrl+Shift+Enter"},
      {"launcher.toggle", "Cmd+Shift+Space", "Ctrl+Shift+Space"},
      {"theme.dark", "<none>", "<none>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(entry_of(mac, c.id)), c.mac) << c.id;
    EXPECT_EQ(shown(entry_of(pc, c.id)), c.pc) << c.id;
  }
  const auto& reload = entry_of(pc, "nav.reload");
  EXPECT_EQ(reload.title, "Reload Page");
  EXPECT_EQ(reload.group, CommandGroup::View);
}

// What a person on Linux sees: the PC style by default, so no accelerator names a Command or Option key.
TEST(EffectiveAccelerators, LinuxShowsThePcStyle) {
  const auto list = effective_accelerators({});
  EXPECT_EQ(list, effective_accelerators({}, kPc));
  for (const auto& entry : list) {
    if (!entry.accelerator) continue;
    EXPECT_EQ(entry.accelerator->find("Cmd"), std::string::npos) << entry.id;
    EXPECT_EQ(entry.accelerator->find("Option"), std::string::npos) << entry.id;
  }
}

TEST(EffectiveAccelerators, Bindings) {
  const struct {
    const char* binding;
    bool pc_style;
    const char* shown;
  } cases[] = {
      {"", kMac, "<none> (overridden)"},
      {"Cmd+Shift+K", kMac, "Cmd+Shift+K (overridden)"},
      {"shift+cmdorctrl+k", kMac, "Cmd+Shift+K (overridden)"},
      {"Cmd+Q", kMac, "Cmd+T"},      // reserved: passed over
      {"K", kMac, "Cmd+T"},          // unusable: passed over
      {"Cmd+Win+K", kMac, "Cmd+T"},  // does not parse: passed over
      {"", kPc, "<none> (overridden)"},
      {"Ctrl+Shift+K", kPc, "Ctrl+Shift+K (overridden)"},
      {"cmdorctrl+shift+k", kPc, "Ctrl+Shift+K (overridden)"},
      {"Cmd+Shift+K", kPc, "Ctrl+T"},  // the Command key does not exist here
      {"Ctrl+Y", kPc, "Ctrl+T"},       // reserved
      {"Ctrl+Alt+K", kPc, "Ctrl+T"},   // unusable
  };
  for (const auto& c : cases) {
    const Bindings bindings{{"tab.new", c.binding}};
    EXPECT_EQ(shown(entry_of(effective_accelerators(bindings, c.pc_style), "tab.new")), c.shown)
        << c.binding << (c.pc_style ? " (PC)" : " (Mac)");
  }

  // A fixed command keeps its default whatever is bound; a binding of an unknown id changes nothing.
  const Bindings bindings{
      {"launcher.toggle", "Cmd+Shift+K"}, {"work.pane.close", ""}, {"no.such", "Cmd+K"}, {"tab.close", ""}};
  const auto mac = effective_accelerators(bindings, kMac);
  EXPECT_EQ(shown(entry_of(mac, "launcher.toggle")), "Cmd+Shift+Space");
  EXPECT_EQ(shown(entry_of(mac, "work.pane.close")), "Escape");
  EXPECT_EQ(shown(entry_of(mac, "tab.close")), "<none> (overridden)");
  EXPECT_EQ(mac.size(), 90u);
}

TEST(ValidateBinding, MacStyle) {
  const auto defaults = effective_accelerators({}, kMac);
  const struct {
    bool against_defaults;  // else against an empty list
    const char* id;
    std::optional<std::string_view> accelerator;
    const char* want;
  } cases[] = {
      {false, "tab.new", "cmd+shift+k", "Cmd+Shift+K"},
      {true, "tab.new", "cmd+shift+k", "conflict tool.tasks"},
      {false, "tab.new", "Cmd+Q", "unbindable reserved"},
      {false, "tab.new", "K", "unbindable unusable"},
      {false, "tab.new", "Cmd+Win+K", "unbindable unparsable"},
      {false, "tab.new", "", "unbindable unparsable"},
      {false, "tab.new", std::nullopt, "<cleared>"},
      {true, "tab.new", std::nullopt, "<cleared>"},
      {true, "tab.new", "Cmd+W", "conflict tab.close"},
      {true, "tab.new", "Cmd+T", "Cmd+T"},  // its own key
      {true, "theme.dark", "Cmd+Ctrl+D", "Cmd+Ctrl+D"},
      {false, "launcher.toggle", "Cmd+K", "fixed"},
      {false, "launcher.toggle", std::nullopt, "fixed"},
      {false, "work.pane.close", "Cmd+K", "fixed"},
      {false, "no.such", "Cmd+K", "unknown command"},
      {false, "no.such", std::nullopt, "unknown command"},
  };
  for (const auto& c : cases) {
    const std::span<const EffectiveAccelerator> list = c.against_defaults
                                                           ? std::span<const EffectiveAccelerator>(defaults)
                                                           : std::span<const EffectiveAccelerator>();
    EXPECT_EQ(outcome(validate_binding(list, c.id, c.accelerator, kMac)), c.want)
        << c.id << " " << c.accelerator.value_or("<none>");
  }
}

TEST(ValidateBinding, ConflictsAreFoundOnlyAmongTheEntriesPassedIn) {
  const std::vector<EffectiveAccelerator> entries = {
      {.accelerator = std::nullopt,
       .id = "tab.reopen",
       .title = "Reopen Closed Tab",
       .group = CommandGroup::History},
      {.accelerator = "Cmd+Shift+K", .id = "tab.close", .title = "Close Tab", .group = CommandGroup::File},
      {.accelerator = "Cmd+Shift+K", .id = "tab.new", .title = "New Tab", .group = CommandGroup::File},
  };
  EXPECT_EQ(outcome(validate_binding(entries, "tab.new", "Shift+Cmd+K", kMac)), "conflict tab.close");
  EXPECT_EQ(outcome(validate_binding(entries, "tab.close", "Shift+Cmd+K", kMac)), "conflict tab.new");
  EXPECT_EQ(outcome(validate_binding(std::span(entries).first(2), "tab.close", "Shift+Cmd+K", kMac)),
            "Cmd+Shift+K");
  // The entry without an accelerator conflicts with nothing; a key no entry holds is free.
  EXPECT_EQ(outcome(validate_binding(entries, "tab.new", "Cmd+Shift+T", kMac)), "Cmd+Shift+T");
  EXPECT_EQ(outcome(validate_binding({}, "tab.new", "Cmd+W", kMac)), "Cmd+W");
}

// On Linux a binding is judged, written and compared in the PC style, so what validate_binding accepts is
// what effective_accelerators keeps (it never falls back to the default unnoticed).
TEST(ValidateBinding, LinuxUsesThePcStyle) {
  const auto current = effective_accelerators({});
  const struct {
    const char* id;
    const char* accelerator;
    const char* want;
  } cases[] = {
      {"tab.new", "ctrl+shift+m", "Ctrl+Shift+M"},
      {"tab.new", "CmdOrCtrl+Shift+M", "Ctrl+Shift+M"},
      {"tab.new", "Ctrl+Shift+K", "conflict tool.tasks"},
      {"tool.tasks", "Ctrl+Shift+K", "Ctrl+Shift+K"},
      {"tab.new", "Cmd+Shift+K", "unbindable unparsable"},
      {"tab.new", "Ctrl+Y", "unbindable reserved"},
      {"tab.new", "Alt+F4", "unbindable reserved"},
      {"tab.new", "Ctrl+Alt+K", "unbindable unusable"},
      {"tab.new", "Shift+K", "unbindable unusable"},
      {"tab.new", "Alt+Left", "conflict nav.back.alt"},
      {"tab.new", "F12", "conflict page.devtools.alt"},
      {"tab.new", "CmdOrCtrl+W", "conflict tab.close"},
      {"tab.new", "Ctrl+T", "Ctrl+T"},
      {"page.devtools", "Ctrl+Alt+I", "unbindable unusable"},
      {"tab.new", "Ctrl+Option+Up", "conflict tab.above"},
  };
  for (const auto& c : cases) {
    const auto result = validate_binding(current, c.id, std::string_view(c.accelerator));
    EXPECT_EQ(outcome(result), c.want) << c.id << " " << c.accelerator;
    if (!result || !*result) continue;
    // An accepted text, stored as the person's binding, is the accelerator in force.
    const auto after = effective_accelerators({{c.id, **result}});
    EXPECT_EQ(shown(entry_of(after, c.id)), **result + " (overridden)") << c.accelerator;
  }
}

TEST(ValidateBinding, ErrorTexts) {
  EXPECT_EQ(to_string(BindingError{BindingError::UnknownCommand{}}), "unknown command");
  EXPECT_EQ(to_string(BindingError{BindingError::Fixed{}}), "fixed");
  EXPECT_EQ(to_string(BindingError{BindingError::Unbindable{Bindability::Reserved}}), "unbindable");
  EXPECT_EQ(to_string(BindingError{BindingError::Conflict{"tab.close"}}), "conflict");
}

TEST(CommandJson, EffectiveAcceleratorForm) {
  const auto list = effective_accelerators({{"tab.close", ""}});
  EXPECT_EQ(corvane_json::to_json(entry_of(list, "tab.new")),
            R"({"accelerator":"Ctrl+T","id":"tab.new","title":"New Tab","overridden":false,"group":"file"})");
  EXPECT_EQ(corvane_json::to_json(entry_of(list, "tab.close")),
            R"({"accelerator":null,"id":"tab.close","title":"Close Tab","overridden":true,"group":"file"})");
  // The whole list reads back as it was written.
  const std::string text = corvane_json::to_json(list);
  const auto read = corvane_json::from_text<std::vector<EffectiveAccelerator>>(text);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, list);
  // A missing accelerator reads as none; the other fields are required.
  const auto missing = corvane_json::from_text<EffectiveAccelerator>(
      R"({"id":"theme.dark","title":"Appearance: Dark","overridden":false,"group":"global"})");
  ASSERT_TRUE(missing) << missing.error().display();
  EXPECT_EQ(missing->accelerator, std::nullopt);
  const auto no_group = corvane_json::from_text<EffectiveAccelerator>(
      R"({"accelerator":null,"id":"theme.dark","title":"Appearance: Dark","overridden":false})");
  ASSERT_FALSE(no_group);
  EXPECT_EQ(no_group.error().display(), "missing field `group` at line 1 column 84");
}

TEST(CommandJson, GroupSpellings) {
  const std::pair<CommandGroup, const char*> cases[] = {
      {CommandGroup::App, "\"app\""},         {CommandGroup::File, "\"file\""},
      {CommandGroup::Edit, "\"edit\""},       {CommandGroup::View, "\"view\""},
      {CommandGroup::History, "\"history\""}, {CommandGroup::Bookmarks, "\"bookmarks\""},
      {CommandGroup::Window, "\"window\""},   {CommandGroup::Help, "\"help\""},
      {CommandGroup::Keys, "\"keys\""},       {CommandGroup::Global, "\"global\""},
      {CommandGroup::Work, "\"work\""},
  };
  for (const auto& [group, text] : cases) {
    EXPECT_EQ(corvane_json::to_json(group), text);
    EXPECT_EQ(corvane_json::from_text<CommandGroup>(text), group) << text;
  }
  const auto unknown = corvane_json::from_text<CommandGroup>("\"App\"");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(),
            "unknown variant `App`, expected one of `app`, `file`, `edit`, `view`, `history`, `bookmarks`, "
            "`window`, `help`, `keys`, `global`, `work` at line 1 column 5");
}

}  // namespace
}  // namespace corvane_core::commands
