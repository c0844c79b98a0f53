#pragma once
// The shell's side of spaces: the space commands of the front end and the keyboard (create, update, delete,
// reorder, switch, step, move a tab), the switch of the focused window from one space to another with the
// choice of the tab it then shows, what the shell remembers per profile and per space, the switcher's
// three tab icons of a space, and the first-run profile and space. The registry itself, its order and its
// looks are the core's (`corvane_core::spaces`).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_core/items.hpp"
#include "corvane_core/spaces.hpp"
#include "corvane_ipc/operation.records.hpp"

namespace corvane_app::shell {
class Shell;
}

namespace corvane_app::shell::spaces {

using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::items::ViewEffect;
using corvane_core::spaces::SpaceLook;
using corvane_ipc::operation::OperationDisposition;

inline constexpr std::size_t kMaxSpacesPerProfile = corvane_core::spaces::kMaxSpacesPerProfile;
// Fresh identifiers tried for a new space (and the first-run profile) before giving up.
inline constexpr int kSpaceIdAttempts = 8;
inline constexpr std::string_view kFirstRunProfileName = "Personal";
inline constexpr std::string_view kFirstRunSpaceName = "Space";
// The icons of a space in the switcher: its first tabs.
inline constexpr std::size_t kIconTabs = 3;

// What the shell remembers of the places its window showed. Neither map is saved with the session.
struct SpacePlaces {
  // The space each profile's window showed last.
  std::map<ProfileId, SpaceId> last_space_by_profile;
  // The tab that was current in each space when the window last showed it.
  std::map<SpaceId, ItemId> last_tab_by_space;
};

// One space request of the front end or the keyboard.
struct SpaceCommand {
  struct Create {
    std::optional<std::string> name;
    SpaceLook look;
  };
  struct Update {
    SpaceId space;
    // None keeps the space's name.
    std::optional<std::string> name;
    SpaceLook look;
  };
  struct Delete {
    SpaceId space;
  };
  struct Reorder {
    SpaceId space;
    // The space to stand in front of; none: behind the profile's last space.
    std::optional<SpaceId> before;
  };
  struct Switch {
    SpaceId space;
  };
  // +1 the next space, -1 the previous one; only the sign counts.
  struct Step {
    std::int8_t step = 0;
  };
  struct MoveTab {
    ItemId tab;
    SpaceId space;
  };
  struct MoveActiveTab {
    SpaceId space;
  };

  std::variant<Create, Update, Delete, Reorder, Switch, Step, MoveTab, MoveActiveTab> value;
};

// The focused window's profile and current space, when spaces may be changed there.
struct SpaceScope {
  ProfileId profile;
  SpaceId space;
};

// What a window switch did.
struct EnteredSpace {
  std::vector<ViewEffect> effects;
  // The window's previous current tab was a blank new tab, which the caller closes after settling.
  bool left_blank_tab = false;
  std::optional<ItemId> previous_tab;
};

// Runs one space command against the focused window's profile and answers its disposition.
OperationDisposition handle_space_command(Shell& shell, SpaceCommand command);
// The `EditSpaces` command's handler: `handle_space_command`.
OperationDisposition edit_spaces(Shell& shell, SpaceCommand command);

// The focused window's scope: its profile exists, is not private and is not being deleted.
std::optional<SpaceScope> space_scope(const Shell& shell);
// Shows the space in the focused window, settles, and closes the blank tab the window left.
OperationDisposition activate_space(Shell& shell, SpaceId space);
// Switches the focused window to the space and selects the tab it shows there.
EnteredSpace enter_space(Shell& shell, SpaceId space);
// After a registry change that needs no switch: the save, the projection, Applied/MutationApplied.
OperationDisposition commit_space_change(Shell& shell);
// Moves a tab of the focused window's space to the root of another space of the profile, in the same kind
// of placement.
OperationDisposition move_tab_to_space(Shell& shell, ProfileId profile, ItemId tab, SpaceId space);
// Records the focused window's space for its profile and its current tab for that space.
void remember_window_place(Shell& shell);

// At most three tabs: the space's first tabs in sidebar order, folders opened depth first.
std::vector<ItemId> space_icon_tabs(const Shell& shell, SpaceId space);
// The cleaned name, or "Space " and `count` + 1 when there is none.
std::string default_space_name(std::optional<std::string_view> name, std::size_t count);

// The given space, or the first space of the default profile.
std::optional<SpaceId> default_profile_space(const Shell& shell, std::optional<SpaceId> given = std::nullopt);
// The default profile (a new "Personal" one when there is none) with a new space named "Space"; none when
// the registries refuse, in which case a profile created here is removed again.
std::optional<SpaceId> ensure_first_run_space(Shell& shell);
// The item's space belongs to the profile.
bool item_space_in_profile(const Shell& shell, ItemId item, ProfileId profile);

}  // namespace corvane_app::shell::spaces
