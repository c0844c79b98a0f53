#pragma once
// The system-call layer of the private directory library. Every open, creation, check, sync and lock of a
// private namespace goes through these routines, and each proves what it touches: the kind of node, the
// owner (the effective user), the exact permission bits, the link count, the absence of an extended POSIX
// access-control list, the node's identity against a second open, and the name against the one the kernel
// reports for the open handle.
//
// Only a namespace root and its ancestors are reached by path, each checked with lstat first; every other
// call is relative to a directory handle. Opens go through openat2 with RESOLVE_NO_SYMLINKS and
// RESOLVE_NO_MAGICLINKS (a symbolic link anywhere in the resolved path is refused, not followed) plus
// O_NOFOLLOW, and every handle is close-on-exec. To sync is fsync on the handle, repeated while interrupted.
//
// (The module is called posix rather than unix: `unix` is a predefined macro in GNU C++ mode.)

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "corvane_base/error.hpp"
#include "corvane_base/unique_fd.hpp"
#include "corvane_private_fs/component.hpp"
#include "corvane_private_fs/error.hpp"

namespace corvane_private_fs::platform::posix {

using component::PrivateComponent;

// The identity of a file or directory: two nodes are the same only if device and inode both match.
struct NodeIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const NodeIdentity&, const NodeIdentity&) = default;
};

// An owned file descriptor, closed on destruction. Move-only.
using Fd = corvane_base::UniqueFd;

// An open node with the identity it had when it was proven.
struct OpenNode {
  Fd handle;
  NodeIdentity identity;
};

// The permission bits a private directory must carry: exactly 0700, exactly 0500 (the read-only variant), or
// either of the two.
enum class DirectoryMode : std::uint8_t { Private, ReadOnly, Either };

enum class ChildKind : std::uint8_t { Absent, Regular, Directory };

struct ChildInfo {
  ChildKind kind = ChildKind::Absent;
  NodeIdentity identity;  // for Regular and Directory
};

NodeIdentity identity_of(const struct stat& st);
corvane_base::Result<struct stat, int> fstat_handle(int fd);

// --- Trust rules ---------------------------------------------------------------------------------------

// A directory (not a symbolic link) owned by the effective user and not writable by group or others, or
// owned by root and either not writable by group or others or sticky (01000).
bool is_trusted_ancestor(const struct stat& st);
// A directory owned by the effective user with permission bits exactly 0700 (or 0500, or either).
bool is_private_directory(const struct stat& st, DirectoryMode mode);
// A regular file with exactly one link, owned by the effective user, permission bits exactly 0600 or 0400.
bool is_private_regular(const struct stat& st);

// Passes only when the handle carries no extended POSIX access list: neither system.posix_acl_access nor
// (for a directory) system.posix_acl_default holds entries beyond the three base entries (owner, owning
// group, others). A file system without access lists passes; any other failure to read them fails.
bool has_no_extended_acl(int fd);

// --- Paths ---------------------------------------------------------------------------------------------

// The normal components of an absolute path ("" and "." dropped, ".." kept).
std::vector<std::string_view> path_components(std::string_view path);
// The last normal component, or "" when the path has none ("/", a path ending in "..").
std::string_view final_name(std::string_view path);
// The parent ("/" for "/x"), or nothing for "/" and relative paths.
corvane_base::Result<std::string, PrivateFsError> parent_path(std::string_view path);
// parent + "/" + name, with no doubled separator.
std::string join_path(std::string_view parent, std::string_view name);
// Whether two paths have the same components.
bool same_components(std::string_view a, std::string_view b);

// --- Routines --------------------------------------------------------------------------------------------

// lstat every member of the chain from "/" down to the path. With include_self the path itself must be a
// private directory (exactly 0700); every other member (and the path itself otherwise) must be a trusted
// ancestor. Unsafe on a relative path (before any call), a failed lstat, or a failed rule.
corvane_base::Result<void, PrivateFsError> verify_ancestors(std::string_view path, bool include_self);

// Opens a private directory by absolute path and proves it: lstat, open (no symbolic link anywhere in the
// path), fstat, lstat again; the same permission bits, no extended access list and one identity throughout.
corvane_base::Result<OpenNode, PrivateFsError> open_directory_path(const std::string& path, bool read_only);

// Opens the named child directory relative to the parent handle and proves it against a second open.
// NotFound when absent; Unsafe when it is not a private directory of the asked mode (a symbolic link
// included); BoundaryChanged when the second open disagrees.
corvane_base::Result<OpenNode, PrivateFsError> open_child_directory_at(int parent,
                                                                       const PrivateComponent& name,
                                                                       DirectoryMode mode);

// Opens the named private regular file (read-write or read-only) and proves it against a read-only reopen.
// NotFound when absent; Unsafe when the open or a check fails; BoundaryChanged when the reopen disagrees.
// A read-write open also needs the owner write bit (0600): the effective user may be root, for whom the
// kernel ignores a mode of 0400, and an ordinary owner could not open such a file for writing at all.
corvane_base::Result<OpenNode, PrivateFsError> open_child_regular(int parent, const PrivateComponent& name,
                                                                  bool read_write);

// Opens the name read-only with the same flags and checks, and gives its identity.
corvane_base::Result<NodeIdentity, PrivateFsError> reopen_regular(int parent, const PrivateComponent& name);

// Creates the named file exclusively with mode 0600 and proves it. AlreadyExists when the name is taken;
// Io when the create failed and the name is still absent; Unverified when something is there after a
// failure, or the new file fails its checks (it then stays where it is).
corvane_base::Result<OpenNode, PrivateFsError> create_new_regular(int directory,
                                                                  const PrivateComponent& name);

// fsync of a file or directory handle, repeated while interrupted. Io on failure.
corvane_base::Result<void, PrivateFsError> sync_handle(int fd);
inline corvane_base::Result<void, PrivateFsError> sync_directory(int directory) {
  return sync_handle(directory);
}

// The name the kernel reports for the handle (the link /proc/self/fd/N) must end in exactly `name`, and the
// reported path must lead to the same node (fstatat, device and inode). BoundaryChanged when the path cannot
// be read or no longer leads to the node; Unsafe when the last component differs (a renamed or unlinked
// node).
corvane_base::Result<void, PrivateFsError> verify_exact_name(int handle, std::string_view name);

// The open file is still the private regular file with this identity, under this exact name in the parent.
// BoundaryChanged on any failure.
corvane_base::Result<void, PrivateFsError> revalidate_regular(int parent, const PrivateComponent& name,
                                                              int handle, NodeIdentity identity);

// Non-blocking exclusive flock: Busy when another open file holds it (also one of this process), Io on
// other failures or after 4 interrupted attempts.
corvane_base::Result<void, PrivateFsError> lock_exclusive(int handle);

// What the name is, without following a link: absent, a proven regular file or a proven directory (0700 or
// 0500). Unsafe for any other kind or a failed stat; BoundaryChanged when it vanished or changed between
// the stat and the open.
corvane_base::Result<ChildInfo, PrivateFsError> inspect_child(int directory, const PrivateComponent& name);

// openat2 with RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS (and RESOLVE_BENEATH for a single relative
// name), falling back to openat with O_NOFOLLOW on kernels without openat2. Gives the errno on failure.
corvane_base::Result<Fd, int> open_no_follow(int directory, const char* path, int flags, mode_t mode = 0);

}  // namespace corvane_private_fs::platform::posix
