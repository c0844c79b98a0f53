#include "corvane_core/extension_data.hpp"

#include <string_view>
#include <type_traits>

#include "corvane_core/navigation.hpp"

namespace corvane_core::extension_data {

namespace {

static_assert(std::is_same_v<std::variant_alternative_t<10, ExtensionDataCall::Value>, BookmarksGet>);
static_assert(std::is_same_v<std::variant_alternative_t<19, ExtensionDataCall::Value>, History>);
static_assert(std::is_same_v<std::variant_alternative_t<22, ExtensionDataCall::Value>, SessionsRestore>);
static_assert(std::variant_size_v<ExtensionDataCall::Value> == 23);

bool within(const std::optional<std::string>& text, std::size_t max_bytes) {
  return !text || text->size() <= max_bytes;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

bool valid_history(const ExtensionHistoryCall& call) {
  return std::visit(
      Overloaded{
          [](const ExtensionHistoryCall::Search& c) {
            return c.text.size() <= kMaxQueryBytes && c.start <= c.end;
          },
          [](const ExtensionHistoryCall::GetVisits& c) { return c.url.size() <= kMaxAddressBytes; },
          [](const ExtensionHistoryCall::AddressQuery& c) { return c.url.size() <= kMaxAddressBytes; },
          [](const ExtensionHistoryCall::TopSites&) { return true; },
          // The navigation rule bounds the address itself.
          [](const ExtensionHistoryCall::AddUrl& c) { return navigation::is_allowed_str(c.url); },
          [](const ExtensionHistoryCall::DeleteUrl& c) { return c.url.size() <= kMaxAddressBytes; },
          [](const ExtensionHistoryCall::DeleteRange& c) { return c.start <= c.end; },
          [](const ExtensionHistoryCall::DeleteAll&) { return true; },
      },
      call.value);
}

}  // namespace

bool ExtensionDataCall::validate() const {
  return std::visit(
      Overloaded{
          []<std::size_t Index>(const OffPathRequest<Index>&) { return false; },
          [](const BookmarksGet& c) { return !c.ids.empty() && c.ids.size() <= kMaxBookmarkIds; },
          [](const BookmarksGetChildren&) { return true; },
          [](const BookmarksGetTree&) { return true; },
          [](const BookmarksGetRecent&) { return true; },
          [](const BookmarksSearch& c) {
            return within(c.query, kMaxQueryBytes) && within(c.url, kMaxAddressBytes) &&
                   within(c.title, kMaxTitleBytes);
          },
          [](const BookmarksCreate& c) {
            return within(c.url, kMaxAddressBytes) && c.title.size() <= kMaxTitleBytes;
          },
          [](const BookmarksUpdate& c) {
            return within(c.url, kMaxAddressBytes) && within(c.title, kMaxTitleBytes);
          },
          [](const BookmarksMove&) { return true; },
          [](const BookmarksRemove&) { return true; },
          [](const History& c) { return valid_history(c.call); },
          [](const SessionsGetRecentlyClosed&) { return true; },
          [](const SessionsRestore& c) { return within(c.session_id, kMaxSessionIdBytes); },
      },
      value);
}

}  // namespace corvane_core::extension_data
