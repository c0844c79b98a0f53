#include "corvane_notes/library/calls.hpp"

#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_core/ids.hpp"
#include "corvane_notes/folder.hpp"
#include "corvane_notes/markdown.hpp"
#include "corvane_notes/names.hpp"

namespace corvane_notes::library {
namespace {

namespace notes = corvane_core::notes;
using index::NoteRow;
using notes::NoteCall;
using notes::NoteError;
using notes::NoteResponse;
using notes::NoteSummary;

NoteResponse calls_error(NoteError error) {
  return NoteResponse{NoteResponse::Error{error}};
}

NoteResponse calls_applied(std::string request_id, const NoteRow& row) {
  return NoteResponse{NoteResponse::Applied{std::move(request_id), index::summary_of_row(row)}};
}

// The directory part of a folder-relative path followed by "/", or empty for a path at the root.
std::string calls_prefix_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// The place and file facts of a moved or written file, as the row keeps them.
void calls_take_stat(NoteRow& row, const folder::NoteStat& stat) {
  row.size = stat.size;
  row.modified = stat.modified;
  row.identity = index::stored_identity(stat);
}

// Whether the row still describes the file as read: size, modified time, identity (when both sides have
// one) and the revision of the bytes.
bool calls_row_matches(const NoteRow& row, const folder::NoteFile& file) {
  return index::row_matches_stat(row, file.stat) && markdown::revision_of(file.bytes) == row.revision;
}

bool calls_too_large(const folder::NoteFile& file) {
  return file.stat.size > static_cast<std::int64_t>(kMaxNoteBytes) || file.bytes.size() > kMaxNoteBytes;
}

// A signed 64-bit decimal integer: one or more digits, optionally behind one "+" or "-".
std::optional<std::int64_t> calls_read_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  // Read the magnitude as unsigned so that the most negative value, one beyond the largest, still reads.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative) {
    if (magnitude > kLargest) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kLargest + 1) return std::nullopt;
  return magnitude == kLargest + 1 ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(magnitude);
}

// The offset of a search cursor: "s:" and 0 to 100,000.
std::optional<std::int64_t> calls_search_offset(std::string_view cursor) {
  if (!cursor.starts_with(kSearchCursorPrefix)) return std::nullopt;
  const auto offset = calls_read_integer(cursor.substr(kSearchCursorPrefix.size()));
  if (!offset || *offset < 0 || *offset > kMaxSearchOffset) return std::nullopt;
  return offset;
}

// The place after which a listing page starts: pinned flag, modified time and id, split at the first two ":".
std::optional<index::ListingAfter> calls_listing_after(std::string_view cursor) {
  const auto first = cursor.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = cursor.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto pinned = calls_read_integer(cursor.substr(0, first));
  const auto modified = calls_read_integer(cursor.substr(first + 1, second - first - 1));
  const std::string_view id = cursor.substr(second + 1);
  if (!pinned || (*pinned != 0 && *pinned != 1) || !modified || !notes::valid_note_id(id))
    return std::nullopt;
  return index::ListingAfter{*pinned, *modified, std::string(id)};
}

std::vector<NoteSummary> calls_summaries(const std::vector<NoteRow>& rows) {
  std::vector<NoteSummary> items;
  items.reserve(rows.size());
  for (const NoteRow& row : rows) items.push_back(index::summary_of_row(row));
  return items;
}

// --- The calls -----------------------------------------------------------------------------------------

