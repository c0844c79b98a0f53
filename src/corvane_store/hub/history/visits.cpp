#include "corvane_store/hub/history/visits.hpp"

#include <chrono>

#include "corvane_base/log.hpp"

namespace corvane_store::hub::history {

namespace {

constexpr std::string_view kVisitsLogTarget = "corvane_store::hub::history";

corvane_base::Result<void, StoreError> write_one_visit(corvane_sqlite::Database& database,
                                                       std::string_view url, std::string_view title,
                                                       std::int64_t visited_at) {
  auto statement = TRY(database.cached("INSERT INTO history(url, title, visited_at) VALUES(?1, ?2, ?3)"));
  TRY(statement->bind_text(1, url));
  TRY(statement->bind_text(2, title));
  TRY(statement->bind_int(3, visited_at));
  TRY(statement->run());
  return {};
}

}  // namespace

bool write_visits(Hub& hub, PendingVisits& visits) {
  bool all = true;
  const auto now_seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  for (auto entry = visits.begin(); entry != visits.end();) {
    auto* database = hub.profile(entry->first.first);
    // A profile without an open database has nowhere to keep its visits.
    if (database == nullptr) {
      entry = visits.erase(entry);
      continue;
    }
    auto written = write_one_visit(*database, entry->first.second, entry->second, now_seconds);
    if (!written) {
      corvane_base::log::error(kVisitsLogTarget, "visit write failed",
                               {{"error", to_string(written.error())}});
      all = false;
      ++entry;
      continue;
    }
    entry = visits.erase(entry);
  }
  return all;
}

}  // namespace corvane_store::hub::history
