// The web extensions' bookmark operations: nodes with their index and time of addition, subtrees, queries,
// and changes that name a plain index among all siblings.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "corvane_core/bookmarks.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/bookmarks/operations.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

using corvane_core::bookmarks::clean_title;
using corvane_core::bookmarks::RelocateParent;

// The node columns of lists, whose indexes are numbered afterwards (ext_number_indexes).
constexpr std::string_view kExtListColumns = "b.id, b.parent_id, 0, b.url, b.title, b.added_at";

corvane_base::Result<std::vector<BookmarkNode>, StoreError> ext_nodes(corvane_sqlite::Statement& statement) {
  std::vector<BookmarkNode> nodes;
  while (TRY(statement.step())) nodes.push_back(node_of(statement));
  return nodes;
}

// Numbers the nodes of each parent 0, 1, 2 ... in the order given (the rows' (parent, position, id) order).
void ext_number_indexes(std::vector<BookmarkNode>::iterator first, std::vector<BookmarkNode>::iterator last) {
  std::map<std::optional<BookmarkId>, std::uint32_t> seen;
  for (auto node = first; node != last; ++node) node->index = seen[node->parent]++;
}

BookmarkReply ext_reply(std::vector<BookmarkNode> nodes) {
  return BookmarkReply{BookmarkReply::Nodes{std::move(nodes)}};
}

// The node of a row that must exist.
Outcome<BookmarkNode> ext_existing(corvane_sqlite::Database& database, BookmarkId id) {
  auto node = TRY(read_node(database, id));
  if (!node) return std::unexpected(BookmarkFault::Missing);
  return std::move(*node);
}

// Reads the node back after a change; an empty list when it has gone meanwhile.
Outcome<BookmarkReply> ext_read_back(corvane_sqlite::Database& database, BookmarkId id) {
  auto node = TRY(read_node(database, id));
  std::vector<BookmarkNode> nodes;
  if (node) nodes.push_back(std::move(*node));
  return ext_reply(std::move(nodes));
}

}  // namespace

Outcome<BookmarkReply> get_nodes(corvane_sqlite::Database& database, const BookmarkRequest::Get& request) {
  std::vector<BookmarkNode> nodes;
  const std::size_t count = std::min(request.ids.size(), kGetLimit);
  for (std::size_t i = 0; i < count; ++i) {
    auto node = TRY(ext_existing(database, request.ids[i]));
    nodes.push_back(std::move(node));
  }
  return ext_reply(std::move(nodes));
}

Outcome<BookmarkReply> child_nodes(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Children& request) {
  TRY(require_folder(database, request.parent));
  static const std::string sql =
      "SELECT " + std::string(kExtListColumns) +
      " FROM bookmarks b WHERE b.parent_id IS ?1 ORDER BY b.position, b.id LIMIT ?2";
  auto statement = TRY(database.cached(sql));
  TRY(bind_parent(*statement, 1, request.parent));
  TRY(statement->bind_int(2, kListLimit));
  auto nodes = TRY(ext_nodes(*statement));
  ext_number_indexes(nodes.begin(), nodes.end());
  return ext_reply(std::move(nodes));
}

Outcome<BookmarkReply> tree_nodes(corvane_sqlite::Database& database, const BookmarkRequest::Tree& request) {
  if (!request.root) {
    static const std::string sql = "SELECT " + std::string(kExtListColumns) +
                                   " FROM bookmarks b ORDER BY b.parent_id, b.position, b.id LIMIT ?1";
    auto statement = TRY(database.cached(sql));
    TRY(statement->bind_int(1, kTreeLimit + 1));
    auto nodes = TRY(ext_nodes(*statement));
    if (static_cast<std::int64_t>(nodes.size()) > kTreeLimit) return std::unexpected(BookmarkFault::Full);
    ext_number_indexes(nodes.begin(), nodes.end());
    return ext_reply(std::move(nodes));
  }
  auto root = TRY(ext_existing(database, *request.root));
  std::vector<BookmarkNode> nodes;
  nodes.push_back(std::move(root));
  // UNION rather than UNION ALL: the same rows in a tree, and a walk that ends even on a damaged file whose
  // parent links loop.
  static const std::string sql =
      "WITH RECURSIVE down(id) AS (SELECT id FROM bookmarks WHERE parent_id = ?1 UNION SELECT b.id FROM "
      "bookmarks b JOIN down ON b.parent_id = down.id) SELECT " +
      std::string(kExtListColumns) +
      " FROM bookmarks b JOIN down ON b.id = down.id ORDER BY b.parent_id, b.position, b.id LIMIT ?2";
  auto statement = TRY(database.cached(sql));
  TRY(statement->bind_int(1, *request.root));
  TRY(statement->bind_int(2, kTreeLimit));
  while (TRY(statement->step())) nodes.push_back(node_of(*statement));
  if (static_cast<std::int64_t>(nodes.size()) > kTreeLimit) return std::unexpected(BookmarkFault::Full);
  // The root keeps its true index.
  ext_number_indexes(nodes.begin() + 1, nodes.end());
  return ext_reply(std::move(nodes));
}

