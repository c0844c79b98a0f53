#include "corvane_private_fs/removal.hpp"

#include <array>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/error.hpp"

namespace corvane_private_fs::removal {

namespace posix = platform::posix;

namespace {

using Error = PrivateFsError;

std::unexpected<Error> fail(Error error) {
  return std::unexpected(error);
}

// kStagingName views a string literal, so its data is NUL-terminated.
const char* staging() {
  return kStagingName.data();
}

int unlink_flags(Kind kind) {
  return kind == Kind::Directory ? AT_REMOVEDIR : 0;
}

// The node is the checked one, and still has the kind, owner, permission bits and (for a regular file)
// the single link it was checked with.
bool is_checked_node(const struct stat& st, const CheckedNode& checked) {
  if (posix::identity_of(st) != checked.identity) return false;
  return checked.kind == Kind::Regular ? posix::is_private_regular(st)
                                       : posix::is_private_directory(st, checked.mode);
}

// The held handle is still the checked node, with no extended access list.
bool held_is_checked(const CheckedNode& checked) {
  const auto held = posix::fstat_handle(checked.handle);
  return held && is_checked_node(*held, checked) && posix::has_no_extended_acl(checked.handle);
}

// The name leads to the checked node. Before the unlink only this stat stands between the proof and the act.
bool leads_to_checked(int directory, const char* name, const CheckedNode& checked) {
  struct stat st {};
  return ::fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_checked_node(st, checked);
}

// The held node has been removed. A regular file has no link left. A removed directory is dead: reading
// it fails with ENOENT, whatever link count its file system reports for it. The directory is read through
// a fresh open of "." so that the caller's handle keeps its position.
bool node_is_gone(const CheckedNode& checked) {
  if (checked.kind == Kind::Regular) {
    const auto st = posix::fstat_handle(checked.handle);
    return st && st->st_nlink == 0;
  }
  auto reopened = posix::open_no_follow(checked.handle, ".", O_RDONLY | O_DIRECTORY);
  if (!reopened) return reopened.error() == ENOENT;
  std::array<char, 512> buffer{};
  return ::getdents64(reopened->get(), buffer.data(), buffer.size()) < 0 && errno == ENOENT;
}

// After an unlink under the staging name: the directory is synced and the name is free again.
corvane_base::Result<void, Error> settle(int directory) {
  if (!posix::sync_directory(directory)) return fail(Error::Unverified);
  struct stat st {};
  if (::fstatat(directory, staging(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return fail(Error::Unverified);
  return {};
}

}  // namespace

corvane_base::Result<bool, PrivateFsError> clear_leftover(int directory) {
  struct stat st {};
  if (::fstatat(directory, staging(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return fail(Error::Unsafe);
  }
  const bool is_directory = S_ISDIR(st.st_mode);
  if (!is_directory && !S_ISREG(st.st_mode)) return fail(Error::Unsafe);
  auto opened =
      posix::open_no_follow(directory, staging(), O_RDONLY | O_NONBLOCK | (is_directory ? O_DIRECTORY : 0));
  if (!opened) return fail(Error::Unsafe);
  // A removal stages only what it has checked: a private regular file with one link, or a private
  // directory of either mode (emptiness is left to the unlink, which refuses a directory with entries).
  const CheckedNode leftover{is_directory ? Kind::Directory : Kind::Regular, opened->get(),
                             posix::identity_of(st), DirectoryMode::Either};
  if (!held_is_checked(leftover) || !leads_to_checked(directory, staging(), leftover))
    return fail(Error::Unsafe);
  if (::unlinkat(directory, staging(), unlink_flags(leftover.kind)) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST) return fail(Error::Unsafe);
    return fail(Error::Io);
  }
  if (!node_is_gone(leftover)) return fail(Error::Unverified);
  TRY(settle(directory));
  return true;
}

corvane_base::Result<void, PrivateFsError> remove_checked(int directory, const PrivateComponent& name,
                                                          const CheckedNode& checked) {
  TRY(clear_leftover(directory));
  if (!held_is_checked(checked)) return fail(Error::BoundaryChanged);

  if (::renameat2(directory, name.c_str(), directory, staging(), RENAME_NOREPLACE) != 0) {
    // The name was there and the staging name was free a moment ago: another process is at work.
    if (errno == ENOENT || errno == EEXIST) return fail(Error::BoundaryChanged);
    return fail(Error::Io);
  }
  auto move_back = [&] {
    return ::renameat2(directory, staging(), directory, name.c_str(), RENAME_NOREPLACE) == 0;
  };
  // What was moved is not what was checked: it is put back where it was found, never unlinked.
  if (!leads_to_checked(directory, staging(), checked))
    return fail(move_back() ? Error::BoundaryChanged : Error::Unverified);

  if (::unlinkat(directory, staging(), unlink_flags(checked.kind)) != 0) {
    // Nothing was removed. The failure stands only once the checked node is back under its name.
    const Error failure = (errno == ENOTEMPTY || errno == EEXIST) ? Error::NotEmpty : Error::Io;
    if (move_back() && leads_to_checked(directory, name.c_str(), checked)) return fail(failure);
    return fail(Error::Unverified);
  }
  // The staging name may have been exchanged between the proof and the unlink: then the checked node is
  // still linked somewhere and something else went.
  if (!node_is_gone(checked)) return fail(Error::Unverified);
  return settle(directory);
}

}  // namespace corvane_private_fs::removal
