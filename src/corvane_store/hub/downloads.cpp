#include "corvane_store/hub/downloads.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "corvane_core/downloads/calls.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/stored_rows.hpp"

namespace corvane_store::hub::downloads {

namespace {

namespace core_downloads = corvane_core::downloads;

std::optional<core_downloads::FileIdentity> download_identity_to_core(
    const std::optional<FileIdentity>& stored) {
  if (!stored) return std::nullopt;
  return core_downloads::FileIdentity{
      .volume = stored->volume,
      .file = stored->file,
      .file_high = stored->file_high,
      .bytes = stored->bytes,
      .modified = stored->modified,
  };
}

using core_downloads::DownloadReply;
using core_downloads::DownloadRequest;

constexpr std::int64_t kDownloadMaxRevision = std::numeric_limits<std::uint32_t>::max();

DownloadReply download_failed(core_downloads::DownloadError error) {
  return DownloadReply{DownloadReply::Failed{error}};
}

DownloadReply download_done() {
  return DownloadReply{DownloadReply::Done{}};
}

bool download_terminal(const core_downloads::DownloadRecord& record) {
  return record.state > core_downloads::DownloadState::Finalizing;
}

// The payloads a query selects in its first column, each read back as a record.
corvane_base::Result<std::vector<core_downloads::DownloadRecord>, StoreError> download_payloads(
    corvane_sqlite::Statement& rows) {
  std::vector<core_downloads::DownloadRecord> records;
  while (TRY(rows.step())) records.push_back(TRY(read_download_record(rows.column_text(0))));
  return records;
}

corvane_base::Result<std::optional<core_downloads::DownloadRecord>, StoreError> download_stored(
    corvane_sqlite::Database& db, std::string_view sql, const corvane_core::ids::DownloadId& id) {
  auto statement = TRY(db.cached(sql));
  TRY(statement->bind_text(1, id.to_string()));
  if (!TRY(statement->step())) return std::optional<core_downloads::DownloadRecord>{};
  return std::optional<core_downloads::DownloadRecord>{TRY(read_download_record(statement->column_text(0)))};
}

corvane_base::Result<DownloadReply, StoreError> download_save(corvane_sqlite::Database& db,
                                                              const core_downloads::DownloadRecord& record) {
  if (!core_downloads::validate(record)) return download_failed(core_downloads::DownloadError::Invalid);
  const std::string payload = corvane_json::to_json(record);
  if (payload.size() > kMaxDownloadPayloadBytes)
    return download_failed(core_downloads::DownloadError::Invalid);
  const std::string id = record.id.to_string();
  const bool terminal = download_terminal(record);

  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  bool stored_before = false;
  {
    auto stored = TRY(db.cached("SELECT session,revision,terminal,payload FROM downloads WHERE id=?1"));
    TRY(stored->bind_text(1, id));
    stored_before = TRY(stored->step());
    if (stored_before) {
      if (stored->column_text(3) == payload) return download_done();
      const bool same_session = stored->column_text(0) == record.session;
      if (!same_session || stored->column_int(2) != 0 || record.revision <= stored->column_int(1)) {
        return download_failed(core_downloads::DownloadError::Invalid);
      }
    }
  }
  if (!stored_before) {
    // The oldest finished records make room until at most 9,999 rows remain; a table full of active
    // downloads refuses the new one.
    auto prune = TRY(db.cached(
        "DELETE FROM downloads WHERE id IN (SELECT id FROM downloads WHERE terminal=1 ORDER BY id ASC "
        "LIMIT max(0,(SELECT count(*) FROM downloads)-9999))"));
    TRY(prune->run());
    auto count = TRY(db.cached("SELECT count(*) FROM downloads"));
    TRY(count->step());
    if (count->column_int(0) >= kMaxDownloadRows)
      return download_failed(core_downloads::DownloadError::Capacity);
  }
  if (record.staging && record.staging_identity) {
    auto others = TRY(db.cached("SELECT count(*) FROM download_cleanup WHERE id<>?1"));
    TRY(others->bind_text(1, id));
    TRY(others->step());
    if (others->column_int(0) > kMaxDownloadRows - 1) {
      return download_failed(core_downloads::DownloadError::Capacity);
    }
    auto entry =
        TRY(db.cached("INSERT INTO download_cleanup(id,session,terminal,payload) VALUES(?1,?2,?3,?4) "
                      "ON CONFLICT(id) DO UPDATE SET terminal=excluded.terminal,payload=excluded.payload "
                      "WHERE download_cleanup.session=excluded.session"));
    TRY(entry->bind_text(1, id));
    TRY(entry->bind_text(2, record.session));
    TRY(entry->bind_int(3, terminal ? 1 : 0));
    TRY(entry->bind_text(4, payload));
    TRY(entry->run());
  }
  if (terminal) {
    auto release = TRY(db.cached(
        "UPDATE download_cleanup SET terminal=?3,payload=json_set(payload,'$.writer_released',json(?4)) "
        "WHERE id=?1 AND session=?2"));
    TRY(release->bind_text(1, id));
    TRY(release->bind_text(2, record.session));
    TRY(release->bind_int(3, record.writer_released ? 1 : 0));
    TRY(release->bind_text(4, record.writer_released ? "true" : "false"));
    TRY(release->run());
  }
  auto upsert =
      TRY(db.cached("INSERT INTO downloads(id,session,revision,terminal,payload) VALUES(?1,?2,?3,?4,?5) "
                    "ON CONFLICT(id) DO UPDATE SET revision=excluded.revision,terminal=excluded.terminal,"
                    "payload=excluded.payload"));
  TRY(upsert->bind_text(1, id));
  TRY(upsert->bind_text(2, record.session));
  TRY(upsert->bind_int(3, record.revision));
  TRY(upsert->bind_int(4, terminal ? 1 : 0));
  TRY(upsert->bind_text(5, payload));
  TRY(upsert->run());
  TRY(transaction.commit());
  return download_done();
}

// The active ids as the JSON array the statements read with json_each.
std::string download_cohort(std::span<const corvane_core::ids::DownloadId> active) {
  std::string out = "[";
  for (const auto& id : active) {
    if (out.size() > 1) out += ',';
    out += '"' + id.to_string() + '"';
  }
  return out + "]";
}

// Every record still active that is not a running download of `session` becomes interrupted: its session
// ended, or the engine no longer runs it.
corvane_base::Result<void, StoreError> download_interrupt_stale(corvane_sqlite::Database& db,
                                                                const corvane_core::ids::DownloadId& session,
                                                                const std::string& cohort) {
  auto update = TRY(db.cached(
      "UPDATE downloads SET terminal=1,revision=min(revision+1,4294967295),"
      "payload=json_set(payload,'$.revision',min(revision+1,4294967295),'$.state','interrupted','$.error',"
      "'unavailable') WHERE terminal=0 AND (session<>?1 OR id NOT IN (SELECT value FROM json_each(?2)))"));
  TRY(update->bind_text(1, session.to_string()));
  TRY(update->bind_text(2, cohort));
  TRY(update->run());
  return {};
}

bool download_page_fits(std::size_t active, std::uint32_t limit) {
  return active <= core_downloads::kMaxActiveDownloads && limit >= 1 &&
         limit <= core_downloads::kMaxListLimit;
}

corvane_base::Result<void, StoreError> download_bind_cursor(
    corvane_sqlite::Statement& statement, const std::optional<corvane_core::ids::DownloadId>& cursor) {
  if (cursor) {
    TRY(statement.bind_text(1, cursor->to_string()));
  } else {
    TRY(statement.bind_null(1));
  }
  return {};
}

corvane_base::Result<DownloadReply, StoreError> download_page(corvane_sqlite::Database& db,
                                                              const DownloadRequest::Page& page) {
  if (!download_page_fits(page.active.size(), page.limit)) {
    return download_failed(core_downloads::DownloadError::Invalid);
  }
  TRY(download_interrupt_stale(db, page.session, download_cohort(page.active)));
  auto rows =
      TRY(db.cached("SELECT payload FROM downloads WHERE (?1 IS NULL OR id<?1) ORDER BY id DESC LIMIT ?2"));
  TRY(download_bind_cursor(*rows, page.cursor));
  TRY(rows->bind_int(2, page.limit));
  return DownloadReply{DownloadReply::Page{TRY(download_payloads(*rows))}};
}

corvane_base::Result<DownloadReply, StoreError> download_cleanup_page(
    corvane_sqlite::Database& db, const DownloadRequest::CleanupPage& page) {
  if (!download_page_fits(page.active.size(), page.limit)) {
    return download_failed(core_downloads::DownloadError::Invalid);
  }
  const std::string cohort = download_cohort(page.active);
  TRY(download_interrupt_stale(db, page.session, cohort));
  auto rows = TRY(db.cached(
      "SELECT payload FROM download_cleanup WHERE (?1 IS NULL OR id>?1) AND (session<>?2 OR terminal=1 "
      "OR id NOT IN (SELECT value FROM json_each(?3))) ORDER BY id LIMIT ?4"));
  TRY(download_bind_cursor(*rows, page.cursor));
  TRY(rows->bind_text(2, page.session.to_string()));
  TRY(rows->bind_text(3, cohort));
  TRY(rows->bind_int(4, page.limit));
  auto records = TRY(download_payloads(*rows));
  // No running download holds these files any more, whatever their records last said.
  for (auto& record : records) record.state = core_downloads::DownloadState::Interrupted;
  return DownloadReply{DownloadReply::Page{std::move(records)}};
}

corvane_base::Result<DownloadReply, StoreError> download_finish_cleanup(
    corvane_sqlite::Database& db, const DownloadRequest::FinishCleanup& finish) {
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  auto entry = TRY(download_stored(db, "SELECT payload FROM download_cleanup WHERE id=?1", finish.id));
  if (!entry) return download_done();
  if (entry->staging_identity != finish.identity)
    return download_failed(core_downloads::DownloadError::Invalid);
  auto record =
      TRY(download_stored(db, "SELECT payload FROM downloads WHERE id=?1 AND terminal=1", finish.id));
  if (record && record->staging_identity == finish.identity) {
    if (record->revision >= kDownloadMaxRevision) return stored_rows::refusal("download revision exhausted");
    record->staging.reset();
    record->staging_identity.reset();
    record->revision += 1;
    auto update = TRY(db.cached("UPDATE downloads SET revision=?2,payload=?3 WHERE id=?1"));
    TRY(update->bind_text(1, finish.id.to_string()));
    TRY(update->bind_int(2, record->revision));
    TRY(update->bind_text(3, corvane_json::to_json(*record)));
    TRY(update->run());
  }
  auto remove = TRY(db.cached("DELETE FROM download_cleanup WHERE id=?1"));
  TRY(remove->bind_text(1, finish.id.to_string()));
  TRY(remove->run());
  TRY(transaction.commit());
  return download_done();
}

// The stored preferences as they read, unchecked; the defaults while none are stored.
corvane_base::Result<core_downloads::DownloadPreferences, StoreError> download_stored_preferences(
    corvane_sqlite::Database& db) {
  auto text = TRY(stored_rows::read_single_text(db, "SELECT payload FROM download_preferences WHERE id=1"));
  if (!text) return core_downloads::DownloadPreferences{false, std::nullopt, std::nullopt};
  auto preferences = decode_download_preferences(*text);
  if (!preferences) return stored_rows::refusal(kInvalidDownloadPreferences);
  return std::move(*preferences);
}

corvane_base::Result<DownloadReply, StoreError> download_update_preferences(
    corvane_sqlite::Database& db, const DownloadRequest::UpdatePreferences& update) {
  auto preferences = TRY(download_stored_preferences(db));
  if (const bool* ask = std::get_if<bool>(&update.change)) {
    preferences.ask_destination = *ask;
  } else {
    const auto& directory = std::get<DownloadRequest::UpdatePreferences::Directory>(update.change);
    preferences.directory = directory.path;
    preferences.directory_identity = directory.identity;
  }
  if (!core_downloads::validate(preferences)) return download_failed(core_downloads::DownloadError::Invalid);
  auto write =
      TRY(db.cached("INSERT INTO download_preferences(id,payload) VALUES(1,?1) ON CONFLICT(id) DO UPDATE SET "
                    "payload=excluded.payload"));
  TRY(write->bind_text(1, corvane_json::to_json(preferences)));
  TRY(write->run());
  return DownloadReply{std::move(preferences)};
}

// Runs `sql` with the id bound as ?1: the number of rows it changed.
corvane_base::Result<std::int64_t, StoreError> download_changes(corvane_sqlite::Database& db,
                                                                std::string_view sql,
                                                                const std::string& bound) {
  auto statement = TRY(db.cached(sql));
  if (!bound.empty()) TRY(statement->bind_text(1, bound));
  TRY(statement->run());
  return db.changes();
}

corvane_base::Result<DownloadReply, StoreError> download_run(corvane_sqlite::Database& db,
                                                             const DownloadRequest& request) {
  using Request = DownloadRequest;
  if (const auto* save = std::get_if<Request::Save>(&request.value)) return download_save(db, save->record);
  if (const auto* page = std::get_if<Request::Page>(&request.value)) return download_page(db, *page);
  if (const auto* cleanup = std::get_if<Request::CleanupPage>(&request.value)) {
    return download_cleanup_page(db, *cleanup);
  }
  if (const auto* get = std::get_if<Request::Get>(&request.value)) {
    auto record = TRY(download_stored(db, "SELECT payload FROM downloads WHERE id=?1", get->id));
    return DownloadReply{DownloadReply::Record{std::move(record)}};
  }
  if (const auto* forget = std::get_if<Request::Forget>(&request.value)) {
    const auto removed =
        TRY(download_changes(db, "DELETE FROM downloads WHERE id=?1 AND terminal=1", forget->id.to_string()));
    return removed == 1 ? download_done() : download_failed(core_downloads::DownloadError::Invalid);
  }
  if (std::holds_alternative<Request::ClearFinished>(request.value)) {
    TRY(download_changes(db, "DELETE FROM downloads WHERE terminal=1", {}));
    return download_done();
  }
  if (const auto* since = std::get_if<Request::ClearSince>(&request.value)) {
    auto statement =
        TRY(db.cached("DELETE FROM downloads WHERE terminal=1 AND json_extract(payload,'$.created_at')>=?1"));
    TRY(statement->bind_int(1, since->since));
    TRY(statement->run());
    return download_done();
  }
  if (const auto* finish = std::get_if<Request::FinishCleanup>(&request.value)) {
    return download_finish_cleanup(db, *finish);
  }
  if (std::holds_alternative<Request::LoadPreferences>(request.value)) {
    auto preferences = TRY(download_stored_preferences(db));
    if (!core_downloads::validate(preferences)) return stored_rows::refusal(kInvalidDownloadDirectory);
    return DownloadReply{std::move(preferences)};
  }
  return download_update_preferences(db, std::get<Request::UpdatePreferences>(request.value));
}

}  // namespace

corvane_base::Result<core_downloads::DownloadRecord, corvane_json::Error> decode_download_record(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<DownloadRecord>(text));
  return core_downloads::DownloadRecord{
      .id = stored.id,
      .session = stored.session.to_string(),
      .revision = stored.revision,
      .created_at = stored.created_at,
      .filename = std::move(stored.filename),
      .source = std::move(stored.source),
      .source_is_context = stored.source_is_context,
      .state = stored.state,
      .received = stored.received,
      .total = stored.total,
      .error = stored.error,
      .destination = std::move(stored.destination),
      .staging = std::move(stored.staging),
      .staging_identity = download_identity_to_core(stored.staging_identity),
      .identity = download_identity_to_core(stored.identity),
      .writer = stored.writer,
      .writer_released = stored.writer_released,
      .insecure = stored.insecure,
  };
}

