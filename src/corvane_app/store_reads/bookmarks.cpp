// The bookmark calls of the front end and the shell's own bookmark of a tab. Ids arrive as decimal text and
// are read with corvane_ipc::bookmark_id; each call becomes one or two of the store's bookmark operations.

#include <type_traits>
#include <utility>
#include <variant>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_base/text.hpp"
#include "corvane_core/navigation.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::bookmarks::BookmarkFault;
using corvane_core::bookmarks::BookmarkId;
using corvane_core::bookmarks::BookmarkReply;
using corvane_core::bookmarks::BookmarkRequest;
using corvane_ipc::BookmarkCall;

// The id of an optional id text: none stays none, a text that is no id is a fault.
struct OptionalId {
  bool valid = true;
  std::optional<BookmarkId> id;
};

OptionalId read_optional_id(const std::optional<std::string>& text) {
  if (!text) return {};
  const auto id = corvane_ipc::bookmark_id(*text);
  return OptionalId{id.has_value(), id};
}

BookmarkAnswer failed(BookmarkFault fault) {
  return BookmarkAnswer{BookmarkAnswer::Failed{fault}};
}

// The answer of a reply that should be a listing: its rows, the store's fault, or "unavailable" for any other
// shape.
std::variant<std::vector<corvane_core::bookmarks::BookmarkRow>, BookmarkFault> listing_rows(
    BookmarkReply reply) {
  if (auto* listing = std::get_if<BookmarkReply::Listing>(&reply.value)) return std::move(listing->rows);
  if (const auto* failure = std::get_if<BookmarkReply::Failed>(&reply.value)) return failure->fault;
  return BookmarkFault::Unavailable;
}

// The answer of a write: the id the store gave an added bookmark, none after the other writes.
BookmarkAnswer write_answer(const BookmarkReply& reply) {
  if (const auto* saved = std::get_if<BookmarkReply::Saved>(&reply.value)) {
    return BookmarkAnswer{BookmarkAnswer::Saved{saved->id}};
  }
  if (std::holds_alternative<BookmarkReply::Done>(reply.value))
    return BookmarkAnswer{BookmarkAnswer::Saved{}};
  if (const auto* failure = std::get_if<BookmarkReply::Failed>(&reply.value)) return failed(failure->fault);
  return failed(BookmarkFault::Unavailable);
}

// Runs the reads of a listing (never observed: they change nothing).
struct Lister {
  Store& store;
  const corvane_core::ids::ProfileId& profile;

  std::variant<std::vector<corvane_core::bookmarks::BookmarkRow>, BookmarkFault> run(
      BookmarkRequest request) {
    return listing_rows(store.bookmarks(profile, std::move(request)).answer);
  }

  // The folder's contents, then (for a folder) the folders from the top level down to it.
  BookmarkAnswer list(std::optional<BookmarkId> folder) {
    auto rows = run(BookmarkRequest{BookmarkRequest::List{folder}});
    if (const auto* fault = std::get_if<BookmarkFault>(&rows)) return failed(*fault);
    BookmarkAnswer::Listing listing{folder, {}, std::get<0>(std::move(rows))};
    if (folder) {
      auto path = run(BookmarkRequest{BookmarkRequest::Path{*folder}});
      if (const auto* fault = std::get_if<BookmarkFault>(&path)) return failed(*fault);
      listing.path = std::get<0>(std::move(path));
    }
    return BookmarkAnswer{std::move(listing)};
  }

  // The listing of the folder that holds the item: the item's path names the folders down to the item
  // itself, so the folder is the one before it, or the top level when the path holds the item alone.
  BookmarkAnswer reveal(BookmarkId id) {
    auto path = run(BookmarkRequest{BookmarkRequest::Path{id}});
    if (const auto* fault = std::get_if<BookmarkFault>(&path)) return failed(*fault);
    auto crumbs = std::get<0>(std::move(path));
    if (!crumbs.empty()) crumbs.pop_back();
    std::optional<BookmarkId> folder;
    if (!crumbs.empty()) folder = crumbs.back().id;
    auto rows = run(BookmarkRequest{BookmarkRequest::List{folder}});
    if (const auto* fault = std::get_if<BookmarkFault>(&rows)) return failed(*fault);
    return BookmarkAnswer{BookmarkAnswer::Listing{folder, std::move(crumbs), std::get<0>(std::move(rows))}};
  }

  BookmarkAnswer search(std::string query) {
    auto rows = run(BookmarkRequest{BookmarkRequest::Search{std::move(query)}});
    if (const auto* fault = std::get_if<BookmarkFault>(&rows)) return failed(*fault);
    return BookmarkAnswer{BookmarkAnswer::Results{std::get<0>(std::move(rows))}};
  }
};

