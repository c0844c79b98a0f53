#pragma once
// Erasing what a deleted profile left on disk, in the store's data folder: its notes folder, its
// web-extension records, and its database with the database's side files. Every step can be repeated: an
// entry already gone is never an error, so an erasure cut short (a crash, a full disk) is finished by
// running it again. Each step ends with its folder flushed to disk, so a later step never becomes durable
// before an earlier one.
//
//   TRY(deletion::erase_profile_files(folder, profile, services));

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/files.hpp"

namespace corvane_store::hub::deletion {

using corvane_core::ids::ProfileId;

inline constexpr std::string_view kNotesFolder = "notes";

// The names of the finalization's steps, in order, as `after_step` hears them.
inline constexpr std::string_view kStepNativeProof = "native proof";
inline constexpr std::string_view kStepNotes = "notes";
inline constexpr std::string_view kStepExtensions = "extensions";
inline constexpr std::string_view kStepScrub = "scrub";
inline constexpr std::string_view kStepDatabase = "database";
inline constexpr std::string_view kStepBackup = "backup";

struct ErasureServices {
  // Called after each step that completed, with its name; tests stop the process there.
  std::function<void(std::string_view step)> after_step;
};

// ".erasing-<id>": the name under which the profile's notes folder waits for its removal.
std::string erasing_name(const ProfileId& profile);

// The store durability barrier: flushes the folder itself to disk. It must be a folder, not a link to one.
corvane_base::Result<void, StoreError> flush_directory(const std::filesystem::path& directory);

// Opens the profile's database (when it exists) as a profile database and empties every table it keeps,
// then truncates its log, vacuums it and leaves log mode, so deleted rows leave the file before it goes.
corvane_base::Result<void, StoreError> scrub_profile_database(const std::filesystem::path& file);

// Erases the profile's files in the data folder, stopping at the first failure. A database that cannot be
// scrubbed is logged and removed all the same.
corvane_base::Result<void, StoreError> erase_profile_files(const std::filesystem::path& folder,
                                                           const ProfileId& profile,
                                                           const ErasureServices& services);

}  // namespace corvane_store::hub::deletion
