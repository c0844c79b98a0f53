#pragma once
// The reads themselves, as the store-reader thread performs them: each kind turns into one or more calls of
// the Store port and gives the outcomes to post, in order: the read's result, then the change the profile's
// web extensions listen for, when the read made one. A store call that fails or times out gives an empty
// list, no cursor, or the failure as the result; nothing here throws or retries beyond what a kind says.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_app/store_reads/outcome.hpp"
#include "corvane_app/store_reads/queue.hpp"
#include "corvane_app/store_reads/read.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/ports/store.hpp"

namespace corvane_app::store_reads {

using corvane_core::ports::store::Store;

// At most this many hits of each kind in a suggestion answer.
inline constexpr std::size_t kSuggestionHits = 10;
// A raster that counts: 32 x 32 RGBA.
inline constexpr std::size_t kIconRasterBytes = 4096;
// An icon older than this many seconds is fetched again.
inline constexpr std::int64_t kIconFreshSeconds = 604'800;
// The history export reads pages of this many visits, at most kExportPages of them (250,000 visits).
inline constexpr std::size_t kExportPageVisits = 200;
inline constexpr std::size_t kExportPages = 1'250;
// The first line of the history export.
inline constexpr std::string_view kHistoryCsvHeader = "date,title,url\r\n";

// Seconds since the Unix epoch now; 0 when the clock stands before the epoch.
std::int64_t unix_now();

// The history page cursor a "before" text gives the reader: the signed decimal number it reads as; none
// (the newest visits) for an empty text, a lone sign, any other character or a number that does not fit.
std::optional<std::int64_t> read_cursor(std::string_view text);

// The earliest visit time a history range reaches back to from `now` (hour 3,600 s, day 86,400 s, week
// 604,800 s); none for everything.
std::optional<std::int64_t> range_start(corvane_ipc::HistoryRange range, std::int64_t now);

// Performs one read against the store. `queue` is consulted only for the profile's extension interest.
std::vector<StoreReadOutcome> perform_read(Store& store, const ReadQueue& queue, StoreRead read);

// The reads by kind, each giving the outcomes to post.
std::vector<StoreReadOutcome> perform_suggestions(Store& store, SuggestionsRead read);
std::vector<StoreReadOutcome> perform_tab_icon(Store& store, TabIconRead read);
std::vector<StoreReadOutcome> perform_icon_batch(Store& store, IconBatchRead read);
std::vector<StoreReadOutcome> perform_site_icons(Store& store, SiteIconsRead read);
std::vector<StoreReadOutcome> perform_history(Store& store, std::optional<ExtensionInterest> interest,
                                              HistoryRead read);
std::vector<StoreReadOutcome> perform_bookmarks(Store& store, std::optional<ExtensionInterest> interest,
                                                BookmarksRead read);
std::vector<StoreReadOutcome> perform_import(Store& store, std::optional<ExtensionInterest> interest,
                                             ImportRead read);
std::vector<StoreReadOutcome> perform_export(Store& store, ExportRead read);
std::vector<StoreReadOutcome> perform_extension_data(Store& store, std::optional<ExtensionInterest> interest,
                                                     ExtensionDataRead read);

// One bookmark operation: through bookmarks_observed when `observe` (the profile's extensions listen for
// bookmark changes), giving the change it made when there was one, else through bookmarks.
struct BookmarkRun {
  corvane_core::bookmarks::BookmarkReply reply;
  std::optional<ExtensionChange> change;
};
BookmarkRun run_bookmark_operation(Store& store, const corvane_core::ids::ProfileId& profile,
                                   corvane_core::bookmarks::BookmarkRequest request, bool observe);

// The export files: the history as CSV (the header line, then every visit newest first) and the bookmarks
// as a Netscape bookmark file; none when the store fails.
std::optional<std::string> export_history_csv(Store& store, const corvane_core::ids::ProfileId& profile);
std::optional<std::string> export_bookmarks_html(Store& store, const corvane_core::ids::ProfileId& profile);

}  // namespace corvane_app::store_reads
