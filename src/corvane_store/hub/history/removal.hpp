#pragma once
// The deletions of a profile's history: forgetting addresses, clearing a time range or everything, and the
// page icons of forgotten pages. Each runs in one transaction with the full-text index's secure delete on,
// so the words of what was deleted do not stay readable in the database file; the connection's
// secure_delete PRAGMA does the same for the table pages themselves.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::history {

// Deletes the page icons of the addresses that parse and have a page key; the first failure ends it.
corvane_base::Result<void, StoreError> forget_page_icons(corvane_sqlite::Database& database,
                                                         std::span<const std::string> urls);

// Deletes every visit of each address, and its page icon: the number of visits deleted.
corvane_base::Result<std::uint64_t, StoreError> forget_history_urls(corvane_sqlite::Database& database,
                                                                    std::span<const std::string> urls);

// Deletes the visits, past searches, page icons and zoom entries from `since` (Unix seconds) on, or all of
// them, and always all blocker statistics: the number of visits deleted. Origin icons, chats and the site
// lists stay.
corvane_base::Result<std::uint64_t, StoreError> clear_history(corvane_sqlite::Database& database,
                                                              std::optional<std::int64_t> since);

}  // namespace corvane_store::hub::history
