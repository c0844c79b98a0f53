// Imports from another browser and the export files.

#include <type_traits>
#include <utility>
#include <variant>

#include "corvane_app/store_reads/perform.hpp"
#include "corvane_core/export_.hpp"

namespace corvane_app::store_reads {
namespace {

using corvane_core::bookmarks::BookmarkReply;
using corvane_core::bookmarks::BookmarkRequest;
using corvane_core::history::HistoryEntry;
using corvane_core::history::HistoryPageError;

// A page of the history export. A full request queue or a reply that timed out is passing, so such a call
// is made once more; any other failure, or a second one, fails the export.
std::optional<std::vector<HistoryEntry>> export_page(Store& store,
                                                     const corvane_core::ids::ProfileId& profile,
                                                     std::optional<std::int64_t> cursor) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto page = store.history_page_checked(profile, "", std::nullopt, cursor, kExportPageVisits).answer;
    if (page) return std::move(*page);
    const bool passing =
        page.error() == HistoryPageError::NotSent || page.error() == HistoryPageError::TimedOut;
    if (!passing) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> export_history_csv(Store& store, const corvane_core::ids::ProfileId& profile) {
  std::string text(kHistoryCsvHeader);
  std::optional<std::int64_t> cursor;
  std::vector<corvane_core::export_::HistoryRow> rows;
  for (std::size_t page_number = 0; page_number < kExportPages; ++page_number) {
    auto page = export_page(store, profile, cursor);
    if (!page) return std::nullopt;
    rows.clear();
    rows.reserve(page->size());
    for (auto& entry : *page) {
      rows.push_back(
          corvane_core::export_::HistoryRow{std::move(entry.url), std::move(entry.title), entry.visited_at});
    }
    corvane_core::export_::push_history_rows(rows, text);
    if (page->size() < kExportPageVisits) break;
    cursor = page->back().id;
  }
  return text;
}

std::optional<std::string> export_bookmarks_html(Store& store, const corvane_core::ids::ProfileId& profile) {
  auto reply = store.bookmarks(profile, BookmarkRequest{BookmarkRequest::Export{}}).answer;
  auto* listing = std::get_if<BookmarkReply::Listing>(&reply.value);
  if (listing == nullptr) return std::nullopt;
  std::vector<corvane_core::export_::BookmarkRow> rows;
  rows.reserve(listing->rows.size());
  for (auto& row : listing->rows) {
    rows.push_back(
        corvane_core::export_::BookmarkRow{row.id, row.parent, std::move(row.title), std::move(row.url)});
  }
  return corvane_core::export_::bookmarks_html(rows);
}

std::vector<StoreReadOutcome> perform_export(Store& store, ExportRead read) {
  auto text = read.kind == ExportKind::HistoryCsv ? export_history_csv(store, read.profile)
                                                  : export_bookmarks_html(store, read.profile);
  return {StoreReadOutcome{ExportResult{read.sequence, read.profile, std::move(text)}}};
}

std::vector<StoreReadOutcome> perform_import(Store& store, std::optional<ExtensionInterest> interest,
                                             ImportRead read) {
  ImportResult result{read.sequence, read.profile, std::nullopt, false};
  std::optional<ExtensionChange> change;
  std::visit(
      [&](auto&& items) {
        using T = std::decay_t<decltype(items)>;
        if constexpr (std::is_same_v<T, BookmarkRequest::Import>) {
          auto run = run_bookmark_operation(store, read.profile, BookmarkRequest{std::move(items)},
                                            interest && interest->bookmarks);
          if (const auto* imported = std::get_if<BookmarkReply::Imported>(&run.reply.value)) {
            result.count = imported->added;
            result.truncated = imported->truncated;
          }
          change = std::move(run.change);
        } else if constexpr (std::is_same_v<T, ImportedHistory>) {
          const auto added = store.import_history(read.profile, std::move(items.visits)).answer;
          if (added) result.count = *added;
        } else {
          result.count = store.import_favicons(read.profile, std::move(items.icons)).answer;
        }
      },
      std::move(read.items));
  std::vector<StoreReadOutcome> outcomes{StoreReadOutcome{std::move(result)}};
  if (change) outcomes.push_back(StoreReadOutcome{ExtensionChanged{read.profile, std::move(*change)}});
  return outcomes;
}

}  // namespace corvane_app::store_reads
