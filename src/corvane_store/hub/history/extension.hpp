#pragma once
// The history as web extensions and the browsing-data dialog reach it: the extension history calls (search,
// visits of an address, one address, top sites and the three deletions), and the origins of a site that the
// history and the page icons know, found within a fixed time budget.

#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane_base/deadline.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/browsing_data.hpp"
#include "corvane_core/history.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::history {

inline constexpr std::uint32_t kMaxExtensionItems = 1000;
inline constexpr std::int64_t kMaxExtensionVisits = 1000;
inline constexpr std::uint32_t kMaxTopSites = 10;
inline constexpr std::int64_t kTopSitesWindowSeconds = 7'776'000;  // 90 days
// A range deletion names the addresses it left without visits only up to this many.
inline constexpr std::int64_t kMaxRangeUrls = 1000;
// The site-origin scans: history rows, icon rows per table, and the time they share.
inline constexpr std::int64_t kSiteHistoryRows = 20'000;
inline constexpr std::int64_t kSiteIconRows = 4096;
inline constexpr std::chrono::milliseconds kSiteOriginsBudget{250};

// Serves one extension history call (`now` in Unix seconds). AddUrl is always Unavailable: the store adds no
// visit on an extension's behalf. A database failure is the error; the deletions then changed nothing.
corvane_base::Result<corvane_core::history::ExtensionHistoryReply, StoreError> extension_history(
    corvane_sqlite::Database& database, const corvane_core::history::ExtensionHistoryRequest& request,
    std::int64_t now);

// Runs `statement` (its parameters bound) and appends the origin on `site` of each text row it gives, each
// once, until the rows end, `deadline` passes or `origins` holds 256: whether the scan read all its rows
// (fewer than `row_cap`).
bool collect_site_origins(corvane_sqlite::Statement& statement, std::int64_t row_cap, std::string_view site,
                          corvane_base::Deadline deadline, std::vector<std::string>& origins);

// The origins of the site found in the history (matched by the site's words) and in the origin and page
// icons, in the order found, and whether every scan was complete. A site without any ASCII letter or digit
// is looked for in the icons only and is never complete.
corvane_core::browsing_data::GatheredOrigins site_origins(corvane_sqlite::Database& database,
                                                          std::string_view site);

}  // namespace corvane_store::hub::history
