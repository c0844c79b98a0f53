#include "corvane_notes/folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "corvane_base/text.hpp"
#include "corvane_base/unique_fd.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::folder {
namespace {

using FolderFd = corvane_base::UniqueFd;

std::unexpected<FolderError> folder_refuse(Refusal refusal) {
  return std::unexpected(FolderError{refusal});
}

std::unexpected<FolderError> folder_system(int code) {
  return std::unexpected(FolderError{SystemError{code}});
}

// A failure to reach a folder below the root: a link (ELOOP) or a non-folder (ENOTDIR) on the way is the
// wrong kind of node; an escape (EXDEV) cannot come from a note path but is named for what it is.
std::unexpected<FolderError> folder_walk_failure(int code) {
  if (code == ELOOP || code == ENOTDIR) return folder_refuse(Refusal::NotRegular);
  if (code == EXDEV) return folder_refuse(Refusal::OutsideFolder);
  return folder_system(code);
}

// Opens a folder below `directory` through a relative path, refusing any symbolic link on the way and any
// escape from `directory`. Kernels without openat2 take the path one component at a time with O_NOFOLLOW,
// which refuses the same links. Gives the errno on failure.
corvane_base::Result<FolderFd, int> folder_open_beneath(int directory, const std::string& relative) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  open_how how{};
  how.flags = static_cast<__u64>(kFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, directory, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return FolderFd(static_cast<int>(fd));
  if (errno != ENOSYS) return std::unexpected(errno);

  FolderFd current;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', start), relative.size());
    const std::string component = relative.substr(start, slash - start);
    if (component.empty() || component == "." || component == "..") return std::unexpected(EXDEV);
    const int next = ::openat(current.get() >= 0 ? current.get() : directory, component.c_str(), kFlags);
    if (next < 0) return std::unexpected(errno);
    current = FolderFd(next);
    start = slash + 1;
  }
  return current;
}

// A note's folder, held open, and the note's name in it.
struct Place {
  FolderFd owned;  // empty when the folder is the root
  int directory = -1;
  std::string name;
};

std::int64_t folder_millis(const statx_timestamp& t, bool& available) {
  std::int64_t ms = 0;
  available = t.tv_sec >= 0 && !__builtin_mul_overflow(t.tv_sec, std::int64_t{1000}, &ms) &&
              !__builtin_add_overflow(ms, static_cast<std::int64_t>(t.tv_nsec / 1'000'000), &ms);
  return available ? ms : 0;
}

NoteStat folder_note_stat(const struct statx& st) {
  NoteStat out;
  const auto device = static_cast<std::int64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
  out.identity = FileIdentity{device, st.stx_ino};
  out.size = static_cast<std::int64_t>(st.stx_size);
  bool modified_ok = false;
  out.modified = folder_millis(st.stx_mtime, modified_ok);
  bool created_ok = false;
  const std::int64_t created = folder_millis(st.stx_btime, created_ok);
  out.created = (st.stx_mask & STATX_BTIME) != 0 && created_ok ? created : out.modified;
  return out;
}

// statx of a name in a folder (never following a link), or of an open file when the name is empty.
corvane_base::Result<struct statx, int> folder_statx(int directory, const std::string& name) {
  struct statx st {};
  const int flags = name.empty() ? AT_EMPTY_PATH : AT_SYMLINK_NOFOLLOW;
  if (::statx(directory, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return std::unexpected(errno);
  return st;
}

bool folder_is_regular(const struct statx& st) {
  return S_ISREG(st.stx_mode);
}

FileIdentity folder_identity(const struct statx& st) {
  return FileIdentity{static_cast<std::int64_t>(makedev(st.stx_dev_major, st.stx_dev_minor)), st.stx_ino};
}

// The facts of a regular note file named in an open folder.
FolderResult<NoteStat> folder_stat_regular(int directory, const std::string& name) {
  const auto st = folder_statx(directory, name);
  if (!st) return folder_system(st.error());
  if (!folder_is_regular(*st)) return folder_refuse(Refusal::NotRegular);
  return folder_note_stat(*st);
}

FolderResult<void> folder_sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return folder_system(errno);
  }
  return {};
}

