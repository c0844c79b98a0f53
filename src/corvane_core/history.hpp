#pragma once
// The records of the browsing history as the store hands them out: the address field's suggestions, the
// history view's pages, the visits an import brings in, and the answers of the web-extension history calls
// (whose requests are extension_data::ExtensionHistoryCall). Plain records; the store fills them.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_core/extension_data.hpp"

namespace corvane_core::history {

// The longest query a history read takes, the most suggestions and page entries one read gives.
inline constexpr std::size_t kMaxHistoryQueryBytes = 4096;
inline constexpr std::size_t kMaxSuggestions = 100;
inline constexpr std::size_t kMaxPageEntries = 200;
// A search of the address field that is kept: at most this many bytes.
inline constexpr std::size_t kMaxSearchQueryBytes = 512;
// A late title of a visit: at most this many bytes.
inline constexpr std::size_t kMaxAmendedTitleBytes = 2048;
// The most addresses one forget request names.
inline constexpr std::size_t kMaxForgetUrls = 100;

// A suggestion of the address field: a past search (its text is the query) or a visited page (its title).
struct HistorySuggestion {
  std::string url;
  std::string text;
  std::int64_t time = 0;  // Unix seconds of the last use or visit
  friend bool operator==(const HistorySuggestion&, const HistorySuggestion&) = default;
};

// One visit as the history view lists it.
struct HistoryEntry {
  std::int64_t id = 0;
  std::string url;
  std::string title;
  std::int64_t visited_at = 0;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

enum class HistoryPageError {
  Invalid,      // a query over 4,096 bytes or a limit of 0
  Unavailable,  // the profile has no usable database, or the store answered nothing
  NotSent,      // the request could not be queued
  TimedOut,     // no answer within the wait
  Database,     // the database failed
};

std::string_view to_string(HistoryPageError error);

// A visit brought in from another browser.
struct ImportedVisit {
  std::string url;
  std::string title;
  std::int64_t visited_at = 0;  // Unix seconds; a visit at 0 or before is skipped
  friend bool operator==(const ImportedVisit&, const ImportedVisit&) = default;
};

using ExtensionHistoryRequest = extension_data::ExtensionHistoryCall;

// A visited address as the extension history calls report it.
struct ExtensionHistoryItem {
  std::int64_t id = 0;  // the id of the address's first visit
  std::string url;
  std::string title;         // of the newest visit
  std::int64_t latest = 0;   // Unix seconds of the newest visit
  std::uint64_t visits = 0;  // over the address's whole history
  friend bool operator==(const ExtensionHistoryItem&, const ExtensionHistoryItem&) = default;
};

struct ExtensionHistoryVisit {
  std::int64_t first_id = 0;  // the id of the address's first visit
  std::int64_t id = 0;
  std::int64_t visited_at = 0;
  friend bool operator==(const ExtensionHistoryVisit&, const ExtensionHistoryVisit&) = default;
};

struct ExtensionHistoryReply {
  struct Items {
    std::vector<ExtensionHistoryItem> items;
    friend bool operator==(const Items&, const Items&) = default;
  };
  struct Visits {
    std::vector<ExtensionHistoryVisit> visits;  // oldest first
    friend bool operator==(const Visits&, const Visits&) = default;
  };
  struct TopSites {
    std::vector<std::pair<std::string, std::string>> sites;  // (url, title), most visited first
    friend bool operator==(const TopSites&, const TopSites&) = default;
  };
  struct Removed {
    std::vector<std::string> urls;  // the addresses left without any visit
    bool all_history = false;       // too many addresses to name: treat all history as changed
    std::uint32_t count = 0;        // visits deleted, capped at 4,294,967,295
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  struct Unavailable {
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };

  std::variant<Items, Visits, TopSites, Removed, Unavailable> value;
  friend bool operator==(const ExtensionHistoryReply&, const ExtensionHistoryReply&) = default;
};

}  // namespace corvane_core::history
