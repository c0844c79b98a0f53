// Serving a bookmark request: admission, the operation, the answer to a failure, and the change the
// operation made in the tree for the extensions that listen.

#include <string>
#include <utility>

#include "corvane_base/log.hpp"
#include "corvane_store/hub/bookmarks/operations.hpp"

namespace corvane_store::hub::bookmarks {

namespace {

constexpr std::string_view kObserveLogTarget = "store";

// The id of the row whose node an observation reads before the operation, for the operations that change
// one existing row.
std::optional<BookmarkId> observe_target(const BookmarkRequest& request) {
  return std::visit(
      [](const auto& operation) -> std::optional<BookmarkId> {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Rename> ||
                      std::is_same_v<Operation, BookmarkRequest::Move> ||
                      std::is_same_v<Operation, BookmarkRequest::Remove> ||
                      std::is_same_v<Operation, BookmarkRequest::Update> ||
                      std::is_same_v<Operation, BookmarkRequest::Relocate> ||
                      std::is_same_v<Operation, BookmarkRequest::Delete>) {
          return operation.id;
        } else {
          return std::nullopt;
        }
      },
      request.value);
}

corvane_base::Result<std::optional<BookmarkId>, StoreError> observe_first_with_url(
    corvane_sqlite::Database& database, std::string_view url) {
  auto statement = TRY(database.cached("SELECT id FROM bookmarks WHERE url = ?1 ORDER BY id LIMIT 1"));
  TRY(statement->bind_text(1, url));
  if (!TRY(statement->step())) return std::optional<BookmarkId>();
  return std::optional<BookmarkId>(statement->column_int(0));
}

BookmarkChange observe_none() {
  return BookmarkChange{BookmarkChange::None{}};
}

// The change to a row that existed before the operation, from its node before and after.
BookmarkChange observe_difference(corvane_sqlite::Database& database, const BookmarkNode& before) {
  auto after = read_node(database, before.id);
  if (!after || !*after) return BookmarkChange{BookmarkChange::Removed{before}};
  const BookmarkNode& now = **after;
  if (now.parent != before.parent || now.index != before.index) {
    return BookmarkChange{
        BookmarkChange::Moved{before.id, before.parent, before.index, now.parent, now.index}};
  }
  if (now.title != before.title || now.url != before.url) {
    return BookmarkChange{BookmarkChange::Changed{now.id, now.title, now.url}};
  }
  return observe_none();
}

}  // namespace

Outcome<BookmarkReply> run_operation(corvane_sqlite::Database& database, const BookmarkRequest& request) {
  return std::visit(
      [&database](const auto& operation) -> Outcome<BookmarkReply> {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, BookmarkRequest::List>)
          return list_folder(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Path>) return path_to(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Search>)
          return search_links(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Export>) return export_rows(database);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::AddLink>)
          return add_link(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::AddFolder>)
          return add_folder(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Rename>)
          return rename_row(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Move>)
          return move_displayed(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Remove>)
          return remove_row(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Import>)
          return import_tree(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Get>) return get_nodes(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Children>)
          return child_nodes(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Tree>)
          return tree_nodes(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Recent>)
          return recent_nodes(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Query>)
          return query_nodes(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Create>)
          return create_node(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Update>)
          return update_node(database, operation);
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Relocate>) {
          return relocate_node(database, operation);
        }
        if constexpr (std::is_same_v<Operation, BookmarkRequest::Delete>)
          return delete_node(database, operation);
      },
      request.value);
}

BookmarkReply answer(corvane_sqlite::Database& database, const corvane_core::ids::ProfileId& profile,
                     const BookmarkRequest& request) {
  auto outcome = run_operation(database, request);
  if (outcome) return std::move(*outcome);
  if (const auto* fault = std::get_if<BookmarkFault>(&outcome.error().value)) {
    return BookmarkReply{BookmarkReply::Failed{*fault}};
  }
  // A transaction the operation opened was rolled back when its guard went.
  corvane_base::log::error(
      kObserveLogTarget, "bookmarks failed",
      {{"profile", profile.to_string()}, {"error", to_string(std::get<StoreError>(outcome.error().value))}});
  return corvane_core::bookmarks::unavailable_reply();
}

ObservedReply answer_observed(corvane_sqlite::Database& database, const corvane_core::ids::ProfileId& profile,
                              const BookmarkRequest& request) {
  // What the observation needs from before the operation; a read that fails only drops the observation.
  bool observable = true;
  std::optional<BookmarkNode> before;
  if (const auto target = observe_target(request)) {
    auto node = read_node(database, *target);
    if (node) {
      before = std::move(*node);
    } else {
      observable = false;
    }
  }
  std::optional<BookmarkId> reused;
  if (const auto* add = std::get_if<BookmarkRequest::AddLink>(&request.value); add && add->reuse) {
    auto found = observe_first_with_url(database, add->url);
    if (found) {
      reused = *found;
    } else {
      observable = false;
    }
  }

  ObservedReply observed{answer(database, profile, request), observe_none()};
  if (!observable) return observed;
  const auto& reply = observed.reply.value;
  if (const auto* saved = std::get_if<BookmarkReply::Saved>(&reply)) {
    if (reused == saved->id) return observed;
    auto node = read_node(database, saved->id);
    if (node && *node) observed.change = BookmarkChange{BookmarkChange::Created{std::move(**node)}};
  } else if (const auto* imported = std::get_if<BookmarkReply::Imported>(&reply)) {
    if (imported->added > 0) observed.change = BookmarkChange{BookmarkChange::Imported{}};
  } else if (const auto* nodes = std::get_if<BookmarkReply::Nodes>(&reply);
             nodes && std::holds_alternative<BookmarkRequest::Create>(request.value)) {
    if (!nodes->nodes.empty())
      observed.change = BookmarkChange{BookmarkChange::Created{nodes->nodes.front()}};
  } else if (before && (nodes != nullptr || std::holds_alternative<BookmarkReply::Done>(reply))) {
    observed.change = observe_difference(database, *before);
  }
  return observed;
}

}  // namespace corvane_store::hub::bookmarks