LibraryResult<NoteResponse> calls_list(Library& library, const notes::NoteQuery& query) {
  const std::int64_t limit = query.limit;
  const std::string expression = search_expression(query.search);
  NoteResponse::Page page;
  if (!expression.empty()) {
    std::int64_t offset = 0;
    if (query.after) {
      const auto read = calls_search_offset(*query.after);
      if (!read) return calls_error(NoteError::Invalid);
      offset = *read;
    }
    std::vector<NoteRow> rows = TRY(library.index.search_page(expression, query.trashed, limit + 1, offset));
    if (static_cast<std::int64_t>(rows.size()) > limit) {
      rows.resize(static_cast<std::size_t>(limit));
      page.next = std::string(kSearchCursorPrefix) + std::to_string(offset + limit);
    }
    page.items = calls_summaries(rows);
    return NoteResponse{std::move(page)};
  }

  index::ListingAfter after;
  if (query.after) {
    auto read = calls_listing_after(*query.after);
    if (!read) return calls_error(NoteError::Invalid);
    after = std::move(*read);
  }
  std::vector<NoteRow> rows = TRY(library.index.listing_page(query.trashed, after, limit + 1));
  if (static_cast<std::int64_t>(rows.size()) > limit) {
    rows.resize(static_cast<std::size_t>(limit));
    page.next = index::listing_cursor(&rows.back());
  }
  page.items = calls_summaries(rows);
  return NoteResponse{std::move(page)};
}

LibraryResult<NoteResponse> calls_get(Library& library, const NoteCall::Get& call, std::int64_t now) {
  std::optional<NoteRow> found = TRY(library.index.note_by_id(call.id));
  if (!found) return calls_error(NoteError::NotFound);
  NoteRow row = std::move(*found);
  const folder::NoteFile file = TRY(library.folder.read(row.path));
  // A file changed behind the index's back is read again; the watcher's news reports it to the desktop.
  if (!calls_row_matches(row, file))
    row = TRY(library.index.upsert_note(row, row.path, file, row.trashed_at.has_value(), now));
  if (calls_too_large(file)) return calls_error(NoteError::TooLarge);
  return NoteResponse{NoteResponse::Record{
      notes::NoteRecord{index::summary_of_row(row), markdown::decode_text(file.bytes).text}}};
}

LibraryResult<NoteResponse> calls_create(Library& library, const NoteCall::Create& call, std::int64_t now,
                                         PendingChanges& changes) {
  const std::optional<std::string> receipt = TRY(library.index.receipt(call.request_id));
  if (receipt) {
    // The same request again (its first answer was lost): the note it made, when that note still exists.
    const std::optional<NoteRow> made = TRY(library.index.note_by_id(*receipt));
    if (made) return calls_applied(call.request_id, *made);
  }
  if (TRY(library.index.note_count()) > kMaxLibraryNotes - 1) return calls_error(NoteError::Capacity);

  const markdown::MarkdownFacts facts = markdown::read_markdown(call.markdown);
  const std::string base = names::stem_for_title(facts.title ? *facts.title : std::string(kDefaultTitle));
  const std::optional<std::string> path = free_note_path(library, "", base, std::nullopt);
  if (!path) return calls_error(NoteError::Capacity);

  folder::NoteFile file;
  file.bytes = encode_text(call.markdown, false, false);
  file.stat = TRY(library.folder.create(*path, file.bytes));
  const std::string id = corvane_core::ids::ResourceId::generate().to_string();
  const markdown::NoteReading reading = markdown::row_from_file(id, *path, file);
  const NoteRow row = TRY(library.index.upsert_note(reading.row, *path, file, false, now));
  TRY(library.index.record_receipt(call.request_id, id));
  add_id(changes, id);
  changes.reset = true;
  return calls_applied(call.request_id, row);
}