Outcome<BookmarkReply> recent_nodes(corvane_sqlite::Database& database,
                                    const BookmarkRequest::Recent& request) {
  static const std::string sql =
      "SELECT " + std::string(kNodeColumns) +
      " FROM bookmarks b WHERE b.url IS NOT NULL ORDER BY b.added_at DESC, b.id DESC "
      "LIMIT ?1";
  auto statement = TRY(database.cached(sql));
  TRY(statement->bind_int(1, std::min<std::int64_t>(request.count, kNodeListLimit)));
  auto nodes = TRY(ext_nodes(*statement));
  return ext_reply(std::move(nodes));
}

Outcome<BookmarkReply> query_nodes(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Query& request) {
  const auto patterns = request.text ? like_patterns(*request.text) : std::vector<std::string>{};
  if (patterns.empty() && !request.url && !request.title) return ext_reply({});
  // A title alone also finds folders; words and an address look at links only.
  std::string conditions = !patterns.empty() || request.url ? " AND b.url IS NOT NULL" : "";
  conditions += like_conditions(patterns.size(), 1);
  int next = static_cast<int>(patterns.size()) + 1;
  const int url_parameter = request.url ? next++ : 0;
  const int title_parameter = request.title ? next++ : 0;
  if (request.url) conditions += " AND b.url = ?" + std::to_string(url_parameter);
  if (request.title) conditions += " AND b.title = ?" + std::to_string(title_parameter);
  const std::string sql = "SELECT " + std::string(kNodeColumns) + " FROM bookmarks b WHERE 1" + conditions +
                          " ORDER BY b.added_at DESC, b.id DESC LIMIT " + std::to_string(kNodeListLimit);
  // Prepared afresh: the statement's text depends on the conditions.
  auto statement = TRY(database.prepare(sql));
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    TRY(statement.bind_text(static_cast<int>(i) + 1, patterns[i]));
  }
  if (request.url) TRY(statement.bind_text(url_parameter, *request.url));
  if (request.title) TRY(statement.bind_text(title_parameter, *request.title));
  auto nodes = TRY(ext_nodes(statement));
  return ext_reply(std::move(nodes));
}

Outcome<BookmarkReply> create_node(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Create& request) {
  if (request.url && !corvane_core::navigation::is_allowed_str(*request.url)) {
    return std::unexpected(BookmarkFault::Invalid);
  }
  std::string title = clean_title(request.title);
  if (title.empty()) {
    if (!request.url) return std::unexpected(BookmarkFault::Invalid);
    title = clean_title(*request.url);
  }
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  const BookmarkId id = TRY(add_row(database, request.parent, title, request.url, unix_seconds_now()));
  if (request.index) TRY(move_row(database, id, request.parent, PlainIndex{*request.index}));
  auto reply = TRY(ext_read_back(database, id));
  TRY(transaction.commit());
  return reply;
}

Outcome<BookmarkReply> update_node(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Update& request) {
  const BookmarkNode node = TRY(ext_existing(database, request.id));
  const bool folder = !node.url;
  if (request.url && (folder || !corvane_core::navigation::is_allowed_str(*request.url))) {
    return std::unexpected(BookmarkFault::Invalid);
  }
  std::string title = node.title;
  if (request.title) {
    title = clean_title(*request.title);
    // A link may be left without a title; a folder may not.
    if (title.empty() && folder) return std::unexpected(BookmarkFault::Invalid);
  }
  const std::optional<std::string>& url = request.url ? request.url : node.url;
  {
    auto statement = TRY(database.cached("UPDATE bookmarks SET title = ?2, url = ?3 WHERE id = ?1"));
    TRY(statement->bind_int(1, request.id));
    TRY(statement->bind_text(2, title));
    if (url) {
      TRY(statement->bind_text(3, *url));
    } else {
      TRY(statement->bind_null(3));
    }
    TRY(statement->run());
  }
  return ext_read_back(database, request.id);
}

Outcome<BookmarkReply> relocate_node(corvane_sqlite::Database& database,
                                     const BookmarkRequest::Relocate& request) {
  const BookmarkNode node = TRY(ext_existing(database, request.id));
  std::optional<BookmarkId> target = node.parent;
  if (std::holds_alternative<RelocateParent::Root>(request.parent.value)) target = std::nullopt;
  if (const auto* folder = std::get_if<RelocateParent::Folder>(&request.parent.value)) target = folder->id;
  std::uint32_t index = kEndIndex;
  if (request.index) {
    index = *request.index;
    // Within the same folder the index counts the node's old place, which the move leaves out.
    if (target == node.parent && node.index < index) --index;
  }
  auto transaction = TRY(corvane_sqlite::Transaction::begin(database));
  TRY(move_row(database, request.id, target, PlainIndex{index}));
  auto reply = TRY(ext_read_back(database, request.id));
  TRY(transaction.commit());
  return reply;
}

Outcome<BookmarkReply> delete_node(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Delete& request) {
  {
    auto children = TRY(database.cached("SELECT count(*) FROM bookmarks WHERE parent_id = ?1"));
    TRY(children->bind_int(1, request.id));
    TRY(children->step());
    if (children->column_int(0) > 0 && !request.recursive) return std::unexpected(BookmarkFault::Invalid);
  }
  // The foreign key's cascade removes the subtree.
  auto statement = TRY(database.cached("DELETE FROM bookmarks WHERE id = ?1"));
  TRY(statement->bind_int(1, request.id));
  TRY(statement->run());
  if (database.changes() == 0) return std::unexpected(BookmarkFault::Missing);
  return BookmarkReply{BookmarkReply::Done{}};
}

}  // namespace corvane_store::hub::bookmarks
