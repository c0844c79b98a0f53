#include "corvane_notes/library/open.hpp"

#include <algorithm>
#include <cerrno>
#include <expected>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include <sys/stat.h>

#include "corvane_base/log.hpp"
#include "corvane_base/text.hpp"
#include "corvane_notes/library/calls.hpp"
#include "corvane_notes/markdown.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::library {
namespace {

using corvane_core::notes::NoteError;
using corvane_core::notes::NoteResponse;

LibraryError open_refusal(folder::Refusal refusal) {
  return LibraryError::io(folder::FolderError{refusal});
}
LibraryError open_system_error(int code) {
  return LibraryError::io(folder::FolderError{folder::SystemError{code}});
}

NoteResponse open_error_answer(NoteError error) {
  return NoteResponse{NoteResponse::Error{error}};
}

// The folder's places below the root, made when missing: the folder and the index file's path.
struct OpenPlaces {
  std::string folder;
  std::filesystem::path index;
};

LibraryResult<OpenPlaces> open_places(const std::filesystem::path& root,
                                      corvane_core::ids::ProfileId profile) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(root, error);
  if (error) return std::unexpected(open_system_error(error.value()));
  for (const std::string& component :
       {std::string(kNotesDirectory), profile.to_string(), std::string(kFolderName)}) {
    if (component.find_first_of("/\\") != std::string::npos || component == "..") {
      return std::unexpected(open_refusal(folder::Refusal::OutsideFolder));
    }
    path /= component;
    TRY(folder::ensure_directory(path.string()));
  }
  std::filesystem::path index = path.parent_path() / index::kIndexFileName;
  struct stat facts {};
  if (::lstat(index.c_str(), &facts) == 0) {
    if (!S_ISREG(facts.st_mode)) return std::unexpected(open_refusal(folder::Refusal::NotRegular));
  } else if (errno != ENOENT) {
    return std::unexpected(open_system_error(errno));
  }
  return OpenPlaces{path.string(), std::move(index)};
}

// One legacy note into the folder and the index; a failure ends the import.
LibraryResult<void> open_import_note(Library& library, const legacy::LegacyNote& note,
                                     const legacy::TitleMap& titles, std::int64_t now) {
  const std::string markdown = legacy::to_markdown(note, titles);
  if (TRY(library.index.note_by_id(note.id))) return {};
  const std::optional<std::string> title = markdown::read_markdown(markdown).title;
  const std::string base = names::stem_for_title(title ? *title : std::string(kDefaultTitle));
  const std::string prefix = note.trashed ? std::string(names::kTrashFolder) + "/" : std::string();
  const std::optional<std::string> path = free_note_path(library, prefix, base, std::nullopt);
  if (!path) return std::unexpected(open_refusal(folder::Refusal::NameTaken));
  folder::NoteFile file;
  file.bytes = encode_text(markdown, false, false);
  file.stat = TRY(library.folder.create(*path, file.bytes, std::max<std::int64_t>(note.time, 0)));
  index::NoteRow row = markdown::row_from_file(note.id, *path, file).row;
  row.pinned = note.pinned;
  if (auto written = library.index.upsert_note(row, *path, file, note.trashed, now); !written) {
    // The file is this import's own and no row names it. Left behind, the opening's scan would index it
    // under a new id and the next opening would import the note again beside it: a duplicate.
    (void)library.folder.remove(*path);
    return std::unexpected(LibraryError::index(std::move(written.error())));
  }
  return {};
}

void open_warn(std::string_view message, const LibraryError& error) {
  corvane_base::log::warn(kServiceTarget, message, {{"error", failure_text(error)}});
}

// The watcher over the library's news, or none with the warning of what failed.
void open_start_watcher(Library& library, news::OfferChanged offer) {
  auto started = watcher::Watcher::start(
      library.folder.root(), news::watch_callback(std::move(offer), library.profile, library.news));
  if (started) {
    library.watcher.emplace(std::move(*started));
    return;
  }
  const bool unavailable = std::holds_alternative<watcher::WatcherUnavailable>(started.error().reason);
  corvane_base::log::warn(kServiceTarget,
                          unavailable ? "notes watcher unavailable" : "notes folder not watched",
                          {{"error", started.error().system_error().message()}});
}

}  // namespace

void import_legacy_notes(Library& library, LibraryHost& host, std::int64_t now) {
  const auto done = library.index.setting(index::kLegacyImportedKey);
  if (done && done->has_value()) return;
  const std::optional<std::vector<legacy::LegacyNote>> notes = host.legacy_notes(library.profile);
  if (!notes) return;  // not to be had now: the next opening asks again
  if (notes->empty()) {
    (void)library.index.set_setting(index::kLegacyImportedKey, kLegacyImportedValue);
    return;
  }
  const legacy::TitleMap titles = legacy::title_map(*notes);
  std::vector<std::string> imported;
  for (const legacy::LegacyNote& note : *notes) {
    if (auto result = open_import_note(library, note, titles, now); !result) {
      open_warn("legacy note not imported", result.error());
      return;
    }
    imported.push_back(note.id);
  }
  if (host.retire_legacy_notes(library.profile, std::move(imported))) {
    (void)library.index.set_setting(index::kLegacyImportedKey, kLegacyImportedValue);
  }
}

