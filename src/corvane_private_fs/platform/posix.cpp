#include "corvane_private_fs/platform/posix.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "corvane_base/error.hpp"

namespace corvane_private_fs::platform::posix {

namespace {

using Error = PrivateFsError;

std::unexpected<Error> fail(Error error) {
  return std::unexpected(error);
}

constexpr mode_t kPermissionBits = 07777;

// The POSIX access-list extended attribute: a little-endian header (version 2) and 8-byte entries
// (tag, permissions, id). The three base entries mirror the owner, group and other mode bits; any named user
// or group entry, or a mask, makes the list extended.
constexpr std::uint32_t kAclXattrVersion = 2;
constexpr std::uint16_t kAclUserObj = 0x01;
constexpr std::uint16_t kAclGroupObj = 0x04;
constexpr std::uint16_t kAclOther = 0x20;

enum class AclRead : std::uint8_t { Absent, BaseOnly, Extended, Failed };

AclRead read_acl_xattr(int fd, const char* attribute) {
  std::array<unsigned char, 4096> buffer{};
  const ssize_t size = ::fgetxattr(fd, attribute, buffer.data(), buffer.size());
  if (size < 0) {
    if (errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP) return AclRead::Absent;
    return AclRead::Failed;  // ERANGE (a list larger than any base list), EBADF, EIO ...
  }
  const auto bytes = static_cast<std::size_t>(size);
  if (bytes < 4 || (bytes - 4) % 8 != 0) return AclRead::Failed;
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(buffer[at] | (static_cast<unsigned>(buffer[at + 1]) << 8));
  };
  const std::uint32_t version = u16(0) | (static_cast<std::uint32_t>(u16(2)) << 16);
  if (version != kAclXattrVersion) return AclRead::Failed;
  const std::size_t entries = (bytes - 4) / 8;
  if (entries == 0) return AclRead::Absent;
  if (entries > 3) return AclRead::Extended;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint16_t tag = u16(4 + i * 8);
    if (tag != kAclUserObj && tag != kAclGroupObj && tag != kAclOther) return AclRead::Extended;
  }
  return AclRead::BaseOnly;
}

std::atomic<bool> openat2_missing{false};

}  // namespace

NodeIdentity identity_of(const struct stat& st) {
  return NodeIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

corvane_base::Result<struct stat, int> fstat_handle(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  return st;
}

bool is_trusted_ancestor(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return false;
  const bool writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == ::geteuid() && !writable_by_others) return true;
  return st.st_uid == 0 && (!writable_by_others || (st.st_mode & S_ISVTX) != 0);
}

bool is_private_directory(const struct stat& st, DirectoryMode mode) {
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  const mode_t bits = st.st_mode & kPermissionBits;
  switch (mode) {
    case DirectoryMode::Private:
      return bits == 0700;
    case DirectoryMode::ReadOnly:
      return bits == 0500;
    case DirectoryMode::Either:
      return bits == 0700 || bits == 0500;
  }
  return false;
}

bool is_private_regular(const struct stat& st) {
  const mode_t bits = st.st_mode & kPermissionBits;
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid() &&
         (bits == 0600 || bits == 0400);
}

bool has_no_extended_acl(int fd) {
  const AclRead access = read_acl_xattr(fd, "system.posix_acl_access");
  if (access == AclRead::Extended || access == AclRead::Failed) return false;
  const AclRead inherited = read_acl_xattr(fd, "system.posix_acl_default");
  return inherited != AclRead::Extended && inherited != AclRead::Failed;
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(pos, end - pos);
    if (!part.empty() && part != ".") parts.push_back(part);
    pos = end + 1;
  }
  return parts;
}

std::string_view final_name(std::string_view path) {
  const auto parts = path_components(path);
  if (parts.empty() || parts.back() == "..") return {};
  return parts.back();
}

corvane_base::Result<std::string, PrivateFsError> parent_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return fail(Error::Unsafe);
  const auto parts = path_components(path);
  if (parts.empty()) return fail(Error::Unsafe);
  std::string parent = "/";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent = join_path(parent, parts[i]);
  return parent;
}

