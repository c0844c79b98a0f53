#pragma once
// The notes of one profile as the notes thread holds them: the folder of Markdown files, the index beside
// it, the watcher on the folder and the watcher's news. The thread opens a library on the first call for
// its profile (`open_library`), serves its calls (`serve_call`), looks at the watcher's news when their
// deadline passes (`check_news`) and drops the library when the profile is released.
//
// Everything here runs on the notes thread. Only `news` is shared, with the watcher's callback on the
// watcher's own thread; it guards itself.
//
// Places, for a profile p below the service root r (r made absolute with links resolved):
//   r/notes/<p's id text>/Notes          the folder
//   r/notes/<p's id text>/index.sqlite   the index, beside the folder, so the folder holds only notes

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_notes/folder.hpp"
#include "corvane_notes/index.hpp"
#include "corvane_notes/legacy.hpp"
#include "corvane_notes/news.hpp"
#include "corvane_notes/watcher.hpp"
#include "corvane_sqlite/error.hpp"

namespace corvane_notes::library {

// The directory below the service root that holds every profile's notes, and a profile's folder name.
inline constexpr std::string_view kNotesDirectory = "notes";
inline constexpr std::string_view kFolderName = "Notes";
// A note trashed more than this long before a library opens is deleted for good at the opening.
inline constexpr std::int64_t kTrashRetentionMillis = 2'592'000'000;  // 30 days

// The diagnostics' targets.
inline constexpr std::string_view kServiceTarget = "corvane_notes::service";
inline constexpr std::string_view kLibraryTarget = "corvane_notes::library";

// What a call or a scan changed, for the desktop's change notice.
struct PendingChanges {
  std::vector<std::string> ids;    // notes whose file or row changed, each once, in the order first added
  std::vector<std::string> links;  // link keys that may now lead to another note; no empty key, each once
  bool reset = false;              // the listing itself may have changed

  bool operator==(const PendingChanges&) const = default;
};
// Adds an id unless the changes already hold it.
void add_id(PendingChanges& changes, std::string_view id);
// Adds a link key unless it is empty or already held.
void add_link(PendingChanges& changes, std::string_view key);

// A failure of the index database or of a file operation.
struct LibraryError {
  std::variant<corvane_sqlite::Error, folder::FolderError> value;

  // Implicit, so that TRY passes the index's and the folder's failures up as the library's.
  LibraryError(corvane_sqlite::Error error)
      : value(std::move(error)) {}                                      // NOLINT(google-explicit-constructor)
  LibraryError(folder::FolderError error) : value(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  static LibraryError index(corvane_sqlite::Error error) { return {std::move(error)}; }
  static LibraryError io(folder::FolderError error) { return {std::move(error)}; }
  bool is_index() const { return value.index() == 0; }
  bool is_io() const { return value.index() == 1; }
  // A file operation that found nothing at its place.
  bool is_not_found() const;

  bool operator==(const LibraryError&) const = default;
};
// "notes index failed" or "note file operation failed": the message the service logs.
std::string_view to_string(const LibraryError& error);
// The failure itself, for the diagnostic's field: SQLite's text and message, or the folder's text.
std::string failure_text(const LibraryError& error);

template <class T>
using LibraryResult = corvane_base::Result<T, LibraryError>;

// The desktop side as the library needs it. Called only on the notes thread; each call blocks it.
class LibraryHost {
 public:
  virtual ~LibraryHost() = default;
  // Delivers a change notice to the front end; returns promptly.
  virtual void changed(corvane_core::notes::NoteChanges changes) = 0;
  // Shows an absolute path (a note file or a notes folder) in the system file manager.
  virtual void reveal(std::filesystem::path path) = 0;
  // The profile's notes of the older rich-text form; none when they cannot be had now.
  virtual std::optional<std::vector<legacy::LegacyNote>> legacy_notes(
      corvane_core::ids::ProfileId profile) = 0;
  // True when the older store has given up these notes.
  virtual bool retire_legacy_notes(corvane_core::ids::ProfileId profile, std::vector<std::string> ids) = 0;
};

struct Library {
  corvane_core::ids::ProfileId profile;
  folder::Folder folder;
  index::Index index;
  std::optional<watcher::Watcher> watcher;  // none when it could not be made or could not watch the folder
  // Filled by the watcher's callback, emptied by the thread; holds the flag of the outstanding wake-up.
  std::shared_ptr<news::LibraryNews> news;
  // When the watcher's news is next looked at; none while nothing is pending.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Sends the change notice of a library's changes (the service's report_changes with its host); called
// before a call's answer is delivered, so the desktop hears of a change before the caller of its answer.
using ReportChanges = std::function<void(Library& library, const PendingChanges& changes)>;

// Opens a profile's library below the service root: makes its places, opens the index, imports the
// profile's legacy notes once, brings the index in step with the folder, purges the old trash, starts the
// watcher (which offers its wake-ups through `offer`) and reports the opening's changes. A failure of the
// places or the index is logged ("notes folder unavailable"); a failed first scan is not. Either way the
// call that asked is answered "unavailable" and the next call tries again.
LibraryResult<Library> open_library(const std::filesystem::path& root, corvane_core::ids::ProfileId profile,
                                    LibraryHost& host, std::int64_t now, news::OfferChanged offer,
                                    const ReportChanges& report);

// Answers one call (already validated) at the time `now`, reporting its changes first.
corvane_core::notes::NoteResponse serve_call(Library& library, LibraryHost& host,
                                             const corvane_core::notes::NoteCall& call, std::int64_t now,
                                             const ReportChanges& report);

// At the library's deadline: clears it, takes the watcher's news and rescans the folder when the news
// shows a difference from the index (or events were lost), reporting what the rescan changed.
void check_news(Library& library, std::int64_t now, const ReportChanges& report);

// Walks the folder and brings the index in step with it; `now` is the trash time of notes found newly in
// the trash. Answers what changed, or the first failure (changes written before it stay).
LibraryResult<PendingChanges> reconcile_folder(Library& library, std::int64_t now);

}  // namespace corvane_notes::library
