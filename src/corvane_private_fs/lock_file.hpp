#pragma once
// The lock-file protocol of a namespace root, which open() runs before the namespace exists.
//
// The lock file (lease::kLockName) is a private regular file with exactly the 33 bytes of
// lease::kLockContent, held under a non-blocking exclusive flock for the life of the namespace. It is
// installed through the staging file (lease::kStagingName): created exclusively, flocked, filled, synced and
// renamed into place with RENAME_NOREPLACE. A leftover staging file that holds a prefix of the content (or
// all of it) is completed and installed when there is no lock file, and cleared beside one; a staging file
// with any other content is refused with Unsafe and stays.

#include <string>

#include "corvane_base/error.hpp"
#include "corvane_private_fs/component.hpp"
#include "corvane_private_fs/error.hpp"
#include "corvane_private_fs/lease.hpp"
#include "corvane_private_fs/platform/posix.hpp"

namespace corvane_private_fs::lock_file {

using component::PrivateComponent;
using platform::posix::NodeIdentity;
using platform::posix::OpenNode;

// What the lock protocol knows of the root while open() is still building the namespace.
struct RootScope {
  const std::string& path;
  NodeIdentity identity;
  int handle;
  const PrivateComponent& lock_name;
  const PrivateComponent& staging_name;
};

// The root's handle and a fresh open of its path (a private directory, 0500 with read_only) both still
// have the recorded identity. BoundaryChanged otherwise.
corvane_base::Result<void, PrivateFsError> verify_root_core(const std::string& path, NodeIdentity identity,
                                                            int handle, bool read_only);
corvane_base::Result<void, PrivateFsError> verify_root_core(const RootScope& root);

// Opens the named file of the root read-write and proves its exact name. NotFound when absent.
corvane_base::Result<OpenNode, PrivateFsError> open_lock_file(const RootScope& root,
                                                              const PrivateComponent& name);

// Takes the flock of an existing lock file and proves it (content, identity, the root), clearing a leftover
// staging file on the way. Busy when another open holds it; Unsafe for foreign content. The handle closes
// on any failure.
corvane_base::Result<OpenNode, PrivateFsError> adopt_lock(const RootScope& root, OpenNode lock);

// Opens with creation: adopts the lock file, or installs one through the staging file. Two openers that
// create the same namespace at once are serialised by the exclusive creation of the staging file, its
// flock and the exclusive rename; the loser adopts the winner's lock file, or fails Busy or Unverified.
corvane_base::Result<OpenNode, PrivateFsError> acquire_lock(const RootScope& root);

}  // namespace corvane_private_fs::lock_file
