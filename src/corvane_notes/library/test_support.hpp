#pragma once
// Helpers for the library's tests: a library over a real folder and a real index file in a temporary
// directory, file writing as another program would do it, and a host that records what it is asked.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_notes/folder.hpp"
#include "corvane_notes/index.hpp"
#include "corvane_notes/library/library.hpp"
#include "corvane_notes/news.hpp"

namespace corvane_notes::library::test_support {

using corvane_base::TempDir;

// A library without a watcher whose folder is `dir`/"Notes" (made when missing) and whose index is
// `dir`/"index.sqlite".
inline Library open_test_library(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir / "Notes");
  auto folder = folder::Folder::open((dir / "Notes").string());
  auto index = index::Index::open(dir / "index.sqlite");
  if (!folder || !index) std::abort();
  return Library{
      corvane_core::ids::ProfileId::generate(), std::move(*folder), std::move(*index), std::nullopt,
      std::make_shared<news::LibraryNews>(),    std::nullopt};
}

// Writes a file as another program would: plain writes, its folders made first.
inline void write_file(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) std::abort();
}

// A host that answers from its fields and records every request.
class RecordingHost : public LibraryHost {
 public:
  void changed(corvane_core::notes::NoteChanges changes) override { notices.push_back(std::move(changes)); }
  void reveal(std::filesystem::path path) override { revealed.push_back(std::move(path)); }
  std::optional<std::vector<legacy::LegacyNote>> legacy_notes(corvane_core::ids::ProfileId) override {
    ++legacy_asked;
    return legacy;
  }
  bool retire_legacy_notes(corvane_core::ids::ProfileId, std::vector<std::string> ids) override {
    retired.push_back(std::move(ids));
    return retire_answer;
  }

  std::optional<std::vector<legacy::LegacyNote>> legacy = std::vector<legacy::LegacyNote>{};
  bool retire_answer = true;
  int legacy_asked = 0;
  std::vector<corvane_core::notes::NoteChanges> notices;
  std::vector<std::filesystem::path> revealed;
  std::vector<std::vector<std::string>> retired;
};

}  // namespace corvane_notes::library::test_support
