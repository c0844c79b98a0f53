#pragma once
// The calls web extensions make on the person's bookmarks, history and recently closed tabs ("bookmarks",
// "history", "topSites" and "sessions"). The extension bridge turns each API call into an ExtensionDataCall;
// the shell serves it from the store only after validate accepts it, the one gate that bounds every text an
// extension hands in and refuses calls that do not belong on this path. Times are whole seconds since the
// Unix epoch (the bridge rounds milliseconds up).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane_core::extension_data {

inline constexpr std::size_t kMaxQueryBytes = 4096;
inline constexpr std::size_t kMaxTitleBytes = 4096;
inline constexpr std::size_t kMaxAddressBytes = 8192;
inline constexpr std::size_t kMaxSessionIdBytes = 64;
inline constexpr std::size_t kMaxBookmarkIds = 1000;

// The "history" and "topSites" calls.
struct ExtensionHistoryCall {
  struct Search {
    std::string text;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::uint32_t max_results = 0;
    friend bool operator==(const Search&, const Search&) = default;
  };
  struct GetVisits {
    std::string url;
    friend bool operator==(const GetVisits&, const GetVisits&) = default;
  };
  // Not made by the bridge's history mapping; checked like GetVisits.
  struct AddressQuery {
    std::string url;
    friend bool operator==(const AddressQuery&, const AddressQuery&) = default;
  };
  struct TopSites {
    std::uint32_t count = 0;  // the bridge asks for 10
    friend bool operator==(const TopSites&, const TopSites&) = default;
  };
  struct AddUrl {
    std::string url;
    friend bool operator==(const AddUrl&, const AddUrl&) = default;
  };
  struct DeleteUrl {
    std::string url;
    friend bool operator==(const DeleteUrl&, const DeleteUrl&) = default;
  };
  struct DeleteRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const DeleteRange&, const DeleteRange&) = default;
  };
  struct DeleteAll {
    friend bool operator==(const DeleteAll&, const DeleteAll&) = default;
  };

  std::variant<Search, GetVisits, AddressQuery, TopSites, AddUrl, DeleteUrl, DeleteRange, DeleteAll> value;
  friend bool operator==(const ExtensionHistoryCall&, const ExtensionHistoryCall&) = default;
};

// A request of the bridge that it serves on another path, in the place `Index` of the call's variants. The
// bridge gives these their content; this path only refuses them.
template <std::size_t Index>
struct OffPathRequest {
  friend bool operator==(const OffPathRequest&, const OffPathRequest&) = default;
};

struct BookmarksGet {
  std::vector<std::string> ids;
  friend bool operator==(const BookmarksGet&, const BookmarksGet&) = default;
};
struct BookmarksGetChildren {
  std::string id;
  friend bool operator==(const BookmarksGetChildren&, const BookmarksGetChildren&) = default;
};
// getTree (no id) and getSubTree (the subtree's root).
struct BookmarksGetTree {
  std::optional<std::string> id;
  friend bool operator==(const BookmarksGetTree&, const BookmarksGetTree&) = default;
};
struct BookmarksGetRecent {
  std::uint32_t count = 0;
  friend bool operator==(const BookmarksGetRecent&, const BookmarksGetRecent&) = default;
};
struct BookmarksSearch {
  std::optional<std::string> query;
  std::optional<std::string> url;
  std::optional<std::string> title;
  friend bool operator==(const BookmarksSearch&, const BookmarksSearch&) = default;
};
struct BookmarksCreate {
  std::optional<std::string> parent_id;
  std::optional<std::uint32_t> index;
  std::optional<std::string> url;  // none for a folder
  std::string title;
  friend bool operator==(const BookmarksCreate&, const BookmarksCreate&) = default;
};
struct BookmarksUpdate {
  std::string id;
  std::optional<std::string> url;
  std::optional<std::string> title;
  friend bool operator==(const BookmarksUpdate&, const BookmarksUpdate&) = default;
};
struct BookmarksMove {
  std::string id;
  std::optional<std::string> parent_id;
  std::optional<std::uint32_t> index;
  friend bool operator==(const BookmarksMove&, const BookmarksMove&) = default;
};
// remove (tree false) and removeTree (tree true).
struct BookmarksRemove {
  std::string id;
  bool tree = false;
  friend bool operator==(const BookmarksRemove&, const BookmarksRemove&) = default;
};
struct History {
  ExtensionHistoryCall call;
  friend bool operator==(const History&, const History&) = default;
};
struct SessionsGetRecentlyClosed {
  std::optional<std::uint32_t> max_results;
  friend bool operator==(const SessionsGetRecentlyClosed&, const SessionsGetRecentlyClosed&) = default;
};
struct SessionsRestore {
  std::optional<std::string> session_id;  // none restores the most recently closed
  friend bool operator==(const SessionsRestore&, const SessionsRestore&) = default;
};

// One call; the bridge and the shell agree on the place of every variant.
struct ExtensionDataCall {
  using Value =
      std::variant<OffPathRequest<0>, OffPathRequest<1>, OffPathRequest<2>, OffPathRequest<3>,
                   OffPathRequest<4>, OffPathRequest<5>, OffPathRequest<6>, OffPathRequest<7>,
                   OffPathRequest<8>, OffPathRequest<9>, BookmarksGet, BookmarksGetChildren, BookmarksGetTree,
                   BookmarksGetRecent, BookmarksSearch, BookmarksCreate, BookmarksUpdate, BookmarksMove,
                   BookmarksRemove, History, OffPathRequest<20>, SessionsGetRecentlyClosed, SessionsRestore>;
  Value value;

  // Whether the call may be served: off-path requests never; a get by 1 to 1,000 ids; texts within their
  // limits (queries and titles 4,096 bytes, addresses 8,192, session ids 64); a history search or deletion
  // whose start is not after its end; an added history address that a tab may load. No other effect.
  bool validate() const;

  friend bool operator==(const ExtensionDataCall&, const ExtensionDataCall&) = default;
};

}  // namespace corvane_core::extension_data