corvane_base::Result<core_downloads::DownloadPreferences, corvane_json::Error> decode_download_preferences(
    std::string_view text) {
  auto stored = TRY(corvane_json::from_text<DownloadPreferences>(text));
  return core_downloads::DownloadPreferences{
      .ask_destination = stored.ask_destination,
      .directory = std::move(stored.directory),
      .directory_identity = std::move(stored.directory_identity),
  };
}

corvane_base::Result<core_downloads::DownloadRecord, StoreError> read_download_record(
    std::string_view payload) {
  if (payload.size() > kMaxDownloadPayloadBytes) return stored_rows::refusal(kOversizedDownloadRecord);
  auto record = decode_download_record(payload);
  if (!record) return stored_rows::refusal(kInvalidDownloadRecord);
  if (!core_downloads::validate(*record)) return stored_rows::refusal(kInvalidDownloadMetadata);
  return std::move(*record);
}

corvane_base::Result<std::optional<core_downloads::DownloadPreferences>, StoreError>
read_download_preferences(corvane_sqlite::Database& db) {
  auto text = TRY(stored_rows::read_single_text(db, "SELECT payload FROM download_preferences WHERE id=1"));
  if (!text) return std::optional<core_downloads::DownloadPreferences>{};
  auto preferences = decode_download_preferences(*text);
  if (!preferences) return stored_rows::refusal(kInvalidDownloadPreferences);
  if (!core_downloads::validate(*preferences)) return stored_rows::refusal(kInvalidDownloadDirectory);
  return std::optional<core_downloads::DownloadPreferences>{std::move(*preferences)};
}

}  // namespace corvane_store::hub::downloads

