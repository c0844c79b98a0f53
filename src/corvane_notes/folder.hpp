#pragma once
// The file operations on a notes folder. Every operation works below one root folder and never follows a
// symbolic link: the root is opened once, and every note's folder is opened relative to that handle with
// openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS), so a link planted anywhere below the root (also one
// swapped in while an operation runs) is refused rather than followed out of the folder. The last component
// is then touched only through its folder's handle with no-follow flags. Everything written is made durable
// (the file fsynced, then the folder whose entries changed) before success is reported.
//
// The operations are plain blocking calls and hold no locks; only the notes thread uses them. Other
// programs may change the folder at any time: exclusive creation, no-follow opens, the identity test and the
// no-replace rename of `rename`, and the temporary-name probe of `replace` are the defences.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "corvane_base/error.hpp"

namespace corvane_notes::folder {

// One more than the 1 MiB a note may hold, so that a reader can tell a larger file.
inline constexpr std::size_t kReadLimit = 1'048'577;
inline constexpr int kTemporaryAttempts = 16;
inline constexpr std::string_view kTemporarySuffix = ".corvane-save";

// A file's device and inode numbers.
struct FileIdentity {
  std::int64_t dev = 0;
  std::uint64_t ino = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The facts of one note file. Times are milliseconds since the Unix epoch: `modified` is 0 when the time is
// unavailable, before the epoch or too large; `created` (the birth time) is then the modified value.
struct NoteStat {
  std::optional<FileIdentity> identity;  // always present on Linux
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t created = 0;
  friend bool operator==(const NoteStat&, const NoteStat&) = default;
};

// The folder's own refusals; their texts are the messages.
enum class Refusal : std::uint8_t {
  OutsideFolder,    // "note path outside the folder": not a note path
  NotRegular,       // "not a regular note file": a link, or the wrong kind of node where a folder or file is
  NameTaken,        // "name taken": a rename target held by another file
  NoTemporaryName,  // "no temporary name": all 16 temporary names of a replace exist
};
std::string_view to_string(Refusal refusal);

// A system call's failure, passed through unchanged.
struct SystemError {
  int code = 0;  // the errno value
  friend bool operator==(const SystemError&, const SystemError&) = default;
};

struct FolderError {
  std::variant<Refusal, SystemError> value;

  // The kind: invalid input for "note path outside the folder" and "not a regular note file", already
  // exists for "name taken" and "no temporary name", the system's own for a system error.
  std::errc kind() const;
  friend bool operator==(const FolderError&, const FolderError&) = default;
};
// The refusal's message, or the system's text for its error.
std::string to_string(const FolderError& error);

template <class T>
using FolderResult = corvane_base::Result<T, FolderError>;

struct NoteFile {
  NoteStat stat;
  std::string bytes;  // at most kReadLimit bytes
};

// The root of one notes folder, held open. Move-only.
class Folder {
 public:
  // Opens the root folder (not a symbolic link; "not a regular note file" when it is one or not a folder).
  static FolderResult<Folder> open(std::string root);

  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  // The root's absolute path, as given.
  const std::string& root() const { return root_; }
  // The root's open handle, for walks that must stay below it; owned by the folder.
  int handle() const { return handle_; }

  // The path below the root (root, "/", path), after checking that it is a note path and that every folder
  // on the way is a real folder. The last component is not examined.
  FolderResult<std::string> resolve(std::string_view path) const;
  // The file's facts and at most kReadLimit of its bytes.
  FolderResult<NoteFile> read(std::string_view path) const;
  FolderResult<NoteStat> stat(std::string_view path) const;
  // A new file (never one that exists) with mode 0600, its folders made first; with `modified`, the file's
  // modification time is set to it.
  FolderResult<NoteStat> create(std::string_view path, std::string_view bytes,
                                std::optional<std::int64_t> modified = std::nullopt) const;
  // The atomic write of an existing file: a temporary file beside it with mode 0600 (then the target's
  // permission bits), written and fsynced, renamed onto the target.
  FolderResult<NoteStat> replace(std::string_view path, std::string_view bytes) const;
  // Moves a file (into the trash, out of it, or to a new name), making the target's folders. Never
  // replaces another file, also not one created while the rename runs.
  FolderResult<NoteStat> rename(std::string_view from, std::string_view to) const;
  FolderResult<void> remove(std::string_view path) const;
  // Makes the folders of a note path from the root down, each with mode 0700.
  FolderResult<void> ensure_parents(std::string_view path) const;

 private:
  Folder(std::string root, int handle) : root_(std::move(root)), handle_(handle) {}

  std::string root_;
  int handle_ = -1;
};

// Makes one folder with mode 0700 (not its parents) unless a folder is there; anything else there, a
// symbolic link even to a folder included, is "not a regular note file". For the root and its parents,
// which are reached by path.
FolderResult<void> ensure_directory(const std::string& path);
// Opens the folder and fsyncs it.
FolderResult<void> sync_directory(const std::string& path);

}  // namespace corvane_notes::folder
