#pragma once
// The bookmark operations of the store request `bookmarks` and `bookmarks_observed`, each on the profile's
// connection. Every operation ends in a reply, a refusal (an ordinary answer, Failed with its fault, never
// logged) or a failure of the store (logged, answered Failed(Unavailable)). The panel's and the import's
// operations are in panel.cpp and import.cpp, the web extensions' in extension.cpp, the observation in
// observe.cpp.

#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/hub/bookmarks/tree.hpp"

namespace corvane_store::hub::bookmarks {

using corvane_core::bookmarks::BookmarkChange;
using corvane_core::bookmarks::BookmarkReply;
using corvane_core::bookmarks::BookmarkRequest;
using corvane_core::bookmarks::ObservedReply;

// Nodes a tree or subtree read gives at most, ids a Get reads, and nodes a Recent or Query gives.
inline constexpr std::int64_t kTreeLimit = 10'000;
inline constexpr std::size_t kGetLimit = 1'000;
inline constexpr std::int64_t kNodeListLimit = 1'000;
// Links a panel search gives.
inline constexpr std::int64_t kSearchLimit = 100;
// The folder an imported folder without a title gets.
inline constexpr std::string_view kUntitledImportFolder = "Folder";

// --- The panel and the import ---
// The folder's rows, subfolders first; all of its subfolders and links up to kListLimit rows in all.
Outcome<BookmarkReply> list_folder(corvane_sqlite::Database& database, const BookmarkRequest::List& request);
// The rows from the root level down to the row, at most kMaxLevels + 1.
Outcome<BookmarkReply> path_to(corvane_sqlite::Database& database, const BookmarkRequest::Path& request);
// The newest links whose title or address holds every word.
Outcome<BookmarkReply> search_links(corvane_sqlite::Database& database,
                                    const BookmarkRequest::Search& request);
// Every row in (parent, position, id) order, for the export file.
Outcome<BookmarkReply> export_rows(corvane_sqlite::Database& database);
Outcome<BookmarkReply> add_link(corvane_sqlite::Database& database, const BookmarkRequest::AddLink& request);
Outcome<BookmarkReply> add_folder(corvane_sqlite::Database& database,
                                  const BookmarkRequest::AddFolder& request);
Outcome<BookmarkReply> rename_row(corvane_sqlite::Database& database, const BookmarkRequest::Rename& request);
Outcome<BookmarkReply> move_displayed(corvane_sqlite::Database& database,
                                      const BookmarkRequest::Move& request);
Outcome<BookmarkReply> remove_row(corvane_sqlite::Database& database, const BookmarkRequest::Remove& request);
// Imports the tree into the root-level folder of the import's title (found or made), skipping addresses
// the navigation rules refuse or the folder already holds, within the row budget; commits only when a link
// was added.
Outcome<BookmarkReply> import_tree(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Import& request);

// --- Web extensions ---
Outcome<BookmarkReply> get_nodes(corvane_sqlite::Database& database, const BookmarkRequest::Get& request);
Outcome<BookmarkReply> child_nodes(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Children& request);
Outcome<BookmarkReply> tree_nodes(corvane_sqlite::Database& database, const BookmarkRequest::Tree& request);
Outcome<BookmarkReply> recent_nodes(corvane_sqlite::Database& database,
                                    const BookmarkRequest::Recent& request);
Outcome<BookmarkReply> query_nodes(corvane_sqlite::Database& database, const BookmarkRequest::Query& request);
Outcome<BookmarkReply> create_node(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Create& request);
Outcome<BookmarkReply> update_node(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Update& request);
Outcome<BookmarkReply> relocate_node(corvane_sqlite::Database& database,
                                     const BookmarkRequest::Relocate& request);
Outcome<BookmarkReply> delete_node(corvane_sqlite::Database& database,
                                   const BookmarkRequest::Delete& request);

// --- Serving a request ---
// The operation of the request, its outcome as it is.
Outcome<BookmarkReply> run_operation(corvane_sqlite::Database& database, const BookmarkRequest& request);
// The reply of the store request `bookmarks` on the profile's connection: a refusal becomes Failed with its
// fault; a failure of the store is logged ("bookmarks failed" with the profile and the error) and becomes
// Failed(Unavailable).
BookmarkReply answer(corvane_sqlite::Database& database, const corvane_core::ids::ProfileId& profile,
                     const BookmarkRequest& request);
// The store request `bookmarks_observed`: the same reply with the change the operation made in the tree.
ObservedReply answer_observed(corvane_sqlite::Database& database, const corvane_core::ids::ProfileId& profile,
                              const BookmarkRequest& request);

}  // namespace corvane_store::hub::bookmarks