namespace corvane_store::hub::downloads {

DownloadReply serve_download_request(corvane_sqlite::Database& db, const DownloadRequest& request) {
  auto reply = download_run(db, request);
  if (!reply) return download_failed(core_downloads::DownloadError::Storage);
  return std::move(*reply);
}

DownloadReply recovery_profiles(
    std::span<const corvane_core::ids::ProfileId> registry,
    const corvane_base::Result<std::vector<corvane_core::ids::ProfileId>, StoreError>& journal) {
  if (registry.size() > kMaxRecoveryProfiles || !journal) {
    return download_failed(core_downloads::DownloadError::Storage);
  }
  std::vector<corvane_core::ids::ProfileId> profiles(registry.begin(), registry.end());
  profiles.insert(profiles.end(), journal->begin(), journal->end());
  std::sort(profiles.begin(), profiles.end());
  profiles.erase(std::unique(profiles.begin(), profiles.end()), profiles.end());
  return DownloadReply{DownloadReply::Profiles{std::move(profiles)}};
}

bool serves_deleted_profile(const DownloadRequest& request) {
  if (const auto* save = std::get_if<DownloadRequest::Save>(&request.value))
    return download_terminal(save->record);
  return std::holds_alternative<DownloadRequest::CleanupPage>(request.value) ||
         std::holds_alternative<DownloadRequest::FinishCleanup>(request.value);
}

}  // namespace corvane_store::hub::downloads
