#include "corvane_notes/library/scan.hpp"

#include <cerrno>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/text.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_notes/markdown.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::library {
namespace {

struct ScanPending {
  std::string prefix;  // "" for the root, else ending in "/"
  std::size_t depth = 0;
};

folder::FolderError scan_system_error(int code) {
  return folder::FolderError{folder::SystemError{code}};
}

// Opens a folder below the root one component at a time, never following a symbolic link, so a link
// swapped in during the walk cannot lead it out of the folder. The root is opened anew through "." rather
// than duplicated, since a duplicate would share the listing position of every earlier walk. -1 with errno
// set on failure.
int scan_open_folder(int root, std::string_view prefix) {
  int current = ::openat(root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (current >= 0 && !prefix.empty()) {
    const std::size_t slash = prefix.find('/');
    const std::string name(prefix.substr(0, slash));
    prefix = slash == std::string_view::npos ? std::string_view{} : prefix.substr(slash + 1);
    const int next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int saved = errno;
    ::close(current);
    errno = saved;
    current = next;
  }
  return current;
}

// The entry's type as the listing reports it; asked of the file system without following a link when the
// listing does not say.
unsigned char scan_entry_type(int directory, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type;
  struct stat facts {};
  if (::fstatat(directory, entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
  if (S_ISDIR(facts.st_mode)) return DT_DIR;
  if (S_ISREG(facts.st_mode)) return DT_REG;
  return DT_UNKNOWN;
}

// Whether a row's path key lies in a folder the walk could not read or names a file it could not look at.
bool scan_under_unread(std::string_view key, const std::vector<std::string>& unread) {
  for (const std::string& place : unread) {
    const std::string place_key = names::path_key(place);
    if (place_key.ends_with('/') ? key.starts_with(place_key) : key == place_key) return true;
  }
  return false;
}

}  // namespace

folder::FolderResult<Walk> walk_folder(const folder::Folder& folder) {
  Walk walk;
  std::vector<FoundFile> live;
  std::vector<FoundFile> trash;
  std::size_t count = 0;
  std::vector<ScanPending> stack{{"", 0}};
  bool full = false;
  while (!stack.empty() && !full) {
    const ScanPending current = std::move(stack.back());
    stack.pop_back();
    const int fd = scan_open_folder(folder.handle(), current.prefix);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing == nullptr) {
      const int code = errno;
      if (fd >= 0) ::close(fd);
      if (current.depth == 0) return std::unexpected(scan_system_error(code));
      walk.unread.push_back(current.prefix);
      continue;
    }
    const bool in_trash = current.prefix.starts_with(names::kTrashFolder);
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || !corvane_base::text::is_valid_utf8(name)) continue;
      std::string relative = current.prefix + std::string(name);
      const unsigned char type = scan_entry_type(::dirfd(listing), *entry);
      if (type == DT_DIR) {
        if (current.depth == 0 && name == names::kTrashFolder) {
          stack.push_back({relative + "/", 1});
        } else if (!name.starts_with('.') && current.depth < kScanMaxDepth) {
          stack.push_back({relative + "/", current.depth + 1});
        }
      } else if (type == DT_REG && names::is_note_path(relative)) {
        if (++count > kScanMaxFiles) {
          full = true;
          break;
        }
        auto stat = folder.stat(relative);
        if (!stat) {
          walk.unread.push_back(std::move(relative));
          continue;
        }
        (in_trash ? trash : live).push_back({std::move(relative), *stat, in_trash});
      }
    }
    ::closedir(listing);
  }
  live.insert(live.end(), std::make_move_iterator(trash.begin()), std::make_move_iterator(trash.end()));
  walk.files = std::move(live);
  return walk;
}

LibraryResult<PendingChanges> reconcile_folder(Library& library, std::int64_t now) {
  auto walk = walk_folder(library.folder);
  if (!walk) return std::unexpected(LibraryError::io(walk.error()));
  const std::vector<FoundFile>& found = walk->files;
  auto rows = library.index.all_notes();
  if (!rows) return std::unexpected(LibraryError::index(rows.error()));

  std::unordered_map<std::string, index::NoteRow> by_key;
  by_key.reserve(rows->size());
  for (auto& row : *rows) {
    std::string key = names::path_key(row.path);
    by_key.emplace(std::move(key), std::move(row));
  }

  // Each id is recorded at most once by construction: a row is matched, followed or removed once, and new
  // rows have new ids. So the ids are appended without a search.
  PendingChanges changes;
  std::vector<const FoundFile*> unknown;
  std::unordered_set<std::string> seen_keys;
  std::int64_t matched = 0;
  for (const FoundFile& file : found) {
    std::string key = names::path_key(file.path);
    // Two files whose names differ only in letter case or normal form share one key, which one row can
    // hold; the later one is left out rather than failing the whole scan on the index's unique key.
    if (!seen_keys.insert(key).second) continue;
    const auto it = by_key.find(key);
    if (it == by_key.end()) {
      unknown.push_back(&file);
      continue;
    }
    index::NoteRow row = std::move(it->second);
    by_key.erase(it);
    ++matched;
    if (!index::row_matches_stat(row, file.stat)) {
      auto bytes = library.folder.read(file.path);
      if (!bytes) continue;
      auto written = library.index.upsert_note(row, file.path, *bytes, file.in_trash, now);
      if (!written) return std::unexpected(LibraryError::index(written.error()));
      changes.ids.push_back(row.id);
    } else if (row.path != file.path) {
      index::NoteRow moved = row;
      moved.path = file.path;
      auto updated = library.index.update_note(moved);
      if (!updated) return std::unexpected(LibraryError::index(updated.error()));
      changes.ids.push_back(row.id);
    }
  }

  std::vector<index::NoteRow> vanished;
  vanished.reserve(by_key.size());
  for (auto& [key, row] : by_key) {
    // A row whose file sits where the walk could not look is kept as it is: an unreadable folder must not
    // cost its notes their ids, pins and creation times.
    if (!scan_under_unread(key, walk->unread)) vanished.push_back(std::move(row));
  }

  std::int64_t counter = matched;
  for (const FoundFile* file : unknown) {
    auto bytes = library.folder.read(file->path);
    if (!bytes) continue;
    const std::string revision = markdown::revision_of(bytes->bytes);
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < vanished.size() && !match; ++i) {
      if (index::same_identity(vanished[i], bytes->stat)) match = i;
    }
    for (std::size_t i = 0; i < vanished.size() && !match; ++i) {
      if (vanished[i].revision == revision) match = i;
    }
    index::NoteRow base;
    if (match) {
      base = std::move(vanished[*match]);
      vanished[*match] = std::move(vanished.back());
      vanished.pop_back();
    } else if (counter < index::kMaxNotes) {
      const std::string id = corvane_core::ids::ResourceId::generate().to_string();
      base = markdown::row_from_file(id, file->path, *bytes).row;
    } else {
      continue;
    }
    auto written = library.index.upsert_note(base, file->path, *bytes, file->in_trash, now);
    if (!written) return std::unexpected(LibraryError::index(written.error()));
    ++counter;
    changes.ids.push_back(base.id);
    changes.reset = true;
  }

  for (const index::NoteRow& row : vanished) {
    auto removed = library.index.remove_note(row.id);
    if (!removed) return std::unexpected(LibraryError::index(removed.error()));
    changes.ids.push_back(row.id);
    changes.reset = true;
  }
  return changes;
}

}  // namespace corvane_notes::library
