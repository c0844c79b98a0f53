#include "corvane_core/history.hpp"

namespace corvane_core::history {

std::string_view to_string(HistoryPageError error) {
  switch (error) {
    case HistoryPageError::Invalid:
      return "invalid";
    case HistoryPageError::Unavailable:
      return "unavailable";
    case HistoryPageError::NotSent:
      return "not sent";
    case HistoryPageError::TimedOut:
      return "timed out";
    case HistoryPageError::Database:
      return "database";
  }
  return "unavailable";
}

}  // namespace corvane_core::history