LibraryResult<NoteResponse> calls_write(Library& library, const NoteCall::Write& call, std::int64_t now,
                                        PendingChanges& changes) {
  std::optional<NoteRow> found = TRY(library.index.note_by_id(call.id));
  if (!found) return calls_error(NoteError::NotFound);
  const NoteRow before = std::move(*found);
  if (before.trashed_at || !before.editable) return calls_error(NoteError::ReadOnly);

  folder::NoteFile written;
  written.bytes = encode_text(call.markdown, before.crlf, before.bom);
  if (written.bytes.size() > kMaxNoteBytes) return calls_error(NoteError::TooLarge);
  const std::string new_revision = markdown::revision_of(written.bytes);

  const folder::NoteFile current = TRY(library.folder.read(before.path));
  const std::string current_revision = markdown::revision_of(current.bytes);
  if (current_revision == new_revision) {
    // The file already holds this content: a replay of a write whose answer was lost, whatever its base.
    NoteRow row = TRY(library.index.upsert_note(before, before.path, current, false, now));
    if (call.settle) row = TRY(settle_name(library, before, std::move(row), changes));
    return calls_applied(call.request_id, row);
  }
  if (call.base_revision != current_revision) {
    const NoteRow row = TRY(library.index.upsert_note(before, before.path, current, false, now));
    add_id(changes, row.id);
    return NoteResponse{NoteResponse::Conflict{
        notes::NoteRecord{index::summary_of_row(row), markdown::decode_text(current.bytes).text}}};
  }

  written.stat = TRY(library.folder.replace(before.path, written.bytes));
  NoteRow row = TRY(library.index.upsert_note(before, before.path, written, false, now));
  add_id(changes, row.id);
  const bool retitled = before.title != row.title;
  if (retitled) {
    add_link(changes, markdown::link_key(before.title));
    add_link(changes, markdown::link_key(row.title));
  }
  if (call.settle) {
    row = TRY(settle_name(library, before, std::move(row), changes));
  } else if (retitled && names::stem_matches_title(names::note_stem(row.path), before.title)) {
    // The file still carries the old title's name while the person is retitling: remember that title, so
    // the settling write knows the file was named after the note, however many titles came in between.
    const std::string key = std::string(index::kNamedAfterPrefix) + row.id;
    if (!TRY(library.index.setting(key))) TRY(library.index.set_setting(key, before.title));
  }
  return calls_applied(call.request_id, row);
}

LibraryResult<NoteResponse> calls_set_pinned(Library& library, const NoteCall::SetPinned& call,
                                             PendingChanges& changes) {
  std::optional<NoteRow> found = TRY(library.index.note_by_id(call.id));
  if (!found) return calls_error(NoteError::NotFound);
  NoteRow row = std::move(*found);
  row.pinned = call.pinned;
  TRY(library.index.update_note(row));
  add_id(changes, row.id);
  changes.reset = true;
  return calls_applied("", row);
}

LibraryResult<NoteResponse> calls_trash(Library& library, const NoteCall::Trash& call, std::int64_t now,
                                        PendingChanges& changes) {
  std::optional<NoteRow> found = TRY(library.index.note_by_id(call.id));
  if (!found) return calls_error(NoteError::NotFound);
  NoteRow row = std::move(*found);
  if (row.trashed_at) return calls_applied("", row);

  // Notes from subfolders all land directly in the trash folder; the origin remembers where they were.
  const std::string prefix = std::string(names::kTrashFolder) + "/";
  const std::optional<std::string> target =
      free_note_path(library, prefix, names::note_stem(row.path), std::nullopt);
  if (!target) return calls_error(NoteError::Capacity);
  const folder::NoteStat stat = TRY(library.folder.rename(row.path, *target));
  row.origin = row.path;
  row.path = *target;
  row.trashed_at = now;
  calls_take_stat(row, stat);
  TRY(library.index.update_note(row));
  add_id(changes, row.id);
  changes.reset = true;
  return calls_applied("", row);
}

// Where a trashed note goes back to: its origin when that is a live note path, else its trash path without
// the trash folder.
std::string calls_restore_target(const NoteRow& row) {
  if (row.origin && names::is_note_path(*row.origin) && !row.origin->starts_with(names::kTrashFolder))
    return *row.origin;
  std::string_view path = row.path;
  const std::string trash = std::string(names::kTrashFolder) + "/";
  while (path.starts_with(trash)) path.remove_prefix(trash.size());
  return std::string(path);
}

