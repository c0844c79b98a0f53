#include "corvane_notes/library/library.hpp"

#include <algorithm>
#include <system_error>

namespace corvane_notes::library {

void add_id(PendingChanges& changes, std::string_view id) {
  if (std::ranges::find(changes.ids, id) == changes.ids.end()) {
    changes.ids.emplace_back(id);
  }
}

void add_link(PendingChanges& changes, std::string_view key) {
  if (!key.empty() && std::ranges::find(changes.links, key) == changes.links.end()) {
    changes.links.emplace_back(key);
  }
}

bool LibraryError::is_not_found() const {
  const auto* io = std::get_if<folder::FolderError>(&value);
  return io != nullptr && io->kind() == std::errc::no_such_file_or_directory;
}

std::string_view to_string(const LibraryError& error) {
  return error.is_index() ? "notes index failed" : "note file operation failed";
}

std::string failure_text(const LibraryError& error) {
  if (const auto* sqlite = std::get_if<corvane_sqlite::Error>(&error.value)) {
    std::string text(corvane_sqlite::to_string(*sqlite));
    if (!sqlite->message.empty() && sqlite->message != text) {
      text += ": ";
      text += sqlite->message;
    }
    return text;
  }
  return folder::to_string(std::get<folder::FolderError>(error.value));
}

}  // namespace corvane_notes::library
