#pragma once
// A small browser for the projection, save and settle tests: one profile with one space, a focused window
// on it, and tabs added as a test needs them.

#include <string_view>

#include "corvane_app/shell/shell.hpp"
#include "corvane_core/item.hpp"

namespace corvane_app::shell::projection {

struct SeededBrowser {
  ProfileId profile;
  SpaceId space;
  WindowId window = 0;
};

inline SeededBrowser seed_browser(Shell& shell, std::string_view profile_name = "Personal") {
  SeededBrowser seeded{ProfileId::generate(), SpaceId::generate(), 0};
  shell.profiles.insert(corvane_core::profiles::Profile{seeded.profile, std::string(profile_name),
                                                        corvane_core::profiles::ProfileKind::Default});
  shell.spaces.insert(corvane_core::spaces::Space{{}, seeded.space, seeded.profile, "Home"});
  seeded.window = shell.windows.create(seeded.profile, seeded.space, 1200, 800);
  return seeded;
}

// A web tab at the end of the section, committed to `url` when one is given.
inline ItemId add_tab(Shell& shell, SpaceId space,
                      corvane_core::item::SpaceSection section = corvane_core::item::SpaceSection::Today,
                      std::string_view url = {}) {
  const ItemId id = ItemId::generate();
  shell.items.insert_tab(id, corvane_core::item::in_space(space, section));
  if (!url.empty()) shell.items.set_committed_url_str(id, url);
  return id;
}

inline void show(Shell& shell, WindowId window, std::optional<ItemId> tab) {
  shell.windows.get_mut(window)->active = tab;
}

}  // namespace corvane_app::shell::projection
