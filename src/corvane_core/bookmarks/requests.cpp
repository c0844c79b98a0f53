#include "corvane_core/bookmarks/requests.hpp"

namespace corvane_core::bookmarks {

std::string_view to_string(BookmarkFault fault) {
  switch (fault) {
    case BookmarkFault::Missing:
      return "missing";
    case BookmarkFault::Full:
      return "full";
    case BookmarkFault::Cycle:
      return "cycle";
    case BookmarkFault::Invalid:
      return "invalid";
    case BookmarkFault::Unavailable:
      break;
  }
  return "unavailable";
}

std::chrono::seconds answer_wait(const BookmarkRequest& request) {
  return std::holds_alternative<BookmarkRequest::Import>(request.value) ? kImportWait : kOperationWait;
}

}  // namespace corvane_core::bookmarks
