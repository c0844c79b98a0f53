#include "corvane_store/hub/downloads.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::downloads {
namespace {

namespace core_downloads = corvane_core::downloads;

constexpr std::string_view kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
constexpr std::string_view kSession = "01BX5ZZKBKACTAV9WEVGEMMVRZ";

// A record text with its required keys, and `extra` members after them (or in place of one when `drop`
// names it).
std::string record(std::string_view extra = "", std::string_view drop = "") {
  const std::pair<std::string_view, std::string> members[] = {
      {"id", '"' + std::string(kId) + '"'},
      {"session", '"' + std::string(kSession) + '"'},
      {"revision", "1"},
      {"created_at", "1700000000"},
      {"filename", R"("report.pdf")"},
      {"source", R"("https://example.com")"},
      {"state", R"("receiving")"},
      {"received", "10"},
  };
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (key == drop) continue;
    if (out.size() > 1) out += ',';
    out += '"' + std::string(key) + "\":" + value;
  }
  if (!extra.empty()) out += std::string(out.size() > 1 ? "," : "") + std::string(extra);
  return out + "}";
}

TEST(StoredDownloadRecord, LeftOutKeysReadAsFalseOrNone) {
  auto decoded = decode_download_record(record());
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
  EXPECT_EQ(decoded->id.to_string(), kId);
  EXPECT_EQ(decoded->session, kSession);
  EXPECT_FALSE(decoded->source_is_context);
  EXPECT_FALSE(decoded->writer_released);
  EXPECT_FALSE(decoded->insecure);
  EXPECT_EQ(decoded->total, std::nullopt);
  EXPECT_EQ(decoded->error, std::nullopt);
  EXPECT_EQ(decoded->destination, std::nullopt);
  EXPECT_EQ(decoded->staging, std::nullopt);
  EXPECT_EQ(decoded->staging_identity, std::nullopt);
  EXPECT_EQ(decoded->identity, std::nullopt);
  EXPECT_EQ(decoded->writer, std::nullopt);
}

TEST(StoredDownloadRecord, ReadsNestedRecordsAndNames) {
  auto full = decode_download_record(record(
      R"("total":20,"error":"disk_full","identity":{"volume":1,"file":2,"bytes":3,"modified":[1700000000,5]},)"
      R"("staging_identity":[4,5,6,7,null],"writer":{"process":9,"created":10},"writer_released":true)"));
  ASSERT_TRUE(full.has_value()) << full.error().display();
  EXPECT_EQ(full->error, core_downloads::DownloadError::DiskFull);
  EXPECT_EQ(full->identity, (core_downloads::FileIdentity{
                                1, 2, 0, 3, std::tuple<std::int64_t, std::int64_t>{1'700'000'000, 5}}));
  EXPECT_EQ(full->staging_identity, (core_downloads::FileIdentity{4, 5, 6, 7, std::nullopt}));
  EXPECT_EQ(full->writer, (core_downloads::DownloadWriter{9, 10}));
  EXPECT_TRUE(full->writer_released);

  auto negative_time = decode_download_record(record(R"("created_at":-1)", "created_at"));
  ASSERT_TRUE(negative_time.has_value()) << negative_time.error().display();
  EXPECT_EQ(negative_time->created_at, -1);

  // The array form: the two trailing flags may be left out, nothing else may.
  const std::string prefix =
      "[\"" + std::string(kId) + "\",\"" + std::string(kSession) +
      R"(",1,0,"a.txt","https://example.com",false,"completed",5,null,null,null,null,null,null,null)";
  auto positional = decode_download_record(prefix + "]");
  ASSERT_TRUE(positional.has_value()) << positional.error().display();
  EXPECT_EQ(positional->state, core_downloads::DownloadState::Completed);
  EXPECT_FALSE(positional->insecure);
  auto with_flags = decode_download_record(prefix + ",true,true]");
  ASSERT_TRUE(with_flags.has_value()) << with_flags.error().display();
  EXPECT_TRUE(with_flags->insecure);
}

TEST(StoredDownloadRecord, RefusesWithTheReadersMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string id25(kId.substr(0, 25));
  const Case cases[] = {
      {record("", "received"), "missing field `received`"},
      {R"({"session":")" + std::string(kSession) + R"(","revision":1})", "missing field `id`"},
      {record(R"("source_is_context":null)"), "invalid type: null, expected a boolean"},
      {record(R"("writer_released":null)"), "invalid type: null, expected a boolean"},
      {record(R"("insecure":null)"), "invalid type: null, expected a boolean"},
      {record(R"("id":")" + id25 + "\"", "id"), "invalid DownloadId"},
      {record(R"("id":")" + std::string(kId) + "0\"", "id"), "invalid DownloadId"},
      {record(R"("session":")" + id25 + "\"", "session"), "invalid DownloadId"},
      {record(R"("session":7)", "session"), "invalid type: integer `7`, expected a string"},
      {record(R"("state":"Completed")", "state"),
       "unknown variant `Completed`, expected one of `pending`, `receiving`, `paused`, `held`, `cancelling`, "
       "`finalizing`, `completed`, `cancelled`, `interrupted`, `failed`"},
      {record(R"("error":"quota")"),
       "unknown variant `quota`, expected one of `invalid`, `unavailable`, `unsupported`, `capacity`, "
       "`storage`, "
       "`destination`, `permission`, `network`, `connection_lost`, `timeout`, `authentication`, "
       "`certificate`, "
       "`server`, `source`, `file_busy`, `file_too_large`, `integrity`, `runtime`, `disk_full`, "
       "`protection`, "
       "`missing_file`, `changed_file`, `cancelled`"},
      {record(R"("received":-1)", "received"), "invalid value: integer `-1`, expected u64"},
      {record(R"("revision":4294967296)", "revision"), "invalid value: integer `4294967296`, expected u32"},
      {record(R"("total":1.5)"), "invalid type: floating point `1.5`, expected u64"},
      {record(R"("identity":{"volume":1,"file":2,"bytes":3,"modified":[1700000000]})"),
       "invalid length 1, expected a tuple of size 2"},
      {record(R"("identity":{"volume":1,"file":2,"modified":null})"), "missing field `bytes`"},
      {record(R"("writer":{"process":4294967296,"created":1})"),
       "invalid value: integer `4294967296`, expected u32"},
      {record(R"("Insecure":true)"),
       "unknown field `Insecure`, expected one of `id`, `session`, `revision`, `created_at`, `filename`, "
       "`source`, "
       "`source_is_context`, `state`, `received`, `total`, `error`, `destination`, `staging`, "
       "`staging_identity`, "
       "`identity`, `writer`, `writer_released`, `insecure`"},
      {record(R"("revision":2)"), "duplicate field `revision`"},
      {"[\"" + std::string(kId) + "\",\"" + std::string(kSession) +
           R"(",1,0,"a.txt","https://example.com",false,"completed",5,null])",
       "invalid length 10, expected struct DownloadRecord with 18 elements"},
      {"true", "invalid type: boolean `true`, expected struct DownloadRecord"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_download_record(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

TEST(StoredDownloadRecord, TheReaderReportsItsOwnMessages) {
  core_downloads::DownloadRecord stored = *decode_download_record(record());
  stored.state = core_downloads::DownloadState::Completed;
  stored.destination = "/home/person/Downloads/report.pdf";
  stored.identity = core_downloads::FileIdentity{1, 2, 3, 4, std::tuple<std::int64_t, std::int64_t>{5, 6}};
  stored.writer = core_downloads::DownloadWriter{7, 8};
  const std::string written = corvane_json::to_json(stored);
  EXPECT_EQ(read_download_record(written), stored);

  std::string padded = written;
  padded.append(kMaxDownloadPayloadBytes - padded.size(), ' ');
  EXPECT_EQ(read_download_record(padded), stored);  // whitespace after the value, at the limit

  struct Case {
    std::string payload;
    std::string_view message;
  };
  const Case cases[] = {
      {padded + " ", kOversizedDownloadRecord},
      {std::string(kMaxDownloadPayloadBytes + 1, '{'), kOversizedDownloadRecord},
      {record("", "source"), kInvalidDownloadRecord},
      {"", kInvalidDownloadRecord},
      {record(R"("state":"completed")", "state"), kInvalidDownloadMetadata},  // no destination, no identity
      {record(R"("revision":0)", "revision"), kInvalidDownloadMetadata},
      {record(R"("source":"https://example.com/page")", "source"), kInvalidDownloadMetadata},
  };
  for (const auto& c : cases) {
    auto result = read_download_record(c.payload);
    ASSERT_FALSE(result.has_value()) << c.payload.substr(0, 80);
    EXPECT_EQ(to_string(result.error()), c.message) << c.payload.substr(0, 80);
  }
}

TEST(StoredDownloadPreferences, DecodesAndRefuses) {
  auto only_ask = decode_download_preferences(R"({"ask_destination":true})");
  ASSERT_TRUE(only_ask.has_value()) << only_ask.error().display();
  EXPECT_EQ(*only_ask, (core_downloads::DownloadPreferences{true, std::nullopt, std::nullopt}));

  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"ask_destination":true,"Directory":"/x"})",
       "unknown field `Directory`, expected one of `ask_destination`, `directory`, `directory_identity`"},
      {R"({"directory":null})", "missing field `ask_destination`"},
      {R"([true,null])", "invalid length 2, expected struct DownloadPreferences with 3 elements"},
      {R"({"ask_destination":"yes"})", "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_download_preferences(c.text);
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(decoded.error().message(), c.message) << c.text;
  }
}

TEST(StoredDownloadPreferences, ReadsTheRowOfTheProfileDatabase) {
  corvane_base::TempDir dir("stored-downloads");
  auto db = schema_test_support::open_profile_file(dir / "profile.sqlite");
  schema_test_support::build_to(db, migrations::profile_family(), migrations::kProfileVersion);
  EXPECT_EQ(read_download_preferences(db), std::nullopt);

  const core_downloads::DownloadPreferences preferences{false, "/home/person/Downloads", std::nullopt};
  auto insert = db.prepare("INSERT OR REPLACE INTO download_preferences (id, payload) VALUES (1, ?1)");
  ASSERT_TRUE(insert.has_value());
  ASSERT_TRUE(insert->bind_text(1, corvane_json::to_json(preferences)));
  ASSERT_TRUE(insert->run());
  EXPECT_EQ(read_download_preferences(db), preferences);

  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"({"ask_destination":true,"directory":"relative/path"})", kInvalidDownloadDirectory},
      {R"({"ask_destination":true,"directory_identity":"0123"})", kInvalidDownloadDirectory},
      {R"({"ask":true})", kInvalidDownloadPreferences},
  };
  for (const auto& [payload, message] : refused) {
    insert->reset();
    ASSERT_TRUE(insert->bind_text(1, payload));
    ASSERT_TRUE(insert->run());
    auto result = read_download_preferences(db);
    ASSERT_FALSE(result.has_value()) << payload;
    EXPECT_EQ(to_string(result.error()), message);
  }
}

