#pragma once
// Clearing website data: all data of chosen kinds, the data of one site, or of one page origin. This module
// holds the rules on site names and page origins that the front end's requests, the store and the engine all
// check, the merge of a site's origins from open tabs and history, and the completion through which the
// engine answers a browsing-data operation.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/completion.hpp"

namespace corvane_core::browsing_data {

inline constexpr std::size_t kMaxSiteNameBytes = 253;
inline constexpr std::size_t kMaxPageOriginBytes = 300;
inline constexpr std::size_t kMaxSiteOrigins = 256;
inline constexpr std::size_t kMaxWebsiteDataRecords = 4096;

// A bracketed IPv6 literal, or an ASCII host name of labels joined by dots. "_" is allowed because the
// engine's website-data record names can carry it.
bool is_site_name(std::string_view text);

// Whether the host is the site or one of its subdomains, ignoring ASCII case and leading or trailing dots.
bool host_is_on_site(std::string_view host, std::string_view site);

// The origin text of an http or https URL whose host is on the site; none otherwise.
std::optional<std::string> site_origin(std::string_view url_text, std::string_view site);

// The host (an IPv6 host with its brackets) of a text that is exactly an http or https origin's
// serialisation: no path, no trailing "/", a lower-case scheme and no default port.
std::optional<std::string> page_origin_host(std::string_view text);

// --- The engine's answer ---------------------------------------------------------------------------------

// One website-data name with its flags ORed over the engine's records of that name.
struct WebsiteDataRecord {
  std::string name;
  bool has_cookies = false;
  bool has_other_data = false;
  friend bool operator==(const WebsiteDataRecord&, const WebsiteDataRecord&) = default;
};

struct EngineDataOutcome {
  // The data was cleared.
  struct Cleared {
    friend bool operator==(const Cleared&, const Cleared&) = default;
  };
  // The website-data list: valid site names sorted by name, at most 4,096, and whether more existed.
  struct WebsiteData {
    std::vector<WebsiteDataRecord> records;
    bool truncated = false;
    friend bool operator==(const WebsiteData&, const WebsiteData&) = default;
  };
  // The engine did not serve the request; reason 0 also means the request was dropped unanswered.
  struct Refused {
    std::uint8_t reason = 0;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Cleared, WebsiteData, Refused> value;
  friend bool operator==(const EngineDataOutcome&, const EngineDataOutcome&) = default;
};

// Answers a browsing-data operation exactly once: finish consumes it, and dropping it unfinished answers
// the refusal with reason 0, so a caller is answered even when the engine discards the request or shuts down.
class EngineDataCompletion {
 public:
  using Callback = std::move_only_function<void(EngineDataOutcome)>;
  enum class Kind : std::uint8_t { PageOrigin, AllData, Site };

  static EngineDataCompletion for_page_origin(Callback callback) {
    return EngineDataCompletion(std::move(callback), Kind::PageOrigin, true);
  }
  static EngineDataCompletion for_all_data(Callback callback) {
    return EngineDataCompletion(std::move(callback), Kind::AllData, true);
  }
  // `origins_complete` says whether the site's gathered origin list held every origin found.
  static EngineDataCompletion for_site(Callback callback, bool origins_complete) {
    return EngineDataCompletion(std::move(callback), Kind::Site, origins_complete);
  }

  void finish(EngineDataOutcome outcome) && { std::move(completion_).finish(std::move(outcome)); }
  bool is_pending() const noexcept { return completion_.is_pending(); }
  Kind kind() const noexcept { return kind_; }
  // Always true for the page-origin and all-data kinds.
  bool origins_complete() const noexcept { return origins_complete_; }

 private:
  EngineDataCompletion(Callback callback, Kind kind, bool origins_complete)
      : completion_(std::move(callback), EngineDataOutcome{EngineDataOutcome::Refused{0}}),
        kind_(kind),
        origins_complete_(origins_complete) {}

  corvane_base::Completion<EngineDataOutcome> completion_;
  Kind kind_;
  bool origins_complete_;
};

// --- A site's origins from open tabs and history ---------------------------------------------------------

struct GatheredOrigins {
  std::vector<std::string> origins;  // at most 256, without duplicates, in the order found
  bool complete = true;
  friend bool operator==(const GatheredOrigins&, const GatheredOrigins&) = default;
};

// The origins on the site of the open tabs' URLs, each once. A 257th origin marks the list incomplete.
GatheredOrigins tab_origins(std::span<const std::string> urls, std::string_view site);

// The gathered tab origins, waiting for the store's history answer. The shell and the store's answer race
// to take them; whoever takes them first goes on, the other finds nothing.
class OriginGathering {
 public:
  explicit OriginGathering(GatheredOrigins gathered) : gathered_(std::move(gathered)) {}

  std::optional<GatheredOrigins> take() {
    std::lock_guard lock(mutex_);
    std::optional<GatheredOrigins> taken = std::move(gathered_);
    gathered_.reset();
    return taken;
  }

 private:
  std::mutex mutex_;
  std::optional<GatheredOrigins> gathered_;
};

// Joins the store's history origins to the gathered ones: takes the gathered list (none when the shell
// already went on without the store), appends each new origin in order up to 256, and marks the list
// complete exactly when the store's was and nothing was left out.
std::optional<GatheredOrigins> merge_history_origins(OriginGathering& gathering,
                                                     std::span<const std::string> history_origins,
                                                     bool history_complete);

}  // namespace corvane_core::browsing_data