LibraryResult<NoteResponse> calls_restore(Library& library, const NoteCall::Restore& call,
                                          PendingChanges& changes) {
  std::optional<NoteRow> found = TRY(library.index.note_by_id(call.id));
  if (!found) return calls_error(NoteError::NotFound);
  NoteRow row = std::move(*found);
  if (!row.trashed_at) return calls_applied("", row);

  const std::string wanted = calls_restore_target(row);
  const std::optional<std::string> target =
      free_note_path(library, calls_prefix_of(wanted), names::note_stem(wanted), std::nullopt);
  if (!target) return calls_error(NoteError::Capacity);
  const folder::NoteStat stat = TRY(library.folder.rename(row.path, *target));
  row.path = *target;
  row.origin.reset();
  row.trashed_at.reset();
  calls_take_stat(row, stat);
  TRY(library.index.update_note(row));
  add_id(changes, row.id);
  changes.reset = true;
  return calls_applied("", row);
}

LibraryResult<NoteResponse> calls_delete(Library& library, const NoteCall::Delete& call,
                                         PendingChanges& changes) {
  const std::optional<NoteRow> row = TRY(library.index.note_by_id(call.id));
  if (!row) return calls_error(NoteError::NotFound);
  if (!row->trashed_at) return calls_error(NoteError::Invalid);
  if (auto removed = library.folder.remove(row->path);
      !removed && removed.error().kind() != std::errc::no_such_file_or_directory)
    return std::unexpected(LibraryError::io(removed.error()));
  TRY(library.index.remove_note(row->id));
  add_id(changes, row->id);
  changes.reset = true;
  return NoteResponse{NoteResponse::Done{}};
}

LibraryResult<NoteResponse> calls_resolve(Library& library, const NoteCall::Resolve& call) {
  NoteResponse::Targets answer;
  answer.items.reserve(call.targets.size());
  for (const std::string& target : call.targets) {
    const std::optional<NoteRow> row = TRY(library.index.resolve_key(markdown::link_key(target)));
    notes::NoteTarget item{target, std::nullopt};
    if (row) item.note = index::summary_of_row(*row);
    answer.items.push_back(std::move(item));
  }
  return NoteResponse{std::move(answer)};
}

LibraryResult<NoteResponse> calls_backlinks(Library& library, const NoteCall::Backlinks& call) {
  const auto keys = TRY(library.index.note_keys(call.id));
  if (!keys) return NoteResponse{NoteResponse::Page{}};
  // A key counts only while it leads to this very note: a link to a name that another note wins is not a
  // link to this one.
  auto counts = [&](const std::string& key) -> LibraryResult<bool> {
    const std::optional<NoteRow> row = TRY(library.index.resolve_key(key));
    return row && row->id == call.id;
  };
  const auto& [stem_key, title_key] = *keys;
  const bool stem_counts = TRY(counts(stem_key));
  bool title_counts = stem_counts;
  if (title_key != stem_key) title_counts = TRY(counts(title_key));
  if (!stem_counts && !title_counts) return NoteResponse{NoteResponse::Page{}};
  const std::vector<NoteRow> rows = TRY(library.index.backlinks_page(
      call.id, stem_counts ? std::optional<std::string_view>(stem_key) : std::nullopt,
      title_counts && title_key != stem_key ? std::optional<std::string_view>(title_key) : std::nullopt));
  return NoteResponse{NoteResponse::Page{calls_summaries(rows), std::nullopt}};
}

}  // namespace

