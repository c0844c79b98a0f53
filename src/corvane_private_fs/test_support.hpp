#pragma once
// Helpers for the private directory tests: temporary directories, raw file set-up, POSIX access lists
// written as extended attributes, and running a check as an unprivileged user.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace corvane_private_fs::test_support {

inline constexpr uid_t kNobody = 65534;

inline bool running_as_root() {
  return ::geteuid() == 0;
}

// A fresh 0700 directory under /tmp (a root-owned sticky directory, a trusted ancestor), removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = "/tmp/corvane-pfs-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // Widen everything first so that read-only directories of the tests can be emptied.
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void make_dir(const std::string& path, mode_t mode = 0700) {
  if (::mkdir(path.c_str(), mode) != 0 || ::chmod(path.c_str(), mode) != 0) std::abort();
}

inline void write_file(const std::string& path, const std::string& content, mode_t mode = 0600) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) std::abort();
  if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
  ::fchmod(fd, mode);
  ::close(fd);
}

inline std::string read_file(const std::string& path) {
  std::string content;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    content.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return content;
}

inline bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Writes a POSIX access list with a named entry for `uid` (so it is extended) and an empty mask, which
// keeps the group bits of the mode at 0: only the list itself differs from a private node.
// `attribute` is "system.posix_acl_access" or, for a directory, "system.posix_acl_default".
inline bool set_extended_acl(const std::string& path, const char* attribute, std::uint32_t uid = kNobody) {
  std::vector<unsigned char> blob;
  auto u16 = [&](std::uint16_t v) {
    blob.push_back(static_cast<unsigned char>(v & 0xFF));
    blob.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    u16(tag);
    u16(perm);
    u32(id);
  };
  const std::uint32_t undefined = 0xFFFFFFFF;
  u32(2);
  entry(0x01, 7, undefined);  // owner
  entry(0x02, 7, uid);        // named user
  entry(0x04, 0, undefined);  // owning group
  entry(0x10, 0, undefined);  // mask
  entry(0x20, 0, undefined);  // others
  return ::setxattr(path.c_str(), attribute, blob.data(), blob.size(), 0) == 0;
}

// Runs `check` in a forked child as uid/gid 65534 with no supplementary groups (what
// `setpriv --reuid=65534 --regid=65534 --clear-groups` does), so that the kernel's permission checks apply
// as they do to an ordinary user. When the tests already run unprivileged, the child keeps its user. Gives
// the child's exit status: `check`'s return value, or 200 when the drop failed.
template <class Check>
int run_unprivileged(Check check) {
  const pid_t child = ::fork();
  if (child < 0) return 201;
  if (child == 0) {
    if (running_as_root()) {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
          ::setresuid(kNobody, kNobody, kNobody) != 0)
        ::_exit(200);
    }
    ::_exit(check());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 202;
  return WEXITSTATUS(status);
}

}  // namespace corvane_private_fs::test_support
