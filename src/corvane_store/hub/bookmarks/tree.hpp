#pragma once
// The rules of a profile's bookmark tree (the table `bookmarks`) and the steps every bookmark operation
// shares: reading rows and nodes, the depth and height of a place in the tree, the add and the move. They run
// on the profile's connection on the store thread; a caller that changes several rows holds a transaction
// around them, so a refusal part way leaves nothing behind.
//
// - At most kMaxRows rows and kMaxLevels levels (a root-level row is on level 1).
// - Only folders (rows without an address) hold children.
// - Siblings are ordered by (position, id); a new row goes after its siblings, and a move numbers the
//   target folder's children 0, 1, 2 ... again. Removals leave gaps.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/clock.hpp"

namespace corvane_store::hub::bookmarks {

using corvane_core::bookmarks::BookmarkFault;
using corvane_core::bookmarks::BookmarkId;
using corvane_core::bookmarks::BookmarkNode;
using corvane_core::bookmarks::BookmarkRow;

inline constexpr std::int64_t kMaxRows = 50'000;
inline constexpr std::int64_t kMaxLevels = 32;
// Rows a folder listing gives (every subfolder is listed even beyond it).
inline constexpr std::int64_t kListLimit = 5'000;
// Words of a search text that count, and the longest panel search text.
inline constexpr std::size_t kMaxSearchWords = 8;
inline constexpr std::size_t kMaxSearchBytes = 512;
// Plain index meaning "after every sibling".
inline constexpr std::uint32_t kEndIndex = std::numeric_limits<std::uint32_t>::max();

// Why an operation did not answer: a refusal that is an ordinary answer, or a failure of the store.
struct BookmarkFailure {
  std::variant<BookmarkFault, StoreError> value;

  BookmarkFailure(BookmarkFault fault) : value(fault) {}          // NOLINT: refusals pass up as they are
  BookmarkFailure(StoreError error) : value(std::move(error)) {}  // NOLINT
  BookmarkFailure(corvane_sqlite::Error error) : value(StoreError(std::move(error))) {}  // NOLINT
};

template <class T>
using Outcome = corvane_base::Result<T, BookmarkFailure>;

// The columns of a BookmarkRow of `b`, with its direct children counted.
inline constexpr std::string_view kRowColumns =
    "b.id, b.parent_id, b.url, b.title, (SELECT count(*) FROM bookmarks c WHERE c.parent_id = b.id)";
// The columns of a BookmarkNode of `b`, its index counted among its siblings.
inline constexpr std::string_view kNodeColumns =
    "b.id, b.parent_id, (SELECT count(*) FROM bookmarks s WHERE s.parent_id IS b.parent_id AND (s.position < "
    "b.position OR (s.position = b.position AND s.id < b.id))), b.url, b.title, b.added_at";

// Reads the current row of a statement selecting kRowColumns / kNodeColumns.
BookmarkRow row_of(const corvane_sqlite::Statement& statement);
BookmarkNode node_of(const corvane_sqlite::Statement& statement);

// Binds an optional parent: NULL for the root level.
corvane_base::Result<void, corvane_sqlite::Error> bind_parent(corvane_sqlite::Statement& statement, int index,
                                                              const std::optional<BookmarkId>& parent);

// Whether the row is a folder; none when there is no such row.
corvane_base::Result<std::optional<bool>, StoreError> is_folder(corvane_sqlite::Database& database,
                                                                BookmarkId id);
// A parent named by an operation: it must exist (Missing) and be a folder (Invalid). The root level passes.
Outcome<void> require_folder(corvane_sqlite::Database& database, const std::optional<BookmarkId>& parent);

// The node of the row with its true index; none when there is no such row.
corvane_base::Result<std::optional<BookmarkNode>, StoreError> read_node(corvane_sqlite::Database& database,
                                                                        BookmarkId id);

// The number of rows on the folder's path to the root, itself included (counting stops past kMaxLevels).
corvane_base::Result<std::int64_t, StoreError> depth_of(corvane_sqlite::Database& database, BookmarkId id);
// The number of levels of the row's subtree, itself included (counting stops past kMaxLevels).
corvane_base::Result<std::int64_t, StoreError> height_of(corvane_sqlite::Database& database, BookmarkId id);
corvane_base::Result<std::int64_t, StoreError> row_count(corvane_sqlite::Database& database);

// Adds a row after its siblings: under a parent that exists (Missing), is a folder (Invalid) and is above
// the deepest level (Full), while the table is below kMaxRows (Full). The title is stored as given (the
// caller cleans it); no address makes a folder. Answers the new id.
Outcome<BookmarkId> add_row(corvane_sqlite::Database& database, const std::optional<BookmarkId>& parent,
                            std::string_view title, const std::optional<std::string>& url,
                            std::int64_t added_at);

// Where a move puts the row among its new siblings.
struct DisplayedIndex {
  std::uint32_t index = 0;  // in the panel's order, folders before links
};
struct PlainIndex {
  std::uint32_t index = 0;  // among all siblings; kEndIndex or past the end: last
};
using MoveIndex = std::variant<DisplayedIndex, PlainIndex>;

// Moves the row (Missing) into the folder, or to the root level: the folder must exist (Missing), be a
// folder (Invalid), not lie in the row's own subtree (Cycle) and leave the subtree within kMaxLevels (Full).
// The new siblings are numbered 0, 1, 2 ... with the row at its slot. Run inside the caller's transaction.
Outcome<void> move_row(corvane_sqlite::Database& database, BookmarkId id,
                       const std::optional<BookmarkId>& parent, MoveIndex index);

// The first kMaxSearchWords words of the text (split at runs of white space), each escaped for LIKE with
// "\" as the escape character and wrapped in "%".
std::vector<std::string> like_patterns(std::string_view text);
// " AND (b.title LIKE ?n ESCAPE '\' OR b.url LIKE ?n ESCAPE '\')" for the parameters first, first + 1 ...
std::string like_conditions(std::size_t words, int first);

}  // namespace corvane_store::hub::bookmarks
