#include "corvane_private_fs/error.hpp"

namespace corvane_private_fs {

std::string_view to_string(PrivateFsError error) {
  switch (error) {
    case PrivateFsError::NotFound:
      return "not found";
    case PrivateFsError::ReservedName:
      return "reserved name";
    case PrivateFsError::Unsafe:
      return "unsafe";
    case PrivateFsError::Busy:
      return "busy";
    case PrivateFsError::Limit:
      return "limit";
    case PrivateFsError::AlreadyExists:
      return "already exists";
    case PrivateFsError::NotEmpty:
      return "not empty";
    case PrivateFsError::InUse:
      return "in use";
    case PrivateFsError::BoundaryChanged:
      return "boundary changed";
    case PrivateFsError::Unverified:
      return "unverified";
    case PrivateFsError::Broken:
      return "broken";
    case PrivateFsError::Io:
      return "io";
  }
  return "io";
}

}  // namespace corvane_private_fs
