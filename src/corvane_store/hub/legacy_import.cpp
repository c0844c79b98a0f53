#include "corvane_store/hub/legacy_import.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/authoritative.hpp"
#include "corvane_store/hub/deletion/journal.hpp"
#include "corvane_store/hub/files.hpp"
#include "corvane_store/hub/history/visits.hpp"
#include "corvane_store/hub/session_store.hpp"
#include "corvane_store/legacy/history.hpp"
#include "corvane_store/legacy/session.hpp"

namespace corvane_store::hub::legacy_import {

namespace {

constexpr std::int64_t kImportSessionBytes = 16'777'216;

StoreError import_invalid() {
  return StoreError::message("invalid legacy browser database");
}

// What the import takes from the legacy file: its session and its history, read in one go before anything
// is written, so the file is closed again before the first write.
struct LegacyContents {
  corvane_core::session::SessionState session;
  std::vector<legacy::LegacyVisit> visits;
};

corvane_base::Result<LegacyContents, StoreError> import_read_legacy(const std::filesystem::path& file) {
  auto opened = open_database_file(file, OpenMode::ReadOnly);
  if (!opened) return std::unexpected(import_invalid());
  auto& legacy_database = opened->connection;
  std::optional<std::string> text;
  {
    auto select = legacy_database.prepare(
        "SELECT CASE WHEN length(CAST(data AS BLOB)) <= ?1 THEN data END FROM session WHERE id = 1");
    if (!select || !select->bind_int(1, kImportSessionBytes)) return std::unexpected(import_invalid());
    auto row = select->step();
    if (!row || !*row || select->column_is_null(0)) return std::unexpected(import_invalid());
    text = std::string(select->column_text(0));
  }
  auto session = legacy::decode_session(text);
  if (!session) return std::unexpected(import_invalid());
  return LegacyContents{std::move(*session), legacy::read_legacy_history(legacy_database)};
}

corvane_base::Result<void, StoreError> import_history(corvane_sqlite::Database& profile,
                                                      const std::vector<legacy::LegacyVisit>& visits,
                                                      const ImportServices& services) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(profile));
  // The copy, its cut, its marker and the pruning commit together: a resumed import finds the marker and
  // copies nothing, or finds no row of the copy and copies everything.
  bool imported = false;
  {
    auto marker = TRY(profile.cached("SELECT value = '1' FROM settings WHERE key = ?1"));
    TRY(marker->bind_text(1, kHistoryImportedKey));
    imported = TRY(marker->step()) && marker->column_int(0) == 1;
  }
  if (!imported) {
    {
      auto insert = TRY(profile.cached("INSERT INTO history(url, title, visited_at) VALUES (?1, ?2, ?3)"));
      for (const auto& visit : visits) {
        TRY(insert->bind_text(1, visit.url));
        TRY(insert->bind_text(2, visit.title));
        TRY(insert->bind_int(3, visit.visited_at));
        TRY(insert->run());
        insert->reset();
      }
    }
    auto cut =
        TRY(profile.cached("DELETE FROM history WHERE id IN "
                           "(SELECT id FROM history ORDER BY visited_at DESC, id DESC LIMIT -1 OFFSET ?1)"));
    TRY(cut->bind_int(1, kKeptVisits));
    TRY(cut->run());
    auto marker = TRY(profile.cached(
        "INSERT INTO settings(key, value) VALUES(?1, '1') ON CONFLICT(key) DO UPDATE SET value = '1'"));
    TRY(marker->bind_text(1, kHistoryImportedKey));
    TRY(marker->run());
    if (services.prune_history) TRY(services.prune_history(profile));
  }
  TRY(transaction.commit());
  return {};
}

}  // namespace

ImportServices store_import_services() {
  ImportServices services;
  services.profile_connection = [](Hub& hub, const corvane_core::ids::ProfileId& profile) {
    return hub.connection_for(profile);
  };
  services.prune_history = history::enforce_byte_budget;
  return services;
}

corvane_base::Result<void, StoreError> import_legacy_database(Hub& hub, const std::filesystem::path& file,
                                                              const ImportServices& services) {
  auto done = [&](std::string_view step) {
    if (services.after_step) services.after_step(step);
  };
  const LegacyContents contents = TRY(import_read_legacy(file));
  auto& meta = hub.meta();
  {
    auto started =
        TRY(meta.cached("INSERT INTO settings(key, value) VALUES(?1, 'started') "
                        "ON CONFLICT(key) DO UPDATE SET value = 'started'"));
    TRY(started->bind_text(1, kImportStateKey));
    TRY(started->run());
  }
  done(kStepStarted);
  // A resumed import finds the session it wrote before and keeps it.
  if (!TRY(deletion::snapshot_exists(meta))) {
    TRY(session_store::write_session(hub, contents.session));
    // The commit registered the session's profiles.
    hub.set_registry(TRY(deletion::read_registry(meta)));
  }
  done(kStepSession);
  const auto stored = TRY(hub.load_authoritative());
  if (!stored || stored->session.profiles.empty()) {
    return std::unexpected(StoreError::message("legacy import produced no persistent profile"));
  }
  auto* profile = TRY(services.profile_connection(hub, stored->session.profiles.front().id));
  TRY(import_history(*profile, contents.visits, services));
  done(kStepHistory);
  {
    auto complete = TRY(meta.cached("UPDATE settings SET value = 'complete' WHERE key = ?1"));
    TRY(complete->bind_text(1, kImportStateKey));
    TRY(complete->run());
  }
  done(kStepComplete);
  TRY(retire_legacy_database(file));
  return {};
}

}  // namespace corvane_store::hub::legacy_import
