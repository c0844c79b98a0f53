#pragma once
// Removal that proves it removed what it checked.
//
// Linux has no call that unlinks "this node, if it is still the one under this name": unlinkat takes a
// name, and between the checks on the entry and the unlink another process of the same user can exchange
// that name with another entry (renameat2 RENAME_EXCHANGE, say with a hard link to a file elsewhere). So a
// removal first parks the entry under a staging name in the same directory (renameat2 RENAME_NOREPLACE),
// proves that the node now under the staging name is the node it checked and still holds open, and only
// then unlinks the staging name. An exchange of the checked name after the move cannot reach the entry any
// more: the checked name is gone. A foreign node found under the staging name is moved back and never
// unlinked.
//
// After the unlink the held handle must show that its node is gone (a regular file has no link left; a
// directory is dead, so reading it gives ENOENT). That catches a process that exchanges the staging name
// itself between the proof and the unlink: the removal then reports Unverified rather than success. A
// process that instead replaces the staging name (renaming its own entry over it) deletes the checked node
// itself; after the fact that cannot be told from the removal's own unlink, and no system call closes it.
//
// The staging name is not a valid entry name (it holds "#"), so no operation of the library can name it and
// every listing that meets it refuses with Unsafe. It lives in the entry's own directory because moving a
// read-only (0500) directory to another parent needs write permission on the directory itself.
//
// A removal that dies between the move and the unlink leaves the entry under the staging name. The next
// removal of an entry in that directory, the removal of that directory itself and, for the root, the next
// open clear it when it is what a removal leaves, a private regular file with one link or an empty private
// directory, and prove that they removed that very node. Anything else there is refused with Unsafe and
// stays, as a foreign lock-staging file does (inside a directory being removed it simply counts as an entry).
// Until then a listing of the directory refuses with Unsafe, as it does for any entry whose name is not
// valid.

#include <cstdint>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_private_fs/component.hpp"
#include "corvane_private_fs/error.hpp"
#include "corvane_private_fs/platform/posix.hpp"

namespace corvane_private_fs::removal {

using component::PrivateComponent;
using platform::posix::DirectoryMode;
using platform::posix::NodeIdentity;

inline constexpr std::string_view kStagingName = ".corvane-private-fs-removal#v1";

enum class Kind : std::uint8_t { Regular, Directory };

// What the caller checked and still holds open.
struct CheckedNode {
  Kind kind = Kind::Regular;
  int handle = -1;  // stays open until remove_checked returns: it is how the removal is proven
  NodeIdentity identity;
  DirectoryMode mode = DirectoryMode::Private;  // for a directory: the permission bits it was checked with
};

// Clears a leftover under the staging name in `directory`. Gives true when one was removed, false when
// there was none. Unsafe (the entry stays) for anything a removal would not have left there; Io when the
// unlink fails; Unverified when it was unlinked but the node it held did not go.
corvane_base::Result<bool, PrivateFsError> clear_leftover(int directory);

// Removes the entry `name` of `directory`, which must be `checked`. Clears a leftover first. The failures
// tell the caller what state the entry is in:
// - Io or NotEmpty (a directory that gained entries): nothing was removed, and the entry is back under its
//   name (or never left it); the caller re-proves before it reports the failure;
// - Unsafe: a foreign leftover blocks the staging name; nothing was changed;
// - BoundaryChanged: the name no longer led to the checked node; whatever was moved is back, nothing was
//   removed;
// - Unverified: something was changed that could not be proven or undone.
corvane_base::Result<void, PrivateFsError> remove_checked(int directory, const PrivateComponent& name,
                                                          const CheckedNode& checked);

}  // namespace corvane_private_fs::removal
