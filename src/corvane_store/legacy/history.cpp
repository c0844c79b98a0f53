#include "corvane_store/legacy/history.hpp"

#include <algorithm>

#include "corvane_base/text.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"

namespace corvane_store::legacy {

namespace {

// The length limits are measured on the stored bytes, so that a long text is never handed over at all.
constexpr std::string_view kLegacyHistoryQuery =
    "SELECT url, title, visited_at FROM history\n"
    "    WHERE length(CAST(url AS BLOB)) <= 8192\n"
    "    AND length(CAST(title AS BLOB)) <= 4096\n"
    "    ORDER BY visited_at DESC, id DESC\n"
    "    LIMIT 50000";

bool history_row_is_text(const corvane_sqlite::Statement& row, int column) {
  return row.column_type(column) == corvane_sqlite::ColumnType::Text &&
         corvane_base::text::is_valid_utf8(row.column_text(column));
}

}  // namespace

std::vector<LegacyVisit> read_legacy_history(corvane_sqlite::Database& old_database) {
  std::vector<LegacyVisit> visits;
  auto statement = old_database.prepare(kLegacyHistoryQuery);
  if (!statement) return visits;
  std::size_t total_bytes = 0;
  while (visits.size() < kMaxLegacyVisits) {
    auto more = statement->step();
    if (!more || !*more) break;
    if (!history_row_is_text(*statement, 0) || !history_row_is_text(*statement, 1) ||
        statement->column_type(2) != corvane_sqlite::ColumnType::Integer) {
      continue;
    }
    const std::string_view url = statement->column_text(0);
    if (!corvane_core::navigation::is_allowed_str(url)) continue;
    std::string title = corvane_core::item::sanitize_page_title(statement->column_text(1));
    const std::size_t row_bytes = url.size() + title.size();
    if (row_bytes > kMaxLegacyHistoryBytes - total_bytes) break;
    total_bytes += row_bytes;
    visits.push_back({std::string(url), std::move(title), statement->column_int(2)});
  }
  std::reverse(visits.begin(), visits.end());
  return visits;
}

}  // namespace corvane_store::legacy