LibraryResult<NoteResponse> handle_call(Library& library, const NoteCall& call, std::int64_t now,
                                        PendingChanges& changes) {
  return std::visit(
      [&](const auto& variant) -> LibraryResult<NoteResponse> {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, NoteCall::List>) {
          return calls_list(library, variant.query);
        } else if constexpr (std::is_same_v<V, NoteCall::Get>) {
          return calls_get(library, variant, now);
        } else if constexpr (std::is_same_v<V, NoteCall::Create>) {
          return calls_create(library, variant, now, changes);
        } else if constexpr (std::is_same_v<V, NoteCall::Write>) {
          return calls_write(library, variant, now, changes);
        } else if constexpr (std::is_same_v<V, NoteCall::SetPinned>) {
          return calls_set_pinned(library, variant, changes);
        } else if constexpr (std::is_same_v<V, NoteCall::Trash>) {
          return calls_trash(library, variant, now, changes);
        } else if constexpr (std::is_same_v<V, NoteCall::Restore>) {
          return calls_restore(library, variant, changes);
        } else if constexpr (std::is_same_v<V, NoteCall::Delete>) {
          return calls_delete(library, variant, changes);
        } else if constexpr (std::is_same_v<V, NoteCall::Resolve>) {
          return calls_resolve(library, variant);
        } else if constexpr (std::is_same_v<V, NoteCall::Backlinks>) {
          return calls_backlinks(library, variant);
        } else {
          static_assert(std::is_same_v<V, NoteCall::Reveal>);
          // Revealing shows the desktop's file manager: the thread answers it, never this function.
          return calls_error(NoteError::Invalid);
        }
      },
      call.value);
}

std::optional<std::string> free_note_path(Library& library, std::string_view prefix, std::string_view base,
                                          std::optional<std::string_view> current) {
  for (int n = 1; n <= kNameAttempts; ++n) {
    std::string candidate(prefix);
    candidate += base;
    if (n > 1) candidate += " " + std::to_string(n);
    candidate += names::kNoteExtension;
    if (!names::is_note_path(candidate)) continue;
    if (library.index.path_taken(library.folder, candidate, current)) continue;
    return candidate;
  }
  return std::nullopt;
}

LibraryResult<NoteRow> settle_name(Library& library, const NoteRow& before, NoteRow row,
                                   PendingChanges& changes) {
  const std::string key = std::string(index::kNamedAfterPrefix) + row.id;
  const std::optional<std::string> named_after = TRY(library.index.setting(key));
  if (named_after) TRY(library.index.clear_setting(key));
  if (!row.headed) return row;

  const std::string& old_name = named_after ? *named_after : before.title;
  const std::string_view stem = names::note_stem(row.path);
  if (!names::stem_matches_title(stem, old_name) || names::stem_matches_title(stem, row.title)) return row;

  const std::optional<std::string> target =
      free_note_path(library, calls_prefix_of(row.path), names::stem_for_title(row.title), row.path);
  if (!target || *target == row.path) return row;
  // The folder's rename never replaces a file, also not one made meanwhile; when it fails the note simply
  // keeps its name and the next settling write tries again.
  const auto stat = library.folder.rename(row.path, *target);
  if (!stat) return row;

  const std::string old_stem_key = markdown::link_key(names::note_stem(row.path));
  row.path = *target;
  calls_take_stat(row, *stat);
  TRY(library.index.update_note(row));
  add_id(changes, row.id);
  add_link(changes, old_stem_key);
  add_link(changes, markdown::link_key(names::note_stem(row.path)));
  return row;
}

std::string encode_text(std::string_view text, bool crlf, bool bom) {
  std::string bytes;
  if (bom) bytes = "\xEF\xBB\xBF";
  if (!crlf) {
    bytes += text;
    return bytes;
  }
  bytes.reserve(bytes.size() + text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // its "\n" follows
    if (text[i] == '\n') bytes += '\r';
    bytes += text[i];
  }
  return bytes;
}

std::string search_expression(std::string_view text) {
  std::string expression;
  for (const std::string& phrase : index::search_phrases(text, kSearchWords)) {
    if (!expression.empty()) expression += ' ';
    expression += phrase;
  }
  return expression;
}

}  // namespace corvane_notes::library
