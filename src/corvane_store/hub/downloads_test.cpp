#include "corvane_store/hub/downloads.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"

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
  auto db = corvane_sqlite::Database::open(dir / "profile.sqlite", {});
  ASSERT_TRUE(db.has_value());
  // The table as the profile schema declares it.
  ASSERT_TRUE(
      db->exec("CREATE TABLE download_preferences (id INTEGER PRIMARY KEY CHECK (id = 1), "
               "payload TEXT NOT NULL CHECK (length(CAST(payload AS BLOB)) <= 8192 AND json_valid(payload)))"
               " STRICT"));
  EXPECT_EQ(read_download_preferences(*db), std::nullopt);

  const core_downloads::DownloadPreferences preferences{false, "/home/person/Downloads", std::nullopt};
  auto insert = db->prepare("INSERT OR REPLACE INTO download_preferences (id, payload) VALUES (1, ?1)");
  ASSERT_TRUE(insert.has_value());
  ASSERT_TRUE(insert->bind_text(1, corvane_json::to_json(preferences)));
  ASSERT_TRUE(insert->run());
  EXPECT_EQ(read_download_preferences(*db), preferences);

  for (std::string_view payload :
       {R"({"ask_destination":true,"directory":"relative/path"})", R"({"ask":true})"}) {
    insert->reset();
    ASSERT_TRUE(insert->bind_text(1, payload));
    ASSERT_TRUE(insert->run());
    auto result = read_download_preferences(*db);
    ASSERT_FALSE(result.has_value()) << payload;
    EXPECT_EQ(to_string(result.error()), kInvalidDownloadPreferences);
  }
}

}  // namespace
}  // namespace corvane_store::hub::downloads
