// The reads that fill the address field's suggestions and the shell's icon cache.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "corvane_app/store_reads/perform.hpp"

namespace corvane_app::store_reads {
namespace {

// The stored icon of one key when its raster counts (exactly 4,096 bytes).
std::optional<StoredIcon> counted_icon(Store& store, const corvane_core::ids::ProfileId& profile,
                                       std::string_view key) {
  auto stored = store.favicon_raster_with_age(profile, key).answer;
  if (!stored || stored->first.size() != kIconRasterBytes) return std::nullopt;
  return StoredIcon{std::move(stored->first), stored->second};
}

IconLookup look_up_icon(Store& store, const corvane_core::ids::ProfileId& profile, std::string key) {
  auto icon = counted_icon(store, profile, key);
  const bool stale = !icon || icon->age > kIconFreshSeconds;
  return IconLookup{std::move(key), std::move(icon), stale};
}

}  // namespace

std::vector<StoreReadOutcome> perform_suggestions(Store& store, SuggestionsRead read) {
  SuggestionsResult result{read.generation, read.profile, read.text, std::move(read.context), {}, {}};
  if (read.history) {
    result.history = store.search_history(read.profile, read.text, kSuggestionHits).answer;
    if (result.history.size() > kSuggestionHits) result.history.resize(kSuggestionHits);
  }
  if (read.bookmarks) {
    auto reply = store
                     .bookmarks(read.profile,
                                corvane_core::bookmarks::BookmarkRequest{
                                    corvane_core::bookmarks::BookmarkRequest::Search{read.text}})
                     .answer;
    if (auto* listing = std::get_if<corvane_core::bookmarks::BookmarkReply::Listing>(&reply.value)) {
      result.bookmarks = std::move(listing->rows);
      if (result.bookmarks.size() > kSuggestionHits) result.bookmarks.resize(kSuggestionHits);
    }
  }
  return {StoreReadOutcome{std::move(result)}};
}

std::vector<StoreReadOutcome> perform_tab_icon(Store& store, TabIconRead read) {
  TabIconResult result{read.tab, read.generation, read.profile,
                       look_up_icon(store, read.profile, std::move(read.page_url)), std::nullopt};
  if (read.icon_url) result.icon = look_up_icon(store, read.profile, std::move(*read.icon_url));
  return {StoreReadOutcome{std::move(result)}};
}

std::vector<StoreReadOutcome> perform_icon_batch(Store& store, IconBatchRead read) {
  // The store refuses a key asked for twice, so each key is asked for once.
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (auto& key : read.keys) {
    if (seen.insert(key).second) keys.push_back(std::move(key));
  }
  auto rasters = store.favicon_rasters(read.profile, keys).answer;
  return {StoreReadOutcome{
      IconBatchResult{read.generation, read.profile, read.surface, std::move(keys), std::move(rasters)}}};
}

std::vector<StoreReadOutcome> perform_site_icons(Store& store, SiteIconsRead read) {
  SiteIconsResult result{read.sequence, read.profile, {}, {}};
  for (const auto& url : read.urls) {
    if (auto icon = counted_icon(store, read.profile, url)) {
      result.icons.push_back(SiteIcon{url, std::move(*icon)});
    }
  }
  result.urls = std::move(read.urls);
  return {StoreReadOutcome{std::move(result)}};
}

}  // namespace corvane_app::store_reads