std::optional<std::int64_t> purge_clock(const std::vector<index::NoteRow>& rows, std::int64_t now) {
  // Times equal to `now` or later were stamped by this very opening (notes found newly in the trash) or
  // by a clock that was ahead when the file was written; neither vouches for the clock.
  std::optional<std::int64_t> newest;
  const auto consider = [&](std::int64_t time) {
    if (time < now && (!newest || time > *newest)) newest = time;
  };
  for (const index::NoteRow& row : rows) {
    consider(row.modified);
    if (row.trashed_at) consider(*row.trashed_at);
  }
  return newest;
}

LibraryResult<void> purge_trash(Library& library, std::int64_t now, PendingChanges& changes) {
  const std::vector<index::NoteRow> rows = TRY(library.index.all_notes());
  const std::optional<std::int64_t> clock = purge_clock(rows, now);
  if (!clock) return {};
  for (const index::NoteRow& row : rows) {
    if (!row.trashed_at || *row.trashed_at > *clock || *clock - *row.trashed_at <= kTrashRetentionMillis) {
      continue;
    }
    if (auto removed = library.folder.remove(row.path);
        !removed && removed.error().kind() != std::errc::no_such_file_or_directory) {
      return std::unexpected(LibraryError::io(removed.error()));
    }
    TRY(library.index.remove_note(row.id));
    add_id(changes, row.id);
    changes.reset = true;
  }
  return {};
}

LibraryResult<Library> open_library(const std::filesystem::path& root, corvane_core::ids::ProfileId profile,
                                    LibraryHost& host, std::int64_t now, news::OfferChanged offer,
                                    const ReportChanges& report) {
  auto opened = [&]() -> LibraryResult<Library> {
    const OpenPlaces places = TRY(open_places(root, profile));
    index::Index index = TRY(index::Index::open(places.index));
    folder::Folder folder = TRY(folder::Folder::open(places.folder));
    return Library{
        profile,     std::move(folder), std::move(index), std::nullopt, std::make_shared<news::LibraryNews>(),
        std::nullopt};
  }();
  if (!opened) {
    open_warn("notes folder unavailable", opened.error());
    return opened;
  }
  Library& library = *opened;
  import_legacy_notes(library, host, now);
  PendingChanges changes = TRY(reconcile_folder(library, now));
  if (!purge_trash(library, now, changes)) changes = PendingChanges{};
  open_start_watcher(library, std::move(offer));
  report(library, changes);
  return opened;
}

NoteResponse serve_call(Library& library, LibraryHost& host, const corvane_core::notes::NoteCall& call,
                        std::int64_t now, const ReportChanges& report) {
  if (const auto* reveal = std::get_if<corvane_core::notes::NoteCall::Reveal>(&call.value)) {
    if (!reveal->id) {
      host.reveal(library.folder.root());
      return NoteResponse{NoteResponse::Done{}};
    }
    const auto row = library.index.note_by_id(*reveal->id);
    if (!row || !row->has_value()) return open_error_answer(NoteError::NotFound);
    const auto path = library.folder.resolve((*row)->path);
    if (!path) return open_error_answer(NoteError::NotFound);
    host.reveal(*path);
    return NoteResponse{NoteResponse::Done{}};
  }
  PendingChanges changes;
  auto answer = handle_call(library, call, now, changes);
  if (!answer) {
    const LibraryError& error = answer.error();
    if (error.is_not_found()) return open_error_answer(NoteError::NotFound);
    corvane_base::log::warn(kLibraryTarget, to_string(error), {{"failure", failure_text(error)}});
    return open_error_answer(NoteError::Unavailable);
  }
  report(library, changes);
  return std::move(*answer);
}

bool news_needs_rescan(Library& library, const std::filesystem::path& path) {
  const std::string& root = library.folder.root();
  const std::string& text = path.native();
  if (text.size() <= root.size() + 1 || !text.starts_with(root) || text[root.size()] != '/') return true;
  const std::string relative = text.substr(root.size() + 1);
  if (!corvane_base::text::is_valid_utf8(relative)) return true;
  // A "." or ".." component, or an empty one, may lead anywhere: only a scan can tell.
  for (std::size_t start = 0; start <= relative.size();) {
    const std::size_t end = std::min(relative.find('/', start), relative.size());
    const std::string_view component = std::string_view(relative).substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return true;
    start = end + 1;
  }
  const std::size_t slash = relative.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(relative) : std::string_view(relative).substr(slash + 1);
  if (last.ends_with(folder::kTemporarySuffix)) return false;
  if (last.starts_with('.')) return relative == names::kTrashFolder;
  if (!names::is_note_path(relative)) return !relative.ends_with(names::kNoteExtension);
  const std::string key = names::path_key(relative);
  const auto row = library.index.note_by_path_key(key);
  if (!row) return true;
  const auto stat = library.folder.stat(relative);
  if (!stat) {
    if (row->has_value()) return true;
    // Nothing there, and no note was: unless it was a folder whose name ends in ".md", moved away with its
    // notes. The watcher names only the folder then, so its notes' rows ask for the rescan.
    const auto below = library.index.holds_notes_below(key);
    return !below || *below;
  }
  if (!row->has_value()) return true;
  return !index::row_matches_stat(**row, *stat);
}

void check_news(Library& library, std::int64_t now, const ReportChanges& report) {
  library.deadline.reset();
  const news::PendingChanges pending = library.news->take();
  const bool rescan =
      pending.rescan || std::ranges::any_of(pending.paths, [&](const std::filesystem::path& path) {
        return news_needs_rescan(library, path);
      });
  if (!rescan) return;
  auto changes = reconcile_folder(library, now);
  if (!changes) {
    open_warn("notes folder scan failed", changes.error());
    return;
  }
  report(library, *changes);
}

}  // namespace corvane_notes::library
