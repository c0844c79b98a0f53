#pragma once
// PrivateFsError: the one error of the private directory library. Every routine, from the system-call layer
// up to the directory operations, reports one of these cases; the library has no message texts of its own,
// so callers put each case into their own words. The numbering is stable: callers that hand the case on as a
// number (a closed namespace answers 8, a lost boundary 9) rely on it.

#include <cstdint>
#include <string_view>

namespace corvane_private_fs {

enum class PrivateFsError : std::uint8_t {
  NotFound = 1,         // the root, the lock file or the named entry does not exist where it must
  ReservedName = 2,     // the lock or staging name, in any ASCII letter case, used in the root
  Unsafe = 3,           // wrong kind, owner, mode, link count or access list; a name that does not match
  Busy = 4,             // another open holds the lock file or the staging file
  Limit = 5,            // a listing or data size beyond its limit, or a file that changed size while read
  AlreadyExists = 6,    // a create-new operation met an existing name
  NotEmpty = 7,         // removal of a directory that still has entries
  InUse = 8,            // a mutation while a verified-path callback runs, or the callback count is full
  BoundaryChanged = 9,  // an identity, path, name or mode proof failed; the namespace is marked broken
  Unverified = 10,      // a mutation happened but could not be proven; the namespace is marked broken
  Broken = 11,          // the namespace was marked broken earlier, or a lease holder failed
  Io = 12,              // a system call failed with no sign of interference
};

std::string_view to_string(PrivateFsError error);

}  // namespace corvane_private_fs