FolderResult<void> folder_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return folder_system(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Removes a file this code created, but only while the name still holds that very file: a file another
// program put there meanwhile stays. Failures are ignored; the caller reports its own.
void folder_remove_own(int directory, const std::string& name, int fd) {
  const auto mine = folder_statx(fd, "");
  const auto there = folder_statx(directory, name);
  if (mine && there && folder_identity(*mine) == folder_identity(*there))
    ::unlinkat(directory, name.c_str(), 0);
}

timespec folder_timespec(std::int64_t millis) {
  std::int64_t seconds = millis / 1000;
  std::int64_t rest = millis % 1000;
  if (rest < 0) {
    rest += 1000;
    seconds -= 1;
  }
  return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 1'000'000)};
}

}  // namespace

std::string_view to_string(Refusal refusal) {
  switch (refusal) {
    case Refusal::OutsideFolder:
      return "note path outside the folder";
    case Refusal::NotRegular:
      return "not a regular note file";
    case Refusal::NameTaken:
      return "name taken";
    case Refusal::NoTemporaryName:
      return "no temporary name";
  }
  return "not a regular note file";
}

std::errc FolderError::kind() const {
  if (const auto* system = std::get_if<SystemError>(&value)) return static_cast<std::errc>(system->code);
  const Refusal refusal = std::get<Refusal>(value);
  return refusal == Refusal::NameTaken || refusal == Refusal::NoTemporaryName ? std::errc::file_exists
                                                                              : std::errc::invalid_argument;
}

std::string to_string(const FolderError& error) {
  if (const auto* system = std::get_if<SystemError>(&error.value))
    return std::generic_category().message(system->code);
  return std::string(to_string(std::get<Refusal>(error.value)));
}

FolderResult<Folder> Folder::open(std::string root) {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return folder_walk_failure(errno);
  return Folder(std::move(root), fd);
}

