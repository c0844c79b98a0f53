#include "corvane_store/hub/deletion/erasure.hpp"

#include <array>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/log.hpp"
#include "corvane_base/unique_fd.hpp"
#include "corvane_core/extensions/registry_io.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::deletion {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kErasureLogTarget = "store";

// The profile tables the scrub empties, children before the tables they point to.
constexpr std::array<std::string_view, 45> kErasureScrubTables = {
    "work_memories",
    "work_context_consent",
    "work_environment_checkpoints",
    "work_environment_commands",
    "work_environment_selection",
    "work_environments",
    "work_authoring_commands",
    "works",
    "work_payload_usage",
    "page_permission_grants",
    "page_permission_catalog",
    "popup_sites",
    "download_sites",
    "app_link_sites",
    "task_list_receipts",
    "task_lists",
    "user_resource_receipts",
    "user_resources",
    "user_resource_usage",
    "userscripts",
    "userscript_catalog",
    "download_cleanup",
    "download_preferences",
    "downloads",
    "blocker_statistics",
    "tiro_home_receipts",
    "tiro_home_v1",
    "tiro_library_receipts",
    "tiro_library_v1",
    "image_visibility_receipts",
    "image_visibility_v1",
    "time_spent",
    "time_batch_receipts",
    "bookmarks",
    "chats",
    "search_queries",
    "history",
    "history_usage",
    "favicons",
    "page_favicons",
    "site_zoom",
    "settings",
    "items",
    "spaces",
    "focus",
};

StoreError erasure_fs_error(std::string_view what, const fs::path& path, const std::error_code& error) {
  return StoreError::message(std::string(what) + " " + path.string() + ": " + error.message());
}

// The entry's type without following a link; not_found when nothing is there.
corvane_base::Result<fs::file_type, StoreError> erasure_entry_type(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return std::unexpected(erasure_fs_error("cannot inspect", path, error));
  }
  return error ? fs::file_type::not_found : status.type();
}

// Removes the entry (a folder with everything in it; a link itself, never its target); gone is fine.
corvane_base::Result<void, StoreError> erasure_remove(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return std::unexpected(erasure_fs_error("cannot remove", path, error));
  }
  return {};
}

corvane_base::Result<void, StoreError> erasure_flush_if_present(const fs::path& directory) {
  if (TRY(erasure_entry_type(directory)) == fs::file_type::not_found) return {};
  return flush_directory(directory);
}

corvane_base::Result<void, StoreError> erasure_notes(const fs::path& folder, const ProfileId& profile) {
  const fs::path notes = folder / kNotesFolder;
  const fs::path entry = notes / profile.to_string();
  const fs::path erasing = notes / erasing_name(profile);
  switch (TRY(erasure_entry_type(entry))) {
    case fs::file_type::not_found:
      break;
    case fs::file_type::directory: {
      // The folder is first moved out of the notes service's sight in one rename, so a crash never leaves
      // it half emptied under the profile's own name.
      TRY(erasure_remove(erasing));
      std::error_code error;
      fs::rename(entry, erasing, error);
      if (error) return std::unexpected(erasure_fs_error("cannot move", entry, error));
      break;
    }
    default:
      TRY(erasure_remove(entry));
      break;
  }
  TRY(erasure_remove(erasing));
  return erasure_flush_if_present(notes);
}

corvane_base::Result<void, StoreError> erasure_extensions(const fs::path& folder, const ProfileId& profile) {
  const ExtensionStatePaths paths = TRY(extension_state_paths(folder, profile));
  {
    // The web-extension code writes these files under the same lock, so none of them is rewritten while
    // they are removed.
    auto guard = corvane_core::extensions::registry_io::REGISTRY_IO.lock();
    if (!guard) return std::unexpected(StoreError::message("Extension registry state is unavailable."));
    TRY(erasure_remove(paths.temporary));
    TRY(erasure_remove(paths.state));
  }
  TRY(erasure_remove(paths.staging));
  TRY(erasure_flush_if_present(paths.state.parent_path()));
  TRY(erasure_flush_if_present(paths.staging.parent_path()));
  return erasure_flush_if_present(paths.state.parent_path().parent_path());
}

corvane_base::Result<void, StoreError> erasure_database(const fs::path& folder, const ProfileId& profile,
                                                        const std::function<void()>& after_scrub) {
  const fs::path file = folder / profile_file_name(profile);
  if (auto scrubbed = scrub_profile_database(file); !scrubbed) {
    corvane_base::log::warn(kErasureLogTarget, "unlinking unsrubbable deleted profile",
                            {{"profile", profile.to_string()}, {"error", to_string(scrubbed.error())}});
  }
  after_scrub();
  TRY(erasure_remove(fs::path(file.string() + "-wal")));
  TRY(erasure_remove(fs::path(file.string() + "-shm")));
  TRY(erasure_remove(file));
  return flush_directory(folder);
}

}  // namespace

std::string erasing_name(const ProfileId& profile) {
  return ".erasing-" + profile.to_string();
}

corvane_base::Result<void, StoreError> flush_directory(const fs::path& directory) {
  struct stat info {};
  if (::lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::unexpected(StoreError::message("store durability barrier target is not a direct directory"));
  }
  corvane_base::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    return std::unexpected(
        erasure_fs_error("cannot open", directory, std::error_code(errno, std::generic_category())));
  }
  if (::fsync(fd.get()) != 0) {
    return std::unexpected(
        erasure_fs_error("cannot flush", directory, std::error_code(errno, std::generic_category())));
  }
  return {};
}

corvane_base::Result<void, StoreError> scrub_profile_database(const fs::path& file) {
  if (TRY(erasure_entry_type(file)) == fs::file_type::not_found) return {};
  auto opened = TRY(open_database_file(file, OpenMode::ReadWrite));
  auto& database = opened.connection;
  TRY(apply_profile_settings(database));
  TRY(current_schema().profile.apply_migrations(database));
  {
    auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
    // Full-text indexes keep their terms in pages of their own; secure delete overwrites them too.
    TRY(database.exec("INSERT INTO history_fts(history_fts, rank) VALUES('secure-delete', 1)"));
    TRY(database.exec("INSERT INTO work_memories_fts(work_memories_fts, rank) VALUES('secure-delete', 1)"));
    for (const std::string_view table : kErasureScrubTables) {
      TRY(database.exec("DELETE FROM " + std::string(table)));
    }
    TRY(database.exec("DELETE FROM sqlite_sequence WHERE name IN ('history', 'time_batch_receipts')"));
    TRY(transaction.commit());
  }
  TRY(database.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  TRY(database.exec("VACUUM"));
  TRY(database.exec("PRAGMA journal_mode=DELETE"));
  return {};
}

corvane_base::Result<void, StoreError> erase_profile_files(const fs::path& folder, const ProfileId& profile,
                                                           const ErasureServices& services) {
  auto done = [&](std::string_view step) {
    if (services.after_step) services.after_step(step);
  };
  TRY(erasure_notes(folder, profile));
  done(kStepNotes);
  TRY(erasure_extensions(folder, profile));
  done(kStepExtensions);
  TRY(erasure_database(folder, profile, [&] { done(kStepScrub); }));
  done(kStepDatabase);
  return {};
}

}  // namespace corvane_store::hub::deletion