// The download tables of a profile database on the store's real schema.
class DownloadTablesTest : public ::testing::Test {
 protected:
  using Request = core_downloads::DownloadRequest;
  using Reply = core_downloads::DownloadReply;

  void SetUp() override {
    db_.emplace(schema_test_support::open_profile_file(dir_ / "profile.sqlite"));
    schema_test_support::build_to(*db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  core_downloads::DownloadRecord download(
      core_downloads::DownloadState state = core_downloads::DownloadState::Receiving,
      std::string session = std::string(kSession)) {
    core_downloads::DownloadRecord record;
    // Ids in creation order, as the engine's ids are.
    record.id = corvane_core::ids::DownloadId::generate_at(std::chrono::system_clock::now() +
                                                           std::chrono::milliseconds(++created_));
    record.session = std::move(session);
    record.revision = 1;
    record.created_at = 1'700'000'000;
    record.filename = "report.pdf";
    record.source = "https://example.com";
    record.state = state;
    if (state == core_downloads::DownloadState::Completed) {
      record.destination = "/home/person/Downloads/report.pdf";
      record.identity = core_downloads::FileIdentity{1, 2, 0, 10, std::nullopt};
    }
    return record;
  }

  Reply serve(Request::Save save) { return serve_download_request(*db_, Request{std::move(save)}); }
  Reply serve(auto value) { return serve_download_request(*db_, Request{std::move(value)}); }

  static bool done(const Reply& reply) { return std::holds_alternative<Reply::Done>(reply.value); }
  static std::optional<core_downloads::DownloadError> failed(const Reply& reply) {
    const auto* failure = std::get_if<Reply::Failed>(&reply.value);
    return failure ? std::optional(failure->error) : std::nullopt;
  }
  static std::vector<core_downloads::DownloadRecord> page(const Reply& reply) {
    const auto* listed = std::get_if<Reply::Page>(&reply.value);
    EXPECT_NE(listed, nullptr);
    return listed ? listed->records : std::vector<core_downloads::DownloadRecord>{};
  }
  std::optional<core_downloads::DownloadRecord> stored(const corvane_core::ids::DownloadId& id) {
    auto reply = serve(Request::Get{id});
    const auto* record = std::get_if<Reply::Record>(&reply.value);
    EXPECT_NE(record, nullptr);
    return record ? record->record : std::nullopt;
  }
  std::int64_t rows(std::string_view table) {
    return schema_test_support::query_int(*db_, "SELECT count(*) FROM " + std::string(table));
  }
  // `count` stored rows with ids after every id generated now, the first `finished` of them terminal.
  void fill(std::int64_t count, std::int64_t finished) {
    const std::string sql =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) +
        ") INSERT INTO downloads(id, session, revision, terminal, payload) SELECT "
        "printf('00000000000000000000%06d', "
        "i), '" +
        std::string(kSession) + "', 1, i <= " + std::to_string(finished) + ", '{}' FROM n";
    ASSERT_EQ(schema_test_support::exec_text(*db_, sql), "(success)");
  }

  corvane_base::TempDir dir_{"download-tables"};
  std::optional<corvane_sqlite::Database> db_;
  int created_ = 0;
};

TEST_F(DownloadTablesTest, ASavedRecordReadsBackAndASecondEqualSaveWritesNothing) {
  auto record = download();
  record.total = 2048;
  record.writer = core_downloads::DownloadWriter{4242, 77};
  EXPECT_TRUE(done(serve(Request::Save{record})));
  EXPECT_EQ(stored(record.id), record);
  EXPECT_EQ(schema_test_support::query_text(*db_, "SELECT payload FROM downloads"),
            corvane_json::to_json(record));

  ASSERT_EQ(schema_test_support::exec_text(
                *db_,
                "CREATE TEMP TABLE writes(n INTEGER); CREATE TEMP TRIGGER count_writes AFTER UPDATE ON "
                "main.downloads BEGIN INSERT INTO writes VALUES (1); END"),
            "(success)");
  EXPECT_TRUE(done(serve(Request::Save{record})));
  EXPECT_EQ(schema_test_support::query_int(*db_, "SELECT count(*) FROM writes"), 0);

  auto progressed = record;
  progressed.revision = 2;
  progressed.received = 512;
  EXPECT_TRUE(done(serve(Request::Save{progressed})));
  EXPECT_EQ(stored(record.id), progressed);
  EXPECT_EQ(schema_test_support::query_int(*db_, "SELECT count(*) FROM writes"), 1);
  EXPECT_EQ(stored(corvane_core::ids::DownloadId::generate()), std::nullopt);
}

TEST_F(DownloadTablesTest, ASaveThatDoesNotFollowTheStoredRecordIsInvalid) {
  auto record = download();
  record.revision = 5;
  ASSERT_TRUE(done(serve(Request::Save{record})));
  auto finished = download(core_downloads::DownloadState::Cancelled);
  finished.revision = 5;
  ASSERT_TRUE(done(serve(Request::Save{finished})));

  auto equal = record;
  equal.received = 1;
  auto lower = equal;
  lower.revision = 4;
  auto other_session = record;
  other_session.revision = 6;
  other_session.session = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  auto over_terminal = finished;
  over_terminal.revision = 6;
  over_terminal.state = core_downloads::DownloadState::Failed;
  auto unchecked = download();
  unchecked.filename.clear();
  for (const auto& refused : {equal, lower, other_session, over_terminal, unchecked}) {
    EXPECT_EQ(failed(serve(Request::Save{refused})), core_downloads::DownloadError::Invalid)
        << refused.revision;
  }
  EXPECT_EQ(stored(record.id), record);
  EXPECT_EQ(stored(finished.id), finished);
  EXPECT_EQ(rows("downloads"), 2);
}

TEST_F(DownloadTablesTest, AFullTableDropsItsOldestFinishedRecordsOrRefuses) {
  fill(10'000, 2);
  auto record = download();
  EXPECT_TRUE(done(serve(Request::Save{record})));
  EXPECT_EQ(rows("downloads"), 10'000);
  EXPECT_EQ(rows("downloads WHERE terminal = 1"), 1);
  EXPECT_EQ(rows("downloads WHERE id = '00000000000000000000000001'"), 0);
  EXPECT_EQ(stored(record.id), record);
  EXPECT_TRUE(done(serve(Request::Save{download()})));
  EXPECT_EQ(rows("downloads WHERE terminal = 1"), 0);

  // Every row active: no room, and nothing written.
  EXPECT_EQ(failed(serve(Request::Save{download()})), core_downloads::DownloadError::Capacity);
  EXPECT_EQ(rows("downloads"), 10'000);
  // An existing record still takes its next revision.
  record.revision = 2;
  EXPECT_TRUE(done(serve(Request::Save{record})));
}

TEST_F(DownloadTablesTest, PagesInterruptWhatNoRunningDownloadHolds) {
  const std::string old_session = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  auto stale = download(core_downloads::DownloadState::Receiving, old_session);
  auto running = download();
  auto dropped = download();
  auto completed = download(core_downloads::DownloadState::Completed);
  for (const auto& record : {stale, running, dropped, completed})
    ASSERT_TRUE(done(serve(Request::Save{record})));

  const auto session = *corvane_core::ids::DownloadId::parse(kSession);
  auto first = page(serve(Request::Page{session, {running.id}, std::nullopt, 3}));
  ASSERT_EQ(first.size(), 3U);
  EXPECT_EQ(first[0].id, completed.id);
  EXPECT_EQ(first[1].id, dropped.id);
  EXPECT_EQ(first[2].id, running.id);
  EXPECT_EQ(first[1].state, core_downloads::DownloadState::Interrupted);
  EXPECT_EQ(first[1].error, core_downloads::DownloadError::Unavailable);
  EXPECT_EQ(first[1].revision, 2U);
  EXPECT_EQ(first[2], running);
  EXPECT_EQ(first[0], completed);

  auto rest = page(serve(Request::Page{session, {running.id}, first[2].id, 3}));
  ASSERT_EQ(rest.size(), 1U);
  EXPECT_EQ(rest[0].id, stale.id);
  EXPECT_EQ(rest[0].state, core_downloads::DownloadState::Interrupted);
  EXPECT_EQ(rows("downloads WHERE terminal = 0"), 1);

  // An interrupted record is terminal: its old session cannot revive it.
  stale.revision = 9;
  EXPECT_EQ(failed(serve(Request::Save{stale})), core_downloads::DownloadError::Invalid);

  const std::vector<corvane_core::ids::DownloadId> nine(9, running.id);
  EXPECT_EQ(failed(serve(Request::Page{session, nine, std::nullopt, 10})),
            core_downloads::DownloadError::Invalid);
  EXPECT_EQ(failed(serve(Request::Page{session, {}, std::nullopt, 0})),
            core_downloads::DownloadError::Invalid);
  EXPECT_EQ(failed(serve(Request::CleanupPage{session, {}, std::nullopt, 101})),
            core_downloads::DownloadError::Invalid);
  // A refused page interrupts nothing.
  EXPECT_EQ(stored(running.id), running);
}

TEST_F(DownloadTablesTest, ForgetAndClearRemoveOnlyFinishedRecords) {
  auto active = download();
  auto old_finished = download(core_downloads::DownloadState::Cancelled);
  old_finished.created_at = 100;
  auto new_finished = download(core_downloads::DownloadState::Failed);
  new_finished.created_at = 200;
  auto forgotten = download(core_downloads::DownloadState::Cancelled);
  for (const auto& record : {active, old_finished, new_finished, forgotten}) {
    ASSERT_TRUE(done(serve(Request::Save{record})));
  }
  EXPECT_EQ(failed(serve(Request::Forget{active.id})), core_downloads::DownloadError::Invalid);
  EXPECT_EQ(failed(serve(Request::Forget{corvane_core::ids::DownloadId::generate()})),
            core_downloads::DownloadError::Invalid);
  EXPECT_TRUE(done(serve(Request::Forget{forgotten.id})));
  EXPECT_EQ(stored(forgotten.id), std::nullopt);

  EXPECT_TRUE(done(serve(Request::ClearSince{150})));
  EXPECT_EQ(stored(new_finished.id), std::nullopt);
  EXPECT_EQ(stored(old_finished.id), old_finished);
  EXPECT_TRUE(done(serve(Request::ClearFinished{})));
  EXPECT_EQ(rows("downloads"), 1);
  EXPECT_EQ(stored(active.id), active);
}

TEST_F(DownloadTablesTest, StagingFilesAreListedUntilTheirCleanupIsFinished) {
  const core_downloads::FileIdentity staged{9, 8, 0, 100, std::nullopt};
  auto record = download();
  record.staging = "/home/person/Downloads/.report.pdf.part";
  record.staging_identity = staged;
  record.writer = core_downloads::DownloadWriter{4242, 77};
  ASSERT_TRUE(done(serve(Request::Save{record})));
  EXPECT_EQ(rows("download_cleanup"), 1);

  const auto session = *corvane_core::ids::DownloadId::parse(kSession);
  // While it runs, its file is its own.
  EXPECT_TRUE(page(serve(Request::CleanupPage{session, {record.id}, std::nullopt, 10})).empty());

  // It fails and its writer lets the file go.
  record.revision = 2;
  record.state = core_downloads::DownloadState::Failed;
  record.writer_released = true;
  ASSERT_TRUE(done(serve(Request::Save{record})));
  EXPECT_EQ(rows("download_cleanup WHERE terminal = 1 AND json_extract(payload, '$.writer_released') = 1"),
            1);
  auto listed = page(serve(Request::CleanupPage{session, {}, std::nullopt, 10}));
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0].id, record.id);
  EXPECT_EQ(listed[0].state, core_downloads::DownloadState::Interrupted);
  EXPECT_EQ(listed[0].staging_identity, staged);

  auto other = staged;
  other.bytes = 101;
  EXPECT_EQ(failed(serve(Request::FinishCleanup{record.id, other})), core_downloads::DownloadError::Invalid);
  EXPECT_EQ(rows("download_cleanup"), 1);
  EXPECT_TRUE(done(serve(Request::FinishCleanup{record.id, staged})));
  EXPECT_EQ(rows("download_cleanup"), 0);
  auto cleaned = stored(record.id);
  ASSERT_TRUE(cleaned.has_value());
  EXPECT_EQ(cleaned->revision, 3U);
  EXPECT_EQ(cleaned->staging, std::nullopt);
  EXPECT_EQ(cleaned->staging_identity, std::nullopt);
  // Nothing is left to do for it, nor for an id never seen.
  EXPECT_TRUE(done(serve(Request::FinishCleanup{record.id, staged})));
  EXPECT_TRUE(done(serve(Request::FinishCleanup{corvane_core::ids::DownloadId::generate(), std::nullopt})));
}

TEST_F(DownloadTablesTest, PreferencesStartEmptyAndKeepOnlyValidChanges) {
  using Update = Request::UpdatePreferences;
  const core_downloads::DownloadPreferences defaults{false, std::nullopt, std::nullopt};
  EXPECT_EQ(std::get<core_downloads::DownloadPreferences>(serve(Request::LoadPreferences{}).value), defaults);

  auto asked = serve(Update{true});
  EXPECT_EQ(std::get<core_downloads::DownloadPreferences>(asked.value),
            (core_downloads::DownloadPreferences{true, std::nullopt, std::nullopt}));
  const core_downloads::DownloadPreferences chosen{true, "/home/person/Files",
                                                   "0123456789abcdef:0123456789abcdef"};
  auto moved = serve(Update{Update::Directory{"/home/person/Files", "0123456789abcdef:0123456789abcdef"}});
  EXPECT_EQ(std::get<core_downloads::DownloadPreferences>(moved.value), chosen);

  EXPECT_EQ(failed(serve(Update{Update::Directory{"relative", "0123456789abcdef:0123456789abcdef"}})),
            core_downloads::DownloadError::Invalid);
  EXPECT_EQ(failed(serve(Update{Update::Directory{"/home/person", "not an identity"}})),
            core_downloads::DownloadError::Invalid);
  EXPECT_EQ(std::get<core_downloads::DownloadPreferences>(serve(Request::LoadPreferences{}).value), chosen);

  ASSERT_EQ(
      schema_test_support::exec_text(
          *db_, R"(UPDATE download_preferences SET payload = '{"ask_destination":true,"directory":"x"}')"),
      "(success)");
  EXPECT_EQ(failed(serve(Request::LoadPreferences{})), core_downloads::DownloadError::Storage);
  // A change is made on the stored preferences as they read, and must leave them valid.
  EXPECT_EQ(failed(serve(Update{false})), core_downloads::DownloadError::Invalid);
}

TEST_F(DownloadTablesTest, AStoredRecordThatDoesNotReadBackFailsTheRead) {
  auto record = download();
  ASSERT_TRUE(done(serve(Request::Save{record})));
  ASSERT_EQ(schema_test_support::exec_text(*db_, R"(UPDATE downloads SET payload = '{"id":1}')"),
            "(success)");
  EXPECT_EQ(failed(serve(Request::Get{record.id})), core_downloads::DownloadError::Storage);
  const auto session = *corvane_core::ids::DownloadId::parse(kSession);
  EXPECT_EQ(failed(serve(Request::Page{session, {record.id}, std::nullopt, 10})),
            core_downloads::DownloadError::Storage);
}

TEST(DownloadRecoveryProfiles, TheRegistryAndTheJournalEachOnceInOrder) {
  using corvane_core::ids::ProfileId;
  std::vector<ProfileId> registry;
  for (int i = 0; i < 3; ++i) registry.push_back(ProfileId::generate());
  const std::vector<ProfileId> journal{registry[1], ProfileId::generate()};
  auto reply = recovery_profiles(registry, journal);
  auto expected = registry;
  expected.push_back(journal[1]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::get<core_downloads::DownloadReply::Profiles>(reply.value).profiles, expected);

  const auto storage = [](const core_downloads::DownloadReply& failed_reply) {
    const auto* failure = std::get_if<core_downloads::DownloadReply::Failed>(&failed_reply.value);
    return failure != nullptr && failure->error == core_downloads::DownloadError::Storage;
  };
  EXPECT_TRUE(
      storage(recovery_profiles(registry, std::unexpected(StoreError::message("journal unreadable")))));
  std::vector<ProfileId> crowded(kMaxRecoveryProfiles + 1);
  for (auto& profile : crowded) profile = ProfileId::generate();
  EXPECT_TRUE(storage(recovery_profiles(crowded, std::vector<ProfileId>{})));
  crowded.pop_back();
  EXPECT_FALSE(storage(recovery_profiles(crowded, std::vector<ProfileId>{})));
}

}  // namespace
}  // namespace corvane_store::hub::downloads