Folder::Folder(Folder&& other) noexcept
    : root_(std::move(other.root_)), handle_(std::exchange(other.handle_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    root_ = std::move(other.root_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

Folder::~Folder() {
  if (handle_ >= 0) ::close(handle_);
}

namespace {

// The open folder of an existing note path.
FolderResult<Place> folder_place(int root, std::string_view path) {
  if (!names::is_note_path(path)) return folder_refuse(Refusal::OutsideFolder);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return Place{FolderFd(), root, std::string(path)};
  auto opened = folder_open_beneath(root, std::string(path.substr(0, slash)));
  if (!opened) return folder_walk_failure(opened.error());
  Place place{std::move(*opened), -1, std::string(path.substr(slash + 1))};
  place.directory = place.owned.get();
  return place;
}

// The open folder of a note path, its folders made from the root down as needed (mode 0700).
FolderResult<Place> folder_make_place(int root, std::string_view path) {
  if (!names::is_note_path(path)) return folder_refuse(Refusal::OutsideFolder);
  FolderFd current;
  std::size_t start = 0;
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
    const std::string component(path.substr(start, slash - start));
    const int parent = current.get() >= 0 ? current.get() : root;
    const auto st = folder_statx(parent, component);
    if (!st) {
      if (st.error() != ENOENT) return folder_system(st.error());
      if (::mkdirat(parent, component.c_str(), 0700) == 0) {
        // The new folder's entry must reach the disk before a note is written into it, or a power cut
        // could keep the note's bytes and lose the folder that names it.
        TRY(folder_sync(parent));
      } else if (errno != EEXIST) {
        return folder_system(errno);
      }
    }
    auto opened = folder_open_beneath(parent, component);
    if (!opened) return folder_walk_failure(opened.error());
    current = std::move(*opened);
    start = slash + 1;
  }
  Place place{std::move(current), -1, std::string(path.substr(start))};
  place.directory = place.owned.get() >= 0 ? place.owned.get() : root;
  return place;
}

}  // namespace

FolderResult<std::string> Folder::resolve(std::string_view path) const {
  TRY(folder_place(handle_, path));
  std::string full = root_;
  if (!full.ends_with('/')) full.push_back('/');
  full.append(path);
  return full;
}

FolderResult<NoteFile> Folder::read(std::string_view path) const {
  const Place place = TRY(folder_place(handle_, path));
  // O_NONBLOCK: a FIFO planted under a note's name must not stall the notes thread; it is refused below.
  const int raw =
      ::openat(place.directory, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (raw < 0) return errno == ELOOP ? folder_refuse(Refusal::NotRegular) : folder_system(errno);
  const FolderFd fd(raw);
  const auto st = folder_statx(fd.get(), "");
  if (!st) return folder_system(st.error());
  if (!folder_is_regular(*st)) return folder_refuse(Refusal::NotRegular);

  NoteFile file{folder_note_stat(*st), {}};
  file.bytes.resize(std::min<std::uint64_t>(st->stx_size, kReadLimit));
  std::size_t filled = 0;
  while (true) {
    if (filled == file.bytes.size()) {
      if (filled >= kReadLimit) break;
      file.bytes.resize(std::min(kReadLimit, std::max<std::size_t>(filled * 2, 4096)));
    }
    const ssize_t got = ::read(fd.get(), file.bytes.data() + filled, file.bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return folder_system(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  file.bytes.resize(filled);
  return file;
}

FolderResult<NoteStat> Folder::stat(std::string_view path) const {
  const Place place = TRY(folder_place(handle_, path));
  return folder_stat_regular(place.directory, place.name);
}

FolderResult<NoteStat> Folder::create(std::string_view path, std::string_view bytes,
                                      std::optional<std::int64_t> modified) const {
  const Place place = TRY(folder_make_place(handle_, path));
  const int raw = ::openat(place.directory, place.name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (raw < 0) return folder_system(errno);
  const FolderFd fd(raw);

  auto written = folder_write_all(fd.get(), bytes);
  if (written && modified) {
    const timespec times[2] = {timespec{0, UTIME_OMIT}, folder_timespec(*modified)};
    if (::futimens(fd.get(), times) != 0) written = folder_system(errno);
  }
  if (written) written = folder_sync(fd.get());
  if (!written) {
    folder_remove_own(place.directory, place.name, fd.get());
    return std::unexpected(written.error());
  }

  const auto st = folder_statx(fd.get(), "");
  if (!st) return folder_system(st.error());
  TRY(folder_sync(place.directory));
  return folder_note_stat(*st);
}

FolderResult<NoteStat> Folder::replace(std::string_view path, std::string_view bytes) const {
  const Place place = TRY(folder_place(handle_, path));
  const auto target = folder_statx(place.directory, place.name);
  if (!target) return folder_system(target.error());
  if (!folder_is_regular(*target)) return folder_refuse(Refusal::NotRegular);

  // The stem of a name near the system's limit of 255 bytes would make the temporary name too long to
  // exist, and every save of the note would fail: it is cut, at a character boundary, so that the longest
  // temporary name fits. The process id and the attempt number keep the names apart.
  const std::string pid = std::to_string(::getpid());
  // The name is "." stem "." pid "." attempt and the suffix: three dots and the parts beside the stem.
  const std::size_t fixed =
      3 + pid.size() + std::to_string(kTemporaryAttempts - 1).size() + kTemporarySuffix.size();
  const std::size_t room = names::kMaxComponentBytes - fixed;
  const std::string prefix =
      "." + std::string(corvane_base::text::cut_to_bytes(names::note_stem(path), room)) + "." + pid + ".";
  std::string temporary;
  for (int attempt = 0; attempt < kTemporaryAttempts && temporary.empty(); ++attempt) {
    std::string candidate = prefix + std::to_string(attempt) + std::string(kTemporarySuffix);
    if (!folder_statx(place.directory, candidate)) temporary = std::move(candidate);
  }
  if (temporary.empty()) return folder_refuse(Refusal::NoTemporaryName);

  // Created private from the start: the bytes are never readable by others while they are written, and the
  // target's own bits are given only to the finished file.
  const int raw = ::openat(place.directory, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (raw < 0) return folder_system(errno);
  FolderFd fd(raw);

  const auto bits = static_cast<mode_t>(target->stx_mode & 07777);
  FolderResult<void> step{};
  if (bits != 0600 && ::fchmod(fd.get(), bits) != 0) step = folder_system(errno);
  if (step) step = folder_write_all(fd.get(), bytes);
  if (step) step = folder_sync(fd.get());
  if (step && ::renameat(place.directory, temporary.c_str(), place.directory, place.name.c_str()) != 0)
    step = folder_system(errno);
  if (!step) {
    folder_remove_own(place.directory, temporary, fd.get());
    return std::unexpected(step.error());
  }
  fd = FolderFd();
  TRY(folder_sync(place.directory));
  return folder_stat_regular(place.directory, place.name);
}

FolderResult<NoteStat> Folder::rename(std::string_view from, std::string_view to) const {
  const Place source = TRY(folder_place(handle_, from));
  const auto source_st = folder_statx(source.directory, source.name);
  if (!source_st) return folder_system(source_st.error());
  if (!folder_is_regular(*source_st)) return folder_refuse(Refusal::NotRegular);

  const Place target = TRY(folder_make_place(handle_, to));
  const auto target_st = folder_statx(target.directory, target.name);
  if (target_st && folder_identity(*target_st) != folder_identity(*source_st))
    return folder_refuse(Refusal::NameTaken);
  if (target_st) {
    // The same file under another spelling: a change of letter case on a volume that ignores case.
    if (::renameat(source.directory, source.name.c_str(), target.directory, target.name.c_str()) != 0)
      return folder_system(errno);
  } else if (::renameat2(source.directory, source.name.c_str(), target.directory, target.name.c_str(),
                         RENAME_NOREPLACE) != 0) {
    // The target's stat failed, yet a file stands there now (made meanwhile, or unreadable): it stays.
    return errno == EEXIST ? folder_refuse(Refusal::NameTaken) : folder_system(errno);
  }

  TRY(folder_sync(source.directory));
  const auto source_dir = folder_statx(source.directory, "");
  const auto target_dir = folder_statx(target.directory, "");
  if (!source_dir || !target_dir || folder_identity(*source_dir) != folder_identity(*target_dir))
    TRY(folder_sync(target.directory));
  return folder_stat_regular(target.directory, target.name);
}

FolderResult<void> Folder::remove(std::string_view path) const {
  const Place place = TRY(folder_place(handle_, path));
  const auto st = folder_statx(place.directory, place.name);
  if (!st) return folder_system(st.error());
  if (!folder_is_regular(*st)) return folder_refuse(Refusal::NotRegular);
  if (::unlinkat(place.directory, place.name.c_str(), 0) != 0) return folder_system(errno);
  return folder_sync(place.directory);
}

FolderResult<void> Folder::ensure_parents(std::string_view path) const {
  TRY(folder_make_place(handle_, path));
  return {};
}

FolderResult<void> ensure_directory(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return folder_system(errno);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return folder_system(errno);
    if (::lstat(path.c_str(), &st) != 0) return folder_refuse(Refusal::NotRegular);
  }
  if (!S_ISDIR(st.st_mode)) return folder_refuse(Refusal::NotRegular);
  return {};
}

FolderResult<void> sync_directory(const std::string& path) {
  const int raw = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (raw < 0) return folder_system(errno);
  const FolderFd fd(raw);
  return folder_sync(fd.get());
}

}  // namespace corvane_notes::folder
