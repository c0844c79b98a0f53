#pragma once
// The browser's commands: every action with a menu item or a keyboard shortcut, in one static table with
// its default accelerators for the Mac keyboard and for a keyboard without a Command key; and the rules for
// the person's own key bindings: which commands may be rebound, which feature a command needs, which
// accelerator is in force for each command and whether a proposed accelerator is valid, allowed and free.
//
// Bindings are judged, written and compared in one keyboard style throughout. Corvane runs on Linux, so the
// style defaults to the PC style (accelerator::kPlatformPcStyle): a binding is stored as "Ctrl+Shift+K",
// and a list made for one style is only ever compared with texts of that style.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/accelerator.hpp"
#include "corvane_core/commands.records.hpp"

namespace corvane_core::commands {

using accelerator::Bindability;
using accelerator::kPlatformPcStyle;

// One entry of the command table.
struct CommandSpec {
  std::string_view id;                           // a dotted text such as "tab.new"
  std::string_view title;                        // the label of menus and of the keymap
  std::optional<std::string_view> mac_default;   // default accelerator text on the Mac keyboard
  std::optional<std::string_view> pc_default;    // default accelerator text without a Command key
  std::optional<std::string_view> alternate_of;  // the command this entry only gives a further key
  CommandGroup group;

  // Whether the person may rebind the command: not "launcher.toggle", not the work pane's keys.
  bool customizable() const;
  // The default accelerator text of the style, not yet parsed.
  std::optional<std::string_view> default_for(bool pc_style) const {
    return pc_style ? pc_default : mac_default;
  }
};

inline constexpr std::size_t kCommandCount = 90;

// The whole table, in its fixed order.
std::span<const CommandSpec, kCommandCount> table();

// The entry whose id equals `id` byte for byte, or none.
std::optional<CommandSpec> get(std::string_view id);

// The feature ("ai", "notes", "work", "time", "tasks") that must be enabled for the command to be offered,
// or none. Ids outside the table are answered as well.
std::optional<std::string_view> feature_of(std::string_view id);

// The person's bindings: command id to the accelerator text they chose; an empty text removes the key.
using Bindings = std::map<std::string, std::string, std::less<>>;

// Every command of the table, in table order, with the accelerator in force in the style. The PC style
// leaves out "page.autofillPassword", a command of the Mac menu alone. A binding is used only for a
// customizable command and only when it is empty or parses to a bindable accelerator; anything else falls
// back to the style's default, as if it were not there.
std::vector<EffectiveAccelerator> effective_accelerators(const Bindings& bindings,
                                                         bool pc_style = kPlatformPcStyle);

// Why validate_binding refused a binding.
struct BindingError {
  // No command has the id.
  struct UnknownCommand {
    bool operator==(const UnknownCommand&) const = default;
  };
  // The command may not be rebound.
  struct Fixed {
    bool operator==(const Fixed&) const = default;
  };
  // Unparsable when the text is no accelerator, else the judgement of Accelerator::bindable.
  struct Unbindable {
    Bindability bindability;
    bool operator==(const Unbindable&) const = default;
  };
  // Another command already uses the accelerator.
  struct Conflict {
    std::string command;
    bool operator==(const Conflict&) const = default;
  };

  std::variant<UnknownCommand, Fixed, Unbindable, Conflict> value;

  bool operator==(const BindingError&) const = default;
};

// "unknown command", "fixed", "unbindable", "conflict".
std::string_view to_string(const BindingError& error);

// Checks the binding the person proposes for one command against the current list (as
// effective_accelerators gives it, made in the same style): the canonical text in the style, or none when
// `accelerator` is none (the binding is cleared), or the first broken rule. Only the entries passed in are
// compared, byte for byte with the canonical text; an entry of the same command or without an accelerator
// never conflicts.
corvane_base::Result<std::optional<std::string>, BindingError> validate_binding(
    std::span<const EffectiveAccelerator> bindings, std::string_view id,
    std::optional<std::string_view> accelerator, bool pc_style = kPlatformPcStyle);

}  // namespace corvane_core::commands
