#pragma once
// The folder scan: the note files are the truth and the index follows them. `reconcile_folder` (declared in
// library.hpp) walks the folder, re-reads files whose size, time or identity changed, follows files that
// moved (by identity, then by identical content) so they keep their ids, pin and creation time, gives new
// files rows and removes the rows of files that are gone.

#include <cstddef>
#include <string>
#include <vector>

#include "corvane_notes/folder.hpp"
#include "corvane_notes/library/library.hpp"

namespace corvane_notes::library {

// Folders up to this many levels below the root are walked, so note paths have at most 8 components.
inline constexpr std::size_t kScanMaxDepth = 7;
// The walk ends at the note file after this many; the scan goes on with those found.
inline constexpr std::size_t kScanMaxFiles = 20'000;

// A note file the walk found.
struct FoundFile {
  std::string path;  // folder-relative, "/" separators
  folder::NoteStat stat;
  bool in_trash = false;
};

// What a walk found.
struct Walk {
  std::vector<FoundFile> files;  // the live ones first, then those in ".trash", each part in walk order
  // The places the walk could not look at: folders it could not read (their prefix, ending in "/") and
  // note files whose facts it could not read. The scan keeps the rows of notes there.
  std::vector<std::string> unread;
};

// The note files below the folder. Fails only when the root itself cannot be read; hidden entries, names
// that are not UTF-8, symbolic links and other kinds of file are left out.
folder::FolderResult<Walk> walk_folder(const folder::Folder& folder);

}  // namespace corvane_notes::library
