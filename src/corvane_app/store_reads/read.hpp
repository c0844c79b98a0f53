#pragma once
// The reads the shell hands to the store-reader thread, one record per kind. Every kind that answers a
// pending request carries the sequence number or generation under which the shell keeps it, and the profile
// it concerns; the outcome carries both back (outcome.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_app/store_reads/outcome.hpp"
#include "corvane_core/bookmarks/requests.hpp"
#include "corvane_core/history.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_ipc/bookmarks.hpp"
#include "corvane_ipc/history.hpp"

namespace corvane_app::store_reads {

// The most keys an icon batch and the most addresses a site-icon read name (the store reads no more at
// once).
inline constexpr std::size_t kMaxIconKeys = 512;

// Kind 0: the address field's hits for typed text.
struct SuggestionsRead {
  bool history = false;    // history hits are wanted
  bool bookmarks = false;  // bookmark hits are wanted
  Generation generation = 0;
  corvane_core::ids::ProfileId profile;
  std::string text;
  std::string context;  // the shell's context for the answer, carried back unread
  friend bool operator==(const SuggestionsRead&, const SuggestionsRead&) = default;
};

// Kind 1: the stored icons of a tab's page and of the icon address the page named.
struct TabIconRead {
  corvane_core::ids::ItemId tab;
  Generation generation = 0;
  corvane_core::ids::ProfileId profile;
  std::string page_url;
  std::optional<std::string> icon_url;
  friend bool operator==(const TabIconRead&, const TabIconRead&) = default;
};

// Kind 2: the stored rasters of icon keys for a privileged surface.
struct IconBatchRead {
  Generation generation = 0;
  corvane_core::ids::ProfileId profile;
  std::vector<std::string> keys;  // at most kMaxIconKeys
  std::uint8_t surface = 0;
  friend bool operator==(const IconBatchRead&, const IconBatchRead&) = default;
};

// Kind 3: the stored icons of the pages a list shows (recently closed tabs, the sites of a time report).
struct SiteIconsRead {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::vector<std::string> urls;  // at most kMaxIconKeys
  friend bool operator==(const SiteIconsRead&, const SiteIconsRead&) = default;
};

// Kind 4: a history call of the front end (never ClosedTabs or ReopenClosed, which the shell answers).
struct HistoryRead {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  corvane_ipc::HistoryCall call;
  friend bool operator==(const HistoryRead&, const HistoryRead&) = default;
};

// The shell's own bookmark of a tab: a link with the tab's title and address, answered with the bookmark
// that already holds the address when there is one.
struct TabBookmark {
  std::string title;
  std::string url;
  friend bool operator==(const TabBookmark&, const TabBookmark&) = default;
};

// Kind 5: a bookmark call of the front end, or the shell's own bookmark of a tab.
struct BookmarksRead {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::variant<corvane_ipc::BookmarkCall, TabBookmark> call;
  friend bool operator==(const BookmarksRead&, const BookmarksRead&) = default;
};

// What an import brings in.
struct ImportedHistory {
  std::vector<corvane_core::history::ImportedVisit> visits;
  friend bool operator==(const ImportedHistory&, const ImportedHistory&) = default;
};
struct ImportedFavicons {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> icons;  // origin key, raster
  friend bool operator==(const ImportedFavicons&, const ImportedFavicons&) = default;
};

// Kind 6: an import from another browser: a bookmark tree (into a top-level folder of its title), history
// visits, or origin icons.
struct ImportRead {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  std::variant<corvane_core::bookmarks::BookmarkRequest::Import, ImportedHistory, ImportedFavicons> items;
  friend bool operator==(const ImportRead&, const ImportRead&) = default;
};

enum class ExportKind : std::uint8_t {
  HistoryCsv,
  BookmarksHtml,
};

// Kind 7: an export file's text.
struct ExportRead {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  ExportKind kind = ExportKind::HistoryCsv;
  friend bool operator==(const ExportRead&, const ExportRead&) = default;
};

// An address the shell has just recorded as visited, to be told to the extensions that listen.
struct VisitReport {
  std::string url;
  friend bool operator==(const VisitReport&, const VisitReport&) = default;
};

// A web extension's bookmark operation or history call (as the shell made them from the extension's call),
// or a visit report.
using ExtensionDataRequest = std::variant<corvane_core::bookmarks::BookmarkRequest,
                                          corvane_core::history::ExtensionHistoryRequest, VisitReport>;

// Kind 8: a web extension's data call.
struct ExtensionDataRead {
  Sequence sequence = 0;
  corvane_core::ids::ProfileId profile;
  ExtensionDataRequest request;
  friend bool operator==(const ExtensionDataRead&, const ExtensionDataRead&) = default;
};

// One read; the variant's place is its kind (0 to 8).
struct StoreRead {
  std::variant<SuggestionsRead, TabIconRead, IconBatchRead, SiteIconsRead, HistoryRead, BookmarksRead,
               ImportRead, ExportRead, ExtensionDataRead>
      value;
  friend bool operator==(const StoreRead&, const StoreRead&) = default;
};

}  // namespace corvane_app::store_reads
