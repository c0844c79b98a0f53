#include "corvane_notes/watcher.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/deadline.hpp"
#include "corvane_base/thread_name.hpp"
#include "corvane_base/unique_fd.hpp"

namespace corvane_notes::watcher {

namespace {

namespace fs = std::filesystem;

// Every change of an entry or its content, on folders only, never through a symbolic link, and without the
// events of files that were unlinked while still open elsewhere.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// One read takes many events; a burst that keeps the queue full is still cut into batches this many reads
// long, so the callback hears of it while it goes on.
constexpr std::size_t kWatcherReadBytes = 64 * 1024;
constexpr int kWatcherReadsPerBatch = 16;

std::error_code watcher_errno(int error) {
  return {error, std::system_category()};
}

// Whether `path` is `folder` itself or lies below it (both absolute and normal).
bool watcher_path_within(const std::string& path, const std::string& folder) {
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// The folder as reported: absolute, normal, without a trailing separator.
corvane_base::Result<fs::path, std::error_code> watcher_root(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  if (error) return std::unexpected(error);
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute != absolute.root_path()) absolute = absolute.parent_path();
  return absolute;
}

}  // namespace

std::error_code WatchError::system_error() const {
  return std::visit([](const auto& why) { return why.error; }, reason);
}

std::string_view to_string(const WatchError& error) {
  return std::holds_alternative<WatcherUnavailable>(error.reason) ? "watcher unavailable"
                                                                  : "folder not watched";
}

// Everything the watcher's thread works on. Only the thread touches it once started; the owner only writes
// to `wake` and joins.
struct Watcher::State {
  using Fd = corvane_base::UniqueFd;

  // The batch being gathered: each path once, in the order first seen.
  class Batch {
   public:
    void add(fs::path path) {
      if (seen_.insert(path.native()).second) event_.paths.push_back(std::move(path));
    }
    void mark_rescan() { event_.rescan = true; }
    bool empty() const { return event_.paths.empty() && !event_.rescan; }
    WatchEvent take() {
      seen_.clear();
      return std::exchange(event_, WatchEvent{});
    }

   private:
    WatchEvent event_;
    std::unordered_set<std::string> seen_;
  };

  fs::path root;
  Fd inotify;
  Fd wake;
  WatchCallback callback;
  std::unordered_map<int, fs::path> folders;  // watch descriptor -> watched folder
  int root_watch = -1;
  bool root_moved = false;  // the paths below the folder no longer name where the files are
  bool resync_needed = false;
  Batch batch;
  std::optional<corvane_base::Deadline> retry_at;
  alignas(inotify_event) std::array<char, kWatcherReadBytes> buffer{};

  // Watches `top` and every folder below it, listing each after its watch is in place so that nothing made
  // in between goes unseen; with `report_content`, every entry found is reported. Gives top's watch, or -1.
  int watch_tree(const fs::path& top, bool report_content);
  // Drops the watches of `top` and every folder below it.
  void forget_tree(const fs::path& top);
  // After lost events: watches every folder of the tree again and drops the watches of folders that left it.
  void resync();
  void handle(const inotify_event& event, std::string_view name);
  // Reads what the kernel has queued, up to one batch's worth; the error when reading failed.
  std::error_code read_events();
  void deliver(const WatchReport& report);
  void run();
};

int Watcher::State::watch_tree(const fs::path& top, bool report_content) {
  int top_watch = -1;
  std::vector<fs::path> pending{top};
  while (!pending.empty()) {
    fs::path folder = std::move(pending.back());
    pending.pop_back();
    const int watch = ::inotify_add_watch(inotify.get(), folder.c_str(), kWatchMask);
    if (watch < 0) {
      // A folder that is gone or was replaced meanwhile is reported by its parent's watch; anything else
      // (the watch limit, permissions) leaves part of the tree unwatched.
      if (errno != ENOENT && errno != ENOTDIR) batch.mark_rescan();
      continue;
    }
    if (folder == top) top_watch = watch;
    folders.insert_or_assign(watch, folder);

    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno != ENOENT) batch.mark_rescan();
      continue;
    }
    DIR* listing = ::fdopendir(fd.get());
    if (listing == nullptr) {
      batch.mark_rescan();
      continue;
    }
    fd.release();  // the listing owns the descriptor from here on
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      fs::path path = folder / name;
      bool is_folder = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat info {};
        is_folder = ::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(info.st_mode);
      }
      if (report_content) batch.add(path);
      if (is_folder) pending.push_back(std::move(path));
      errno = 0;
    }
    if (errno != 0) batch.mark_rescan();
    ::closedir(listing);
  }
  return top_watch;
}

void Watcher::State::forget_tree(const fs::path& top) {
  for (auto it = folders.begin(); it != folders.end();) {
    if (watcher_path_within(it->second.native(), top.native())) {
      // Fails only when the kernel already dropped the watch; its IN_IGNORED then finds nothing here.
      static_cast<void>(::inotify_rm_watch(inotify.get(), it->first));
      it = folders.erase(it);
    } else {
      ++it;
    }
  }
}

void Watcher::State::resync() {
  resync_needed = false;
  std::unordered_map<int, fs::path> previous = std::exchange(folders, {});
  // A folder still in the tree keeps its watch descriptor: adding a watch again only renews it.
  root_watch = watch_tree(root, false);
  if (root_watch < 0) batch.mark_rescan();
  for (const auto& [watch, folder] : previous) {
    if (!folders.contains(watch)) static_cast<void>(::inotify_rm_watch(inotify.get(), watch));
  }
}

