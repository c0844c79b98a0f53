#include "corvane_core/commands.hpp"

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_core/accelerator.hpp"

namespace corvane_core::commands {
namespace {

using accelerator::Accelerator;

// The entries with an alternate_of value only give their command a further key (F5 for "nav.reload" on a
// PC keyboard). "CmdOrCtrl" is Command on the Mac keyboard and Control elsewhere.
constexpr std::array<CommandSpec, kCommandCount> kTable = {{
    {"browser.settings", "Settings…", "CmdOrCtrl+,", "CmdOrCtrl+,", std::nullopt, CommandGroup::App},
    {"tab.new", "New Tab", "CmdOrCtrl+T", "CmdOrCtrl+T", std::nullopt, CommandGroup::File},
    {"window.newPrivate", "New Private Window", "CmdOrCtrl+Shift+N", "CmdOrCtrl+Shift+N", std::nullopt,
     CommandGroup::File},
    {"window.closePrivate", "Close Private Window", std::nullopt, std::nullopt, std::nullopt,
     CommandGroup::File},
    {"window.togglePrivate", "Toggle Private Window", "CmdOrCtrl+Shift+P", "CmdOrCtrl+Shift+P", std::nullopt,
     CommandGroup::Window},
    {"window.showRegular", "Regular Window", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Window},
    {"window.showPrivate", "Private Window", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Window},
    {"note.new", "New Note", "CmdOrCtrl+Alt+N", std::nullopt, std::nullopt, CommandGroup::File},
    {"split.choose", "Split View…", std::nullopt, std::nullopt, std::nullopt, CommandGroup::File},
    {"page.save", "Save Page As…", "CmdOrCtrl+S", "CmdOrCtrl+S", std::nullopt, CommandGroup::File},
    {"page.print", "Print…", "CmdOrCtrl+P", "CmdOrCtrl+P", std::nullopt, CommandGroup::File},
    {"tab.close", "Close Tab", "CmdOrCtrl+W", "CmdOrCtrl+W", std::nullopt, CommandGroup::File},
    {"find.show", "Find…", "CmdOrCtrl+F", "CmdOrCtrl+F", std::nullopt, CommandGroup::Edit},
    {"find.next", "Find Next", "CmdOrCtrl+G", "CmdOrCtrl+G", std::nullopt, CommandGroup::Edit},
    {"find.previous", "Find Previous", "CmdOrCtrl+Shift+G", "CmdOrCtrl+Shift+G", std::nullopt,
     CommandGroup::Edit},
    {"page.copyLink", "Copy Link", "CmdOrCtrl+Shift+C", "CmdOrCtrl+Shift+C", std::nullopt,
     CommandGroup::Edit},
    {"page.autofillPassword", "AutoFill Password…", std::nullopt, std::nullopt, std::nullopt,
     CommandGroup::Edit},
    {"sidebar.toggleCompact", "Toggle Sidebar", "CmdOrCtrl+Shift+S", "CmdOrCtrl+Shift+S", std::nullopt,
     CommandGroup::View},
    {"nav.reload", "Reload Page", "CmdOrCtrl+R", "CmdOrCtrl+R", std::nullopt, CommandGroup::View},
    {"nav.reload.alt", "Reload Page (Alternate)", std::nullopt, "F5", "nav.reload", CommandGroup::Keys},
    {"nav.hardReload", "Hard Reload", "CmdOrCtrl+Shift+R", "CmdOrCtrl+Shift+R", std::nullopt,
     CommandGroup::View},
    {"nav.hardReload.alt", "Hard Reload (Alternate)", std::nullopt, "Ctrl+F5", "nav.hardReload",
     CommandGroup::Keys},
    {"nav.hardReload.alt2", "Hard Reload (Second Alternate)", std::nullopt, "Shift+F5", "nav.hardReload",
     CommandGroup::Keys},
    {"nav.stop", "Stop Loading", "CmdOrCtrl+.", "CmdOrCtrl+.", std::nullopt, CommandGroup::View},
    {"page.viewSource", "View Page Source", "CmdOrCtrl+U", "CmdOrCtrl+U", std::nullopt, CommandGroup::View},
    {"page.devtools", "Developer Tools", "CmdOrCtrl+Alt+I", "Ctrl+Shift+I", std::nullopt, CommandGroup::View},
    {"page.devtools.alt", "Developer Tools (Alternate)", std::nullopt, "F12", "page.devtools",
     CommandGroup::Keys},
    {"window.fullscreen", "Full Screen", std::nullopt, "F11", std::nullopt, CommandGroup::Keys},
    {"url.focus", "Open Location", "CmdOrCtrl+L", "CmdOrCtrl+L", std::nullopt, CommandGroup::View},
    {"zoom.in", "Zoom In", "CmdOrCtrl+=", "CmdOrCtrl+=", std::nullopt, CommandGroup::View},
    {"zoom.out", "Zoom Out", "CmdOrCtrl+-", "CmdOrCtrl+-", std::nullopt, CommandGroup::View},
    {"zoom.reset", "Actual Size", "CmdOrCtrl+0", "CmdOrCtrl+0", std::nullopt, CommandGroup::View},
    {"nav.back", "Back", "CmdOrCtrl+[", "CmdOrCtrl+[", std::nullopt, CommandGroup::History},
    {"nav.forward", "Forward", "CmdOrCtrl+]", "CmdOrCtrl+]", std::nullopt, CommandGroup::History},
    {"nav.home", "Home Page", "CmdOrCtrl+Shift+H", "Alt+Home", std::nullopt, CommandGroup::History},
    {"nav.back.alt", "Back (Alternate)", std::nullopt, "Alt+Left", "nav.back", CommandGroup::Keys},
    {"nav.forward.alt", "Forward (Alternate)", std::nullopt, "Alt+Right", "nav.forward", CommandGroup::Keys},
    {"tab.reopen", "Reopen Closed Tab", "CmdOrCtrl+Shift+T", "CmdOrCtrl+Shift+T", std::nullopt,
     CommandGroup::History},
    {"browser.history", "Show All History", "CmdOrCtrl+Shift+Y", "Ctrl+Shift+H", std::nullopt,
     CommandGroup::History},
    {"bookmark.add", "Bookmark This Page", "CmdOrCtrl+D", "CmdOrCtrl+D", std::nullopt,
     CommandGroup::Bookmarks},
    {"tool.bookmarks", "Show Bookmarks", "CmdOrCtrl+Shift+B", "Ctrl+Shift+O", std::nullopt,
     CommandGroup::Bookmarks},
    {"tab.next", "Next Tab", "Ctrl+PageDown", "Ctrl+PageDown", std::nullopt, CommandGroup::Window},
    {"tab.previous", "Previous Tab", "Ctrl+PageUp", "Ctrl+PageUp", std::nullopt, CommandGroup::Window},
    {"tab.recent.next", "Next Recent Tab", "Ctrl+Tab", "Ctrl+Tab", std::nullopt, CommandGroup::Keys},
    {"tab.recent.previous", "Previous Recent Tab", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab", std::nullopt,
     CommandGroup::Keys},
    {"tab.next.alt", "Next Tab (Alternate)", "CmdOrCtrl+Shift+]", std::nullopt, "tab.next",
     CommandGroup::Keys},
    {"tab.previous.alt", "Previous Tab (Alternate)", "CmdOrCtrl+Shift+[", std::nullopt, "tab.previous",
     CommandGroup::Keys},
    {"tab.above", "Select Tab Above", "CmdOrCtrl+Alt+Up", "CmdOrCtrl+Alt+Up", std::nullopt,
     CommandGroup::Window},
    {"tab.below", "Select Tab Below", "CmdOrCtrl+Alt+Down", "CmdOrCtrl+Alt+Down", std::nullopt,
     CommandGroup::Window},
    {"tool.notes", "Notes", "CmdOrCtrl+Shift+E", "Ctrl+Shift+E", std::nullopt, CommandGroup::Window},
    {"tool.ai", "Ask Tiro", "CmdOrCtrl+E", "CmdOrCtrl+E", std::nullopt, CommandGroup::Window},
    {"tool.tasks", "Tasks", "CmdOrCtrl+Shift+K", "Ctrl+Shift+K", std::nullopt, CommandGroup::Window},
    {"tool.time", "Time", "CmdOrCtrl+Shift+U", "Ctrl+Shift+F", std::nullopt, CommandGroup::Window},
    {"tool.history", "History", "CmdOrCtrl+Y", "Ctrl+H", std::nullopt, CommandGroup::Window},
    {"tool.downloads", "Downloads", "CmdOrCtrl+Shift+J", "Ctrl+J", std::nullopt, CommandGroup::Window},
    {"browser.tasks", "Show All Tasks", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Window},
    {"browser.notes", "Show All Notes", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Window},
    {"browser.muslim", "Muslim space", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Window},
    {"browser.time", "Show Time", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Window},
    {"settings.shortcuts", "Keyboard Shortcuts", std::nullopt, std::nullopt, std::nullopt,
     CommandGroup::Help},
    {"settings.clearData", "Clear Browsing Data…", "CmdOrCtrl+Shift+Backspace", "Ctrl+Shift+Delete",
     std::nullopt, CommandGroup::Keys},
    {"tab.select.1", "Select Tab 1", "CmdOrCtrl+1", "CmdOrCtrl+1", std::nullopt, CommandGroup::Keys},
    {"tab.select.2", "Select Tab 2", "CmdOrCtrl+2", "CmdOrCtrl+2", std::nullopt, CommandGroup::Keys},
    {"tab.select.3", "Select Tab 3", "CmdOrCtrl+3", "CmdOrCtrl+3", std::nullopt, CommandGroup::Keys},
    {"tab.select.4", "Select Tab 4", "CmdOrCtrl+4", "CmdOrCtrl+4", std::nullopt, CommandGroup::Keys},
    {"tab.select.5", "Select Tab 5", "CmdOrCtrl+5", "CmdOrCtrl+5", std::nullopt, CommandGroup::Keys},
    {"tab.select.6", "Select Tab 6", "CmdOrCtrl+6", "CmdOrCtrl+6", std::nullopt, CommandGroup::Keys},
    {"tab.select.7", "Select Tab 7", "CmdOrCtrl+7", "CmdOrCtrl+7", std::nullopt, CommandGroup::Keys},
    {"tab.select.8", "Select Tab 8", "CmdOrCtrl+8", "CmdOrCtrl+8", std::nullopt, CommandGroup::Keys},
    {"tab.select.last", "Select Last Tab", "CmdOrCtrl+9", "CmdOrCtrl+9", std::nullopt, CommandGroup::Keys},
    {"space.select.1", "Switch to Space 1", "Ctrl+1", "Ctrl+Shift+1", std::nullopt, CommandGroup::Keys},
    {"space.select.2", "Switch to Space 2", "Ctrl+2", "Ctrl+Shift+2", std::nullopt, CommandGroup::Keys},
    {"space.select.3", "Switch to Space 3", "Ctrl+3", "Ctrl+Shift+3", std::nullopt, CommandGroup::Keys},
    {"space.select.4", "Switch to Space 4", "Ctrl+4", "Ctrl+Shift+4", std::nullopt, CommandGroup::Keys},
    {"space.select.5", "Switch to Space 5", "Ctrl+5", "Ctrl+Shift+5", std::nullopt, CommandGroup::Keys},
    {"space.select.6", "Switch to Space 6", "Ctrl+6", "Ctrl+Shift+6", std::nullopt, CommandGroup::Keys},
    {"space.select.7", "Switch to Space 7", "Ctrl+7", "Ctrl+Shift+7", std::nullopt, CommandGroup::Keys},
    {"space.select.8", "Switch to Space 8", "Ctrl+8", "Ctrl+Shift+8", std::nullopt, CommandGroup::Keys},
    {"space.select.9", "Switch to Space 9", "Ctrl+9", "Ctrl+Shift+9", std::nullopt, CommandGroup::Keys},
    {"space.next", "Next Space", "CmdOrCtrl+Alt+Right", "CmdOrCtrl+Alt+Right", std::nullopt,
     CommandGroup::Keys},
    {"space.previous", "Previous Space", "CmdOrCtrl+Alt+Left", "CmdOrCtrl+Alt+Left", std::nullopt,
     CommandGroup::Keys},
    {"profile.next", "Next Profile", "Ctrl+Cmd+P", "F9", std::nullopt, CommandGroup::Keys},
    {"profile.previous", "Previous Profile", "Ctrl+Cmd+Shift+P", "Shift+F9", std::nullopt,
     CommandGroup::Keys},
    {"work.pane.close", "Close Pane", "Escape", "Escape", std::nullopt, CommandGroup::Work},
    {"work.pane.openInBrowse", "Open Pane in Browse", "CmdOrCtrl+Shift+Return", "CmdOrCtrl+Shift+Return",
     std::nullopt, CommandGroup::Work},
    {"work.dictate", "Dictate", "CmdOrCtrl+Shift+D", "CmdOrCtrl+Shift+D", std::nullopt, CommandGroup::Keys},
    {"launcher.toggle", "Toggle Launcher", "CmdOrCtrl+Shift+Space", "CmdOrCtrl+Shift+Space", std::nullopt,
     CommandGroup::Global},
    {"theme.system", "Appearance: System", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Global},
    {"theme.light", "Appearance: Light", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Global},
    {"theme.dark", "Appearance: Dark", std::nullopt, std::nullopt, std::nullopt, CommandGroup::Global},
}};

// The features of exact ids; they are looked at before the prefixes, so "work.dictate" needs "ai".
struct ExactFeature {
  std::string_view id;
  std::string_view feature;
};
constexpr std::array<ExactFeature, 13> kExactFeatures = {{
    {"tool.ai", "ai"},
    {"mode.choose", "ai"},
    {"work.dictate", "ai"},
    {"note.new", "notes"},
    {"tool.notes", "notes"},
    {"browser.notes", "notes"},
    {"mode.work", "work"},
    {"browser.work", "work"},
    {"tool.time", "time"},
    {"browser.time", "time"},
    {"settings.focus", "time"},
    {"tool.tasks", "tasks"},
    {"browser.tasks", "tasks"},
}};

// The canonical text of a binding the person chose, when it parses in the style and may be bound there.
std::optional<std::string> bindable_text(std::string_view text, bool pc_style) {
  const auto parsed = Accelerator::parse(text, pc_style);
  if (!parsed || parsed->bindable(pc_style) != Bindability::Bindable) return std::nullopt;
  return parsed->format(pc_style);
}

}  // namespace

bool CommandSpec::customizable() const {
  return id != "launcher.toggle" && group != CommandGroup::Work;
}

std::span<const CommandSpec, kCommandCount> table() {
  return kTable;
}

std::optional<CommandSpec> get(std::string_view id) {
  for (const CommandSpec& spec : kTable)
    if (spec.id == id) return spec;
  return std::nullopt;
}

std::optional<std::string_view> feature_of(std::string_view id) {
  for (const auto& exact : kExactFeatures)
    if (exact.id == id) return exact.feature;
  if (id.starts_with("work.")) return "work";
  if (id.starts_with("focus.")) return "time";
  return std::nullopt;
}

std::vector<EffectiveAccelerator> effective_accelerators(const Bindings& bindings, bool pc_style) {
  std::vector<EffectiveAccelerator> out;
  out.reserve(kTable.size());
  for (const CommandSpec& spec : kTable) {
    // The password AutoFill command belongs to the Mac menu alone.
    if (pc_style && spec.id == "page.autofillPassword") continue;
    EffectiveAccelerator entry;
    entry.id = spec.id;
    entry.title = spec.title;
    entry.group = spec.group;
    const auto binding = spec.customizable() ? bindings.find(spec.id) : bindings.end();
    if (binding != bindings.end() && binding->second.empty()) {
      entry.overridden = true;
    } else if (auto chosen =
                   binding != bindings.end() ? bindable_text(binding->second, pc_style) : std::nullopt) {
      entry.accelerator = std::move(chosen);
      entry.overridden = true;
    } else if (const auto fallback = spec.default_for(pc_style)) {
      entry.accelerator = accelerator::canonical(*fallback, pc_style);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::string_view to_string(const BindingError& error) {
  struct Text {
    std::string_view operator()(const BindingError::UnknownCommand&) const { return "unknown command"; }
    std::string_view operator()(const BindingError::Fixed&) const { return "fixed"; }
    std::string_view operator()(const BindingError::Unbindable&) const { return "unbindable"; }
    std::string_view operator()(const BindingError::Conflict&) const { return "conflict"; }
  };
  return std::visit(Text{}, error.value);
}

corvane_base::Result<std::optional<std::string>, BindingError> validate_binding(
    std::span<const EffectiveAccelerator> bindings, std::string_view id,
    std::optional<std::string_view> accelerator, bool pc_style) {
  const auto spec = get(id);
  if (!spec) return std::unexpected(BindingError{BindingError::UnknownCommand{}});
  if (!spec->customizable()) return std::unexpected(BindingError{BindingError::Fixed{}});
  if (!accelerator) return std::optional<std::string>();
  const auto parsed = Accelerator::parse(*accelerator, pc_style);
  if (!parsed) return std::unexpected(BindingError{BindingError::Unbindable{Bindability::Unparsable}});
  if (const Bindability judged = parsed->bindable(pc_style); judged != Bindability::Bindable)
    return std::unexpected(BindingError{BindingError::Unbindable{judged}});
  std::string text = parsed->format(pc_style);
  for (const EffectiveAccelerator& entry : bindings)
    if (entry.id != id && entry.accelerator == text)
      return std::unexpected(BindingError{BindingError::Conflict{entry.id}});
  return std::optional<std::string>(std::move(text));
}

}  // namespace corvane_core::commands