// A bookmark call as the store operation that carries out a write; none when an id or the address does not
// read (the answer is then "invalid").
std::optional<BookmarkRequest> write_request(const BookmarkCall& call) {
  return std::visit(
      [](const auto& variant) -> std::optional<BookmarkRequest> {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, BookmarkCall::AddFolder>) {
          const auto parent = read_optional_id(variant.parent);
          if (!parent.valid) return std::nullopt;
          return BookmarkRequest{BookmarkRequest::AddFolder{parent.id, variant.title}};
        } else if constexpr (std::is_same_v<T, BookmarkCall::AddLink>) {
          const auto parent = read_optional_id(variant.parent);
          const auto address = corvane_core::navigation::web_address(variant.url);
          if (!parent.valid || !address) return std::nullopt;
          // A link without a title is named after its host.
          std::string title = corvane_base::text::trim_white_space(variant.title).empty()
                                  ? std::string(address->hostname())
                                  : variant.title;
          return BookmarkRequest{
              BookmarkRequest::AddLink{parent.id, std::move(title), std::string(address->href()), false}};
        } else if constexpr (std::is_same_v<T, BookmarkCall::Rename>) {
          const auto id = corvane_ipc::bookmark_id(variant.id);
          if (!id) return std::nullopt;
          return BookmarkRequest{BookmarkRequest::Rename{*id, variant.title}};
        } else if constexpr (std::is_same_v<T, BookmarkCall::Move>) {
          const auto id = corvane_ipc::bookmark_id(variant.id);
          const auto parent = read_optional_id(variant.parent);
          if (!id || !parent.valid) return std::nullopt;
          return BookmarkRequest{BookmarkRequest::Move{*id, parent.id, variant.index}};
        } else if constexpr (std::is_same_v<T, BookmarkCall::Remove>) {
          const auto id = corvane_ipc::bookmark_id(variant.id);
          if (!id) return std::nullopt;
          return BookmarkRequest{BookmarkRequest::Remove{*id}};
        } else {
          return std::nullopt;  // List, Reveal and Search are reads
        }
      },
      call.value);
}

// Carries out a front-end call: the answer, and the change it made when extensions listen.
std::pair<BookmarkAnswer, std::optional<ExtensionChange>> carry_out(
    Store& store, const corvane_core::ids::ProfileId& profile, bool observe, const BookmarkCall& call) {
  Lister lister{store, profile};
  if (const auto* list = std::get_if<BookmarkCall::List>(&call.value)) {
    const auto folder = read_optional_id(list->folder);
    if (!folder.valid) return {failed(BookmarkFault::Invalid), std::nullopt};
    return {lister.list(folder.id), std::nullopt};
  }
  if (const auto* reveal = std::get_if<BookmarkCall::Reveal>(&call.value)) {
    const auto id = corvane_ipc::bookmark_id(reveal->id);
    if (!id) return {failed(BookmarkFault::Invalid), std::nullopt};
    return {lister.reveal(*id), std::nullopt};
  }
  if (const auto* search = std::get_if<BookmarkCall::Search>(&call.value)) {
    return {lister.search(search->query), std::nullopt};
  }
  auto request = write_request(call);
  if (!request) return {failed(BookmarkFault::Invalid), std::nullopt};
  auto run = run_bookmark_operation(store, profile, std::move(*request), observe);
  return {write_answer(run.reply), std::move(run.change)};
}

}  // namespace

std::vector<StoreReadOutcome> perform_bookmarks(Store& store, std::optional<ExtensionInterest> interest,
                                                BookmarksRead read) {
  const bool observe = interest && interest->bookmarks;
  std::pair<BookmarkAnswer, std::optional<ExtensionChange>> done;
  if (const auto* tab = std::get_if<TabBookmark>(&read.call)) {
    // The shell's own bookmark: the bookmark that already holds the address answers instead of a second.
    auto run = run_bookmark_operation(
        store, read.profile,
        BookmarkRequest{BookmarkRequest::AddLink{std::nullopt, tab->title, tab->url, true}}, observe);
    done = {write_answer(run.reply), std::move(run.change)};
  } else {
    done = carry_out(store, read.profile, observe, std::get<BookmarkCall>(read.call));
  }
  std::vector<StoreReadOutcome> outcomes{
      StoreReadOutcome{BookmarkResult{read.sequence, read.profile, std::move(done.first)}}};
  if (done.second)
    outcomes.push_back(StoreReadOutcome{ExtensionChanged{read.profile, std::move(*done.second)}});
  return outcomes;
}

}  // namespace corvane_app::store_reads
