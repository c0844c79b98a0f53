#include "corvane_core/downloads/records.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::downloads {
namespace {

constexpr std::string_view kId = "01HZX3Q2V0K8M5N6P7R8S9T0AB";

DownloadRecord valid_record() {
  DownloadRecord record;
  record.id = *ids::DownloadId::parse_canonical(kId);
  record.session = "01HZX3Q2V0K8M5N6P7R8S9T0AC";
  record.revision = 1;
  record.created_at = 1'700'000'000'000;
  record.filename = "report.pdf";
  record.source = "https://example.com";
  record.state = DownloadState::Receiving;
  record.received = 10;
  return record;
}

TEST(DownloadRecordValidate, TableOfBrokenRules) {
  EXPECT_TRUE(validate(valid_record()));
  struct Case {
    const char* name;
    void (*breaks)(DownloadRecord&);
  };
  const Case cases[] = {
      {"writer without process",
       [](DownloadRecord& r) { r.writer = DownloadWriter{.process = 0, .created = 5}; }},
      {"writer without stamp",
       [](DownloadRecord& r) { r.writer = DownloadWriter{.process = 7, .created = 0}; }},
      {"revision 0", [](DownloadRecord& r) { r.revision = 0; }},
      {"negative creation", [](DownloadRecord& r) { r.created_at = -1; }},
      {"empty name", [](DownloadRecord& r) { r.filename = ""; }},
      {"hidden name", [](DownloadRecord& r) { r.filename = ".bashrc"; }},
      {"name of 241 bytes", [](DownloadRecord& r) { r.filename = std::string(237, 'a') + ".pdf"; }},
      {"source with a path", [](DownloadRecord& r) { r.source = "https://example.com/"; }},
      {"source not an origin", [](DownloadRecord& r) { r.source = "blob"; }},
      {"source of 1,025 bytes",
       [](DownloadRecord& r) { r.source = "https://" + std::string(1013, 'a') + ".com"; }},
      {"relative destination", [](DownloadRecord& r) { r.destination = "report.pdf"; }},
      {"empty staging", [](DownloadRecord& r) { r.staging = ""; }},
      {"staging of 4,097 bytes", [](DownloadRecord& r) { r.staging = "/" + std::string(4096, 'a'); }},
      {"completed without identity",
       [](DownloadRecord& r) {
         r.state = DownloadState::Completed;
         r.destination = "/home/a/report.pdf";
       }},
      {"completed without destination",
       [](DownloadRecord& r) {
         r.state = DownloadState::Completed;
         r.identity = FileIdentity{};
       }},
  };
  for (const auto& c : cases) {
    DownloadRecord record = valid_record();
    c.breaks(record);
    EXPECT_FALSE(validate(record)) << c.name;
  }
}

TEST(DownloadRecordValidate, LimitsAreInclusive) {
  DownloadRecord record = valid_record();
  record.filename = std::string(236, 'a') + ".pdf";
  record.staging = "/" + std::string(4095, 'a');
  record.destination = "/home/a/report.pdf";
  record.identity =
      FileIdentity{.volume = 1, .file = 2, .file_high = 0, .bytes = 10, .modified = std::nullopt};
  record.state = DownloadState::Completed;
  record.writer = DownloadWriter{.process = 1, .created = 1};
  record.source = "http://127.0.0.1:8080";
  EXPECT_TRUE(validate(record));
}

TEST(CanonicalId, OnlyTheWrittenForm) {
  EXPECT_TRUE(canonical_id(kId));
  EXPECT_FALSE(canonical_id("01hzx3q2v0k8m5n6p7r8s9t0ab"));
  EXPECT_FALSE(canonical_id("01HZX3Q2V0K8M5N6P7R8S9T0A"));
  EXPECT_FALSE(canonical_id("01HZX3Q2V0K8M5N6P7R8S9T0ABC"));
  EXPECT_FALSE(canonical_id("01HZX3Q2V0K8M5N6P7R8S9T0AI"));
  EXPECT_FALSE(canonical_id("81HZX3Q2V0K8M5N6P7R8S9T0AB"));
  EXPECT_TRUE(canonical_id("7ZZZZZZZZZZZZZZZZZZZZZZZZZ"));
}

TEST(UpdateProgress, ChangesOnlyReceivingRecordsAndRaisesTheRevision) {
  DownloadRecord record = valid_record();
  EXPECT_TRUE(update_progress(record, 20, std::nullopt));
  EXPECT_EQ(record.revision, 2U);
  EXPECT_EQ(record.received, 20U);
  EXPECT_FALSE(update_progress(record, 20, std::nullopt));
  EXPECT_EQ(record.revision, 2U);

  EXPECT_TRUE(update_progress(record, 20, 100));
  EXPECT_EQ(record.revision, 3U);
  EXPECT_EQ(record.total, 100U);
  EXPECT_FALSE(update_progress(record, 20, 100));
  EXPECT_TRUE(update_progress(record, 30, std::nullopt));
  EXPECT_EQ(record.total, 100U) << "a report without a total keeps the stored one";
  EXPECT_EQ(record.revision, 4U);

  record.state = DownloadState::Paused;
  const DownloadRecord paused = record;
  EXPECT_FALSE(update_progress(record, 40, 100));
  EXPECT_EQ(record, paused);

  record.state = DownloadState::Receiving;
  record.revision = std::numeric_limits<std::uint32_t>::max();
  const DownloadRecord exhausted = record;
  EXPECT_FALSE(update_progress(record, 50, 200));
  EXPECT_EQ(record, exhausted);
}

TEST(DownloadView, NumbersTravelAsText) {
  DownloadRecord record = valid_record();
  record.revision = 10;
  record.total = std::numeric_limits<std::uint64_t>::max();
  record.received = 9'007'199'254'740'993ULL;
  record.error = DownloadError::ConnectionLost;
  record.insecure = true;
  EXPECT_EQ(corvane_json::to_json(view(record)),
            R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","revision":"0000000a","created_at":"1700000000000",)"
            R"("filename":"report.pdf","source":"https://example.com","source_is_context":false,)"
            R"("state":"receiving","received":"9007199254740993","total":"18446744073709551615",)"
            R"("error":"connection_lost","insecure":true})");
  record.revision = 0xFFFFFFFF;
  record.created_at = -5;
  record.total = std::nullopt;
  const DownloadView shown = view(record);
  EXPECT_EQ(shown.revision, "ffffffff");
  EXPECT_EQ(shown.created_at, "-5");
  EXPECT_EQ(shown.total, std::nullopt);
}

TEST(DownloadRecordJson, WritesEveryKeyAndReadsTheDefaults) {
  DownloadRecord record = valid_record();
  record.staging_identity =
      FileIdentity{.volume = 1, .file = 2, .file_high = 3, .bytes = 4, .modified = {{-7, 9}}};
  const std::string text = corvane_json::to_json(record);
  EXPECT_EQ(text,
            R"({"id":"01HZX3Q2V0K8M5N6P7R8S9T0AB","session":"01HZX3Q2V0K8M5N6P7R8S9T0AC","revision":1,)"
            R"("created_at":1700000000000,"filename":"report.pdf","source":"https://example.com",)"
            R"("source_is_context":false,"state":"receiving","received":10,"total":null,"error":null,)"
            R"("destination":null,"staging":null,"staging_identity":{"volume":1,"file":2,"file_high":3,)"
            R"("bytes":4,"modified":[-7,9]},"identity":null,"writer":null,"writer_released":false,)"
            R"("insecure":false})");
  const auto back = corvane_json::from_text<DownloadRecord>(text);
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(*back, record);

  const auto minimal = corvane_json::from_text<DownloadRecord>(
      R"({"id":"01hzx3q2v0k8m5n6p7r8s9t0ab","session":"s","revision":1,"created_at":1,"filename":"a",)"
      R"("source":"https://example.com","state":"held","received":0})");
  ASSERT_TRUE(minimal.has_value()) << minimal.error().display();
  EXPECT_EQ(minimal->id, record.id) << "stored records read the id leniently";
  EXPECT_FALSE(minimal->source_is_context);
  EXPECT_FALSE(minimal->writer_released);
  EXPECT_FALSE(minimal->insecure);
  EXPECT_EQ(minimal->total, std::nullopt);
  EXPECT_EQ(minimal->identity, std::nullopt);
}

TEST(DownloadRecordJson, RefusesMissingRequiredAndUnknownKeys) {
  const std::pair<std::string_view, std::string_view> required[] = {{"id", R"("01HZX3Q2V0K8M5N6P7R8S9T0AB")"},
                                                                    {"session", R"("s")"},
                                                                    {"revision", "1"},
                                                                    {"created_at", "1"},
                                                                    {"filename", R"("a")"},
                                                                    {"source", R"("https://example.com")"},
                                                                    {"state", R"("held")"},
                                                                    {"received", "0"}};
  const auto without = [&](std::string_view left_out) {
    std::string text = "{";
    for (const auto& [key, value] : required) {
      if (key == left_out) continue;
      if (text.size() > 1) text += ",";
      text += "\"" + std::string(key) + "\":" + std::string(value);
    }
    return text + "}";
  };
  EXPECT_TRUE(corvane_json::from_text<DownloadRecord>(without("")).has_value());
  for (const auto& [key, value] : required) {
    EXPECT_FALSE(corvane_json::from_text<DownloadRecord>(without(key)).has_value()) << key;
  }
  const std::string full = corvane_json::to_json(valid_record());
  std::string unknown = full;
  unknown.insert(1, R"("extra":1,)");
  EXPECT_FALSE(corvane_json::from_text<DownloadRecord>(unknown).has_value());
  EXPECT_FALSE(corvane_json::from_text<FileIdentity>(R"({"volume":1,"file":2,"file_high":3,"bytes":4,"x":0})")
                   .has_value());
  EXPECT_TRUE(
      corvane_json::from_text<FileIdentity>(R"({"volume":1,"file":2,"file_high":3,"bytes":4})").has_value());
}

TEST(DownloadPreferences, Validate) {
  const std::string identity33 = std::string(16, 'a') + ":" + std::string(16, 'F');
  const std::string identity49 = std::string(16, '0') + ":" + std::string(32, 'b');
  struct Case {
    std::optional<std::string> directory;
    std::optional<std::string> identity;
    bool valid;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {"/home/a/Downloads", identity33, true},
      {"/" + std::string(4095, 'a'), identity49, true},
      {"Downloads", std::nullopt, false},
      {"", std::nullopt, false},
      {"/" + std::string(4096, 'a'), std::nullopt, false},
      {std::string("/a\0b", 4), std::nullopt, false},
      {std::nullopt, std::string(16, 'a') + ":" + std::string(17, 'a'), false},
      {std::nullopt, std::string(17, 'a') + ":" + std::string(15, 'a'), false},
      {std::nullopt, std::string(16, 'a') + ":" + std::string(15, 'a') + "g", false},
      {std::nullopt, std::string(33, 'a'), false},
  };
  for (const auto& c : cases) {
    const DownloadPreferences preferences{
        .ask_destination = true, .directory = c.directory, .directory_identity = c.identity};
    EXPECT_EQ(validate(preferences), c.valid) << c.directory.value_or("-") << " " << c.identity.value_or("-");
  }
  EXPECT_EQ(corvane_json::to_json(DownloadPreferences{
                .ask_destination = false, .directory = std::nullopt, .directory_identity = std::nullopt}),
            R"({"ask_destination":false,"directory":null,"directory_identity":null})");
  EXPECT_FALSE(corvane_json::from_text<DownloadPreferences>(R"({"ask_destination":true})").has_value());
  const auto read =
      corvane_json::from_text<DownloadPreferences>(R"({"ask_destination":true,"directory":null})");
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->ask_destination);
}

}  // namespace
}  // namespace corvane_core::downloads
