#pragma once
// What the deletion tests share: a data folder on the store's real schema whose meta database registers
// profiles with the session that holds them (as a store that saved that session leaves it), the session of
// any subset of those profiles, and the files a profile leaves on disk beside its database.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_core/ids.hpp"
#include "corvane_core/session.hpp"
#include "corvane_store/hub/deletion/erasure.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/hub/session_store.hpp"

namespace corvane_store::hub::deletion {

// The canonical session holding `profiles` (the first the default one), each with one space.
inline corvane_core::session::SessionState deletion_session_of(
    const std::vector<corvane_core::ids::ProfileId>& profiles) {
  corvane_core::session::SessionState state;
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    state.profiles.push_back(
        {profiles[i], i == 0 ? "Personal" : "Work " + std::to_string(i),
         i == 0 ? corvane_core::profiles::ProfileKind::Default : corvane_core::profiles::ProfileKind::Named});
    state.spaces.push_back({corvane_core::ids::SpaceId::generate(), profiles[i], "Space", {}});
  }
  if (!state.spaces.empty()) state.active_space = state.spaces.front().id;
  return corvane_core::session::canonicalize(state);
}

// Registers the profiles in the folder's meta database (created on the real schema), stores the session
// that holds them, and opens (so creates) each profile's database.
inline void register_profiles(const std::filesystem::path& folder,
                              const std::vector<corvane_core::ids::ProfileId>& profiles) {
  auto hub = Hub::open(folder, current_schema());
  ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
  auto& meta = hub->meta();
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    auto insert = meta.prepare("INSERT INTO profiles(id, name, kind, position) VALUES(?1, ?2, ?3, ?4)");
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(insert->bind_text(1, profiles[i].to_string()).has_value());
    ASSERT_TRUE(insert->bind_text(2, i == 0 ? "Personal" : "Work " + std::to_string(i)).has_value());
    ASSERT_TRUE(insert->bind_text(3, i == 0 ? "default" : "named").has_value());
    ASSERT_TRUE(insert->bind_int(4, static_cast<std::int64_t>(i)).has_value());
    ASSERT_TRUE(insert->run().has_value());
    auto blocker =
        meta.prepare("INSERT INTO profile_blocker_settings(profile_id, revision, enabled) VALUES(?1, 1, 1)");
    ASSERT_TRUE(blocker.has_value());
    ASSERT_TRUE(blocker->bind_text(1, profiles[i].to_string()).has_value());
    ASSERT_TRUE(blocker->run().has_value());
    auto database = hub->connection_for(profiles[i]);
    ASSERT_TRUE(database.has_value());
    ASSERT_TRUE((*database)
                    ->exec("INSERT INTO history(url, title, visited_at) VALUES('https://example.com/', "
                           "'Example', 1700000000)")
                    .has_value());
  }
  ASSERT_TRUE(session_store::write_session(*hub, deletion_session_of(profiles)).has_value());
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The profile's notes folder with a note, its web-extension state, temporary twin and staging folder.
inline void give_profile_files(const std::filesystem::path& folder,
                               const corvane_core::ids::ProfileId& profile) {
  write_file(folder / kNotesFolder / profile.to_string() / "Notes" / "a note.md", "# A note\n");
  const auto paths = extension_state_paths(folder, profile);
  ASSERT_TRUE(paths.has_value());
  write_file(paths->state, "{}");
  write_file(paths->temporary, "{");
  write_file(paths->staging / "ext" / "manifest.json", "{}");
}

// Whether anything of the profile is on disk.
inline bool leaves_anything(const std::filesystem::path& folder,
                            const corvane_core::ids::ProfileId& profile) {
  auto remains = profile_storage_remains(folder, profile);
  EXPECT_TRUE(remains.has_value());
  return !remains || *remains;
}

}  // namespace corvane_store::hub::deletion
