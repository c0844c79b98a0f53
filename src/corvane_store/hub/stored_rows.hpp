#pragma once
// The one-column, one-row reads that the store's document readers share: the JSON text kept in the single
// row of a table, read by the reader's fixed query.
//
//   std::optional<std::string> text = TRY(read_single_text(db, "SELECT state FROM tiro_home_v1 WHERE id=1"));

#include <optional>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::stored_rows {

// The first column of the query's first row as text; none when the query gives no row. The statement is
// taken from the connection's cache and let go before this returns.
corvane_base::Result<std::optional<std::string>, StoreError> read_single_text(corvane_sqlite::Database& db,
                                                                              std::string_view sql);

// A reader's refusal with the store's own message.
std::unexpected<StoreError> refusal(std::string_view message);

}  // namespace corvane_store::hub::stored_rows