std::string join_path(std::string_view parent, std::string_view name) {
  std::string joined(parent);
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

bool same_components(std::string_view a, std::string_view b) {
  return path_components(a) == path_components(b);
}

corvane_base::Result<Fd, int> open_no_follow(int directory, const char* path, int flags, mode_t mode) {
  flags |= O_NOFOLLOW | O_CLOEXEC;
  if (!openat2_missing.load(std::memory_order_relaxed)) {
    open_how how{};
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags));
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    if (path[0] != '/') how.resolve |= RESOLVE_BENEATH;
    // glibc 2.36 has no openat2 wrapper.
    const long fd = ::syscall(SYS_openat2, directory, path, &how, sizeof how);
    if (fd >= 0) return Fd(static_cast<int>(fd));
    if (errno != ENOSYS) return std::unexpected(errno);
    openat2_missing.store(true, std::memory_order_relaxed);
  }
  const int fd = ::openat(directory, path, flags, mode);
  if (fd < 0) return std::unexpected(errno);
  return Fd(fd);
}

corvane_base::Result<void, PrivateFsError> verify_ancestors(std::string_view path, bool include_self) {
  if (path.empty() || path.front() != '/') return fail(Error::Unsafe);
  const auto parts = path_components(path);
  std::string current = "/";
  for (std::size_t i = 0; i <= parts.size(); ++i) {
    if (i > 0) current = join_path(current, parts[i - 1]);
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) return fail(Error::Unsafe);
    const bool is_self = i == parts.size();
    const bool ok =
        is_self && include_self ? is_private_directory(st, DirectoryMode::Private) : is_trusted_ancestor(st);
    if (!ok) return fail(Error::Unsafe);
  }
  return {};
}

corvane_base::Result<OpenNode, PrivateFsError> open_directory_path(const std::string& path, bool read_only) {
  const DirectoryMode mode = read_only ? DirectoryMode::ReadOnly : DirectoryMode::Private;
  struct stat first {};
  if (::lstat(path.c_str(), &first) != 0) return fail(errno == ENOENT ? Error::Unsafe : Error::Io);
  if (!is_private_directory(first, mode)) return fail(Error::Unsafe);
  auto opened = open_no_follow(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY);
  if (!opened) return fail(Error::BoundaryChanged);
  const auto handle_stat = fstat_handle(opened->get());
  struct stat second {};
  if (!handle_stat || ::lstat(path.c_str(), &second) != 0) return fail(Error::BoundaryChanged);
  const mode_t bits = first.st_mode & kPermissionBits;
  if (!is_private_directory(*handle_stat, mode) || !is_private_directory(second, mode) ||
      (handle_stat->st_mode & kPermissionBits) != bits || (second.st_mode & kPermissionBits) != bits ||
      !has_no_extended_acl(opened->get()))
    return fail(Error::Unsafe);
  const NodeIdentity identity = identity_of(first);
  if (identity_of(*handle_stat) != identity || identity_of(second) != identity)
    return fail(Error::BoundaryChanged);
  return OpenNode{std::move(*opened), identity};
}

corvane_base::Result<OpenNode, PrivateFsError> open_child_directory_at(int parent,
                                                                       const PrivateComponent& name,
                                                                       DirectoryMode mode) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK;
  auto opened = open_no_follow(parent, name.c_str(), kFlags);
  if (!opened) return fail(opened.error() == ENOENT ? Error::NotFound : Error::Unsafe);
  const auto st = fstat_handle(opened->get());
  if (!st || !is_private_directory(*st, mode) || !has_no_extended_acl(opened->get()))
    return fail(Error::Unsafe);
  const NodeIdentity identity = identity_of(*st);
  auto again = open_no_follow(parent, name.c_str(), kFlags);
  if (!again) return fail(Error::BoundaryChanged);
  const auto again_stat = fstat_handle(again->get());
  if (!again_stat || identity_of(*again_stat) != identity || !has_no_extended_acl(again->get()))
    return fail(Error::BoundaryChanged);
  return OpenNode{std::move(*opened), identity};
}

corvane_base::Result<NodeIdentity, PrivateFsError> reopen_regular(int parent, const PrivateComponent& name) {
  auto opened = open_no_follow(parent, name.c_str(), O_RDONLY | O_NONBLOCK);
  if (!opened) return fail(opened.error() == ENOENT ? Error::NotFound : Error::Unsafe);
  const auto st = fstat_handle(opened->get());
  if (!st) return fail(Error::BoundaryChanged);
  if (!is_private_regular(*st) || !has_no_extended_acl(opened->get())) return fail(Error::Unsafe);
  return identity_of(*st);
}