void Watcher::State::handle(const inotify_event& event, std::string_view name) {
  if ((event.mask & IN_Q_OVERFLOW) != 0) {
    batch.mark_rescan();
    resync_needed = true;
    return;
  }
  const auto found = folders.find(event.wd);
  if (found == folders.end()) return;  // a watch already dropped
  const bool is_root = event.wd == root_watch;

  if ((event.mask & IN_IGNORED) != 0) {
    folders.erase(found);
    if (is_root) {
      // The folder itself is gone (removed, or its file system unmounted): nothing below it is watched now.
      root_watch = -1;
      batch.add(root);
      batch.mark_rescan();
    }
    return;
  }
  if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
    // A subfolder's own removal or move is reported by its parent, under its name. The folder's own means
    // that the paths reported from now on are no longer where they say.
    if (is_root || (event.mask & IN_UNMOUNT) != 0) {
      batch.add(root);
      batch.mark_rescan();
    }
    if (is_root && (event.mask & IN_MOVE_SELF) != 0) root_moved = true;
    return;
  }
  if (name.empty()) return;  // the watched folder's own attributes; its parent reports them under its name

  fs::path path = found->second / name;
  batch.add(path);
  if ((event.mask & IN_ISDIR) == 0) return;
  if ((event.mask & IN_MOVED_FROM) != 0) {
    // Moved out, or within the tree: its watches name the old place. A move within the tree is followed by
    // IN_MOVED_TO for the new place, which watches it again.
    forget_tree(path);
  } else if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
    // Its content may have been filled before the watch existed (always so for a folder moved in).
    static_cast<void>(watch_tree(path, true));
  }
}

std::error_code Watcher::State::read_events() {
  for (int read_count = 0; read_count < kWatcherReadsPerBatch; ++read_count) {
    const ssize_t got = ::read(inotify.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
      return watcher_errno(errno);
    }
    std::size_t offset = 0;
    while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(got)) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + offset, sizeof(inotify_event));
      const char* name_bytes = buffer.data() + offset + sizeof(inotify_event);
      // The name is padded with NUL bytes up to `len`.
      const std::string_view name(name_bytes, ::strnlen(name_bytes, event.len));
      handle(event, name);
      offset += sizeof(inotify_event) + event.len;
    }
  }
  return {};
}

void Watcher::State::deliver(const WatchReport& report) {
  const Followup followup = callback(report);
  if (followup == Followup::Retry) {
    retry_at = corvane_base::deadline_after(kRetryInterval);
  } else {
    retry_at.reset();
  }
}

void Watcher::State::run() {
  corvane_base::set_current_thread_name(kWatcherThreadName);
  // A subfolder that could not be watched at the start.
  if (!batch.empty()) deliver(batch.take());

  bool reading = true;
  for (;;) {
    std::array<pollfd, 2> polled{pollfd{wake.get(), POLLIN, 0}, pollfd{inotify.get(), POLLIN, 0}};
    int timeout_ms = -1;
    if (retry_at) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*retry_at - corvane_base::Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const int ready = ::poll(polled.data(), reading ? 2 : 1, timeout_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      // poll fails only for lack of kernel memory; without it the watcher cannot go on.
      deliver(std::unexpected(watcher_errno(errno)));
      return;
    }
    if (polled[0].revents != 0) return;  // stopped
    if (ready == 0) {
      deliver(WatchEvent{});  // the retry the callback asked for
      continue;
    }
    if (!reading || polled[1].revents == 0) continue;

    const std::error_code error = read_events();
    if (resync_needed) resync();
    if (root_moved && !batch.empty()) batch.mark_rescan();
    if (!batch.empty()) deliver(batch.take());
    if (error) {
      reading = false;
      deliver(std::unexpected(error));
    }
  }
}

Watcher::Watcher(std::unique_ptr<State> state, std::thread thread)
    : state_(std::move(state)), thread_(std::move(thread)) {}

Watcher::Watcher(Watcher&& other) noexcept = default;

Watcher& Watcher::operator=(Watcher&& other) noexcept {
  if (this != &other) {
    stop();
    state_ = std::move(other.state_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Watcher::~Watcher() {
  stop();
}

void Watcher::stop() noexcept {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // The eventfd's counter cannot overflow from one write; the thread wakes on any value.
    static_cast<void>(::write(state_->wake.get(), &one, sizeof one));
    thread_.join();
  }
  state_.reset();
}

corvane_base::Result<Watcher, WatchError> Watcher::start(const fs::path& folder, WatchCallback callback) {
  auto state = std::make_unique<State>();
  state->callback = std::move(callback);

  state->inotify = State::Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (state->inotify.get() < 0) return std::unexpected(WatchError{WatcherUnavailable{watcher_errno(errno)}});
  state->wake = State::Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (state->wake.get() < 0) return std::unexpected(WatchError{WatcherUnavailable{watcher_errno(errno)}});

  auto root = watcher_root(folder);
  if (!root) return std::unexpected(WatchError{FolderNotWatched{root.error()}});
  state->root = std::move(*root);
  // The folder's own watch first, for its error; the walk below renews it and adds the subfolders'.
  if (::inotify_add_watch(state->inotify.get(), state->root.c_str(), kWatchMask) < 0) {
    return std::unexpected(WatchError{FolderNotWatched{watcher_errno(errno)}});
  }
  state->root_watch = state->watch_tree(state->root, false);
  if (state->root_watch < 0) state->batch.mark_rescan();

  try {
    std::thread thread(&State::run, state.get());
    return Watcher(std::move(state), std::move(thread));
  } catch (const std::system_error& error) {
    return std::unexpected(WatchError{WatcherUnavailable{error.code()}});
  }
}

}  // namespace corvane_notes::watcher
