#include "corvane_core/extension_data.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::extension_data {
namespace {

using H = ExtensionHistoryCall;

std::string text_of(std::size_t bytes) {
  return std::string(bytes, 'a');
}

// An https address of exactly `bytes` bytes.
std::string address_of(std::size_t bytes) {
  std::string s = "https://example.com/";
  s.append(bytes - s.size(), 'p');
  return s;
}

ExtensionDataCall history(H call) {
  return ExtensionDataCall{History{std::move(call)}};
}

TEST(ExtensionDataCall, GateByVariant) {
  const struct {
    const char* what;
    ExtensionDataCall call;
    bool valid;
  } cases[] = {
      {"get, no ids", {BookmarksGet{}}, false},
      {"get, 1 id", {BookmarksGet{{"1"}}}, true},
      {"get, 1000 ids", {BookmarksGet{std::vector<std::string>(1000, "1")}}, true},
      {"get, 1001 ids", {BookmarksGet{std::vector<std::string>(1001, "1")}}, false},
      {"getChildren", {BookmarksGetChildren{text_of(100000)}}, true},
      {"getTree", {BookmarksGetTree{}}, true},
      {"getRecent", {BookmarksGetRecent{5}}, true},
      {"search, no parts", {BookmarksSearch{}}, true},
      {"search, 4096-byte query", {BookmarksSearch{text_of(4096), {}, {}}}, true},
      {"search, 4097-byte query", {BookmarksSearch{text_of(4097), {}, {}}}, false},
      {"search, 8192-byte address", {BookmarksSearch{{}, text_of(8192), {}}}, true},
      {"search, 8193-byte address", {BookmarksSearch{{}, text_of(8193), {}}}, false},
      {"search, 4097-byte title", {BookmarksSearch{{}, {}, text_of(4097)}}, false},
      {"create folder, 4096-byte title", {BookmarksCreate{{}, {}, {}, text_of(4096)}}, true},
      {"create, 4097-byte title", {BookmarksCreate{{}, {}, {}, text_of(4097)}}, false},
      {"create, 8193-byte address", {BookmarksCreate{{}, {}, text_of(8193), ""}}, false},
      {"create, any address text", {BookmarksCreate{{}, {}, "javascript:void(0)", "t"}}, true},
      {"update, nothing", {BookmarksUpdate{"1", {}, {}}}, true},
      {"update, 8192-byte address, 4096-byte title",
       {BookmarksUpdate{"1", text_of(8192), text_of(4096)}},
       true},
      {"update, 4097-byte title", {BookmarksUpdate{"1", {}, text_of(4097)}}, false},
      {"move", {BookmarksMove{"1", "2", 0}}, true},
      {"removeTree", {BookmarksRemove{"1", true}}, true},
      {"recently closed", {SessionsGetRecentlyClosed{}}, true},
      {"restore, no id", {SessionsRestore{}}, true},
      {"restore, 64-byte id", {SessionsRestore{text_of(64)}}, true},
      {"restore, 65-byte id", {SessionsRestore{text_of(65)}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call.validate(), c.valid) << c.what;
}

TEST(ExtensionDataCall, HistorySubCalls) {
  const struct {
    const char* what;
    H call;
    bool valid;
  } cases[] = {
      {"search, start equals end", {H::Search{"", 100, 100, 10}}, true},
      {"search, start after end", {H::Search{"", 101, 100, 10}}, false},
      {"search, 4096-byte text", {H::Search{text_of(4096), 0, 1, 0}}, true},
      {"search, 4097-byte text", {H::Search{text_of(4097), 0, 1, 0}}, false},
      {"search, the widest range", {H::Search{"", INT64_MIN, INT64_MAX, 0}}, true},
      {"visits, 8192 bytes", {H::GetVisits{text_of(8192)}}, true},
      {"visits, 8193 bytes", {H::GetVisits{text_of(8193)}}, false},
      {"address query, 8193 bytes", {H::AddressQuery{text_of(8193)}}, false},
      {"address query, any text", {H::AddressQuery{"not a url"}}, true},
      {"top sites", {H::TopSites{10}}, true},
      {"add, allowed", {H::AddUrl{"https://example.com/"}}, true},
      {"add, 8192-byte address", {H::AddUrl{address_of(8192)}}, true},
      {"add, 8193-byte address", {H::AddUrl{address_of(8193)}}, false},
      {"add, refused scheme", {H::AddUrl{"file:///etc/passwd"}}, false},
      {"add, credentials", {H::AddUrl{"https://user@example.com/"}}, false},
      {"add, internal host", {H::AddUrl{"https://corvane.localhost/"}}, false},
      {"add, not a url", {H::AddUrl{"example.com"}}, false},
      {"delete url, 8193 bytes", {H::DeleteUrl{text_of(8193)}}, false},
      {"delete url, 8192 bytes", {H::DeleteUrl{text_of(8192)}}, true},
      {"delete range, equal", {H::DeleteRange{5, 5}}, true},
      {"delete range, reversed", {H::DeleteRange{6, 5}}, false},
      {"delete all", {H::DeleteAll{}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(history(c.call).validate(), c.valid) << c.what;
}

template <std::size_t... Index>
void expect_off_path_refused(std::index_sequence<Index...>) {
  const bool valid[] = {ExtensionDataCall{OffPathRequest<Index>{}}.validate()...};
  for (bool v : valid) EXPECT_FALSE(v);
}

TEST(ExtensionDataCall, OffPathRequestsAreAlwaysRefused) {
  expect_off_path_refused(std::index_sequence<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 20>{});
  EXPECT_EQ(ExtensionDataCall{OffPathRequest<20>{}}.value.index(), 20u);
  EXPECT_EQ(ExtensionDataCall{OffPathRequest<7>{}}.value.index(), 7u);
  EXPECT_EQ(history(H{H::DeleteAll{}}).value.index(), 19u);
}

}  // namespace
}  // namespace corvane_core::extension_data