corvane_base::Result<OpenNode, PrivateFsError> open_child_regular(int parent, const PrivateComponent& name,
                                                                  bool read_write) {
  auto opened = open_no_follow(parent, name.c_str(), (read_write ? O_RDWR : O_RDONLY) | O_NONBLOCK);
  if (!opened) return fail(opened.error() == ENOENT ? Error::NotFound : Error::Unsafe);
  const auto st = fstat_handle(opened->get());
  if (!st) return fail(Error::BoundaryChanged);
  if (!is_private_regular(*st) || !has_no_extended_acl(opened->get())) return fail(Error::Unsafe);
  if (read_write && (st->st_mode & S_IWUSR) == 0) return fail(Error::Unsafe);
  const NodeIdentity identity = identity_of(*st);
  const auto reopened = reopen_regular(parent, name);
  if (!reopened || *reopened != identity) return fail(Error::BoundaryChanged);
  return OpenNode{std::move(*opened), identity};
}

corvane_base::Result<OpenNode, PrivateFsError> create_new_regular(int directory,
                                                                  const PrivateComponent& name) {
  auto created =
      open_no_follow(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, S_IRUSR | S_IWUSR);
  if (!created) {
    if (created.error() == EEXIST) return fail(Error::AlreadyExists);
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      return fail(Error::Io);
    return fail(Error::Unverified);
  }
  const auto st = fstat_handle(created->get());
  if (!st || !S_ISREG(st->st_mode) || st->st_nlink != 1 || (st->st_mode & kPermissionBits) != 0600 ||
      st->st_uid != ::geteuid() || !has_no_extended_acl(created->get()))
    return fail(Error::Unverified);
  const NodeIdentity identity = identity_of(*st);
  const auto reopened = reopen_regular(directory, name);
  if (!reopened || *reopened != identity) return fail(Error::Unverified);
  return OpenNode{std::move(*created), identity};
}

corvane_base::Result<void, PrivateFsError> sync_handle(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(Error::Io);
  }
  return {};
}

corvane_base::Result<void, PrivateFsError> verify_exact_name(int handle, std::string_view name) {
  std::array<char, 32> link{};
  std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", handle);
  std::array<char, 4096> target{};
  const ssize_t size = ::readlink(link.data(), target.data(), target.size());
  if (size <= 0 || static_cast<std::size_t>(size) >= target.size() || target[0] != '/')
    return fail(Error::BoundaryChanged);
  const std::string path(target.data(), static_cast<std::size_t>(size));
  const std::string_view last = std::string_view(path).substr(path.rfind('/') + 1);
  if (last != name) return fail(Error::Unsafe);
  const auto handle_stat = fstat_handle(handle);
  struct stat at_path {};
  if (!handle_stat || ::fstatat(AT_FDCWD, path.c_str(), &at_path, AT_SYMLINK_NOFOLLOW) != 0 ||
      identity_of(at_path) != identity_of(*handle_stat))
    return fail(Error::BoundaryChanged);
  return {};
}

corvane_base::Result<void, PrivateFsError> revalidate_regular(int parent, const PrivateComponent& name,
                                                              int handle, NodeIdentity identity) {
  const auto st = fstat_handle(handle);
  if (!st || !is_private_regular(*st) || identity_of(*st) != identity) return fail(Error::BoundaryChanged);
  const auto reopened = reopen_regular(parent, name);
  if (!reopened || *reopened != identity) return fail(Error::BoundaryChanged);
  if (!has_no_extended_acl(handle)) return fail(Error::BoundaryChanged);
  if (!verify_exact_name(handle, name.as_str())) return fail(Error::BoundaryChanged);
  return {};
}

corvane_base::Result<void, PrivateFsError> lock_exclusive(int handle) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (::flock(handle, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno == EWOULDBLOCK) return fail(Error::Busy);
    if (errno != EINTR) return fail(Error::Io);
  }
  return fail(Error::Io);
}

corvane_base::Result<ChildInfo, PrivateFsError> inspect_child(int directory, const PrivateComponent& name) {
  struct stat st {};
  if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return ChildInfo{ChildKind::Absent, {}};
    return fail(Error::Unsafe);
  }
  const NodeIdentity identity = identity_of(st);
  if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
    const bool is_directory = S_ISDIR(st.st_mode);
    auto opened = is_directory ? open_child_directory_at(directory, name, DirectoryMode::Either)
                               : open_child_regular(directory, name, false);
    if (!opened) return fail(opened.error() == Error::NotFound ? Error::BoundaryChanged : opened.error());
    if (opened->identity != identity) return fail(Error::BoundaryChanged);
    TRY(verify_exact_name(opened->handle.get(), name.as_str()));
    return ChildInfo{is_directory ? ChildKind::Directory : ChildKind::Regular, identity};
  }
  return fail(Error::Unsafe);
}

}  // namespace corvane_private_fs::platform::posix
