// The agent's audit and work journal tables at the newest meta version: what their triggers refuse, with
// which message, and the caps that bound them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/migrations/runner.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::migrations {
namespace {

using corvane_base::TempDir;
using schema_test_support::blob_literal;
using schema_test_support::exec_text;
using schema_test_support::kProfileA;
using schema_test_support::open_meta_file;
using schema_test_support::query_int;

corvane_sqlite::Database agent_meta(const TempDir& dir) {
  auto database = open_meta_file(dir / "meta.sqlite");
  if (!apply_migrations(database, meta_family())) std::abort();
  return database;
}

std::string agent_delivery(int id, int events) {
  return "INSERT INTO agent_audit_deliveries VALUES (" + blob_literal(16, 0xAA) + ", " +
         blob_literal(8, 0x01) + ", " + blob_literal(8, static_cast<unsigned char>(id)) + ", " +
         blob_literal(8, 0x01) + ", " + blob_literal(8, 0x02) + ", " + std::to_string(events) + ")";
}

std::string agent_event(int delivery_id, int event_id, int index) {
  return "INSERT INTO agent_audit_events VALUES (" + blob_literal(16, 0xAA) + ", " + blob_literal(8, 0x01) +
         ", " + blob_literal(8, static_cast<unsigned char>(event_id)) + ", " +
         blob_literal(8, static_cast<unsigned char>(delivery_id)) + ", " + std::to_string(index) + ", " +
         blob_literal(8) + ", 1, " + blob_literal(128, 0, "\x01") + ")";
}

TEST(MetaAgentTables, AuditRowsAreAppendOnlyAndCountedExactly) {
  TempDir dir;
  auto database = agent_meta(dir);
  EXPECT_EQ(exec_text(database, agent_event(1, 1, 0)), "FOREIGN KEY constraint failed");
  ASSERT_EQ(
      exec_text(database, agent_delivery(1, 2) + ";" + agent_event(1, 1, 0) + ";" + agent_event(1, 2, 1)),
      "(success)");
  EXPECT_EQ(query_int(database, "SELECT delivery_count * 1000 + event_count FROM agent_audit_state"), 1002);

  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases{
      {"UPDATE agent_audit_state SET delivery_count = delivery_count + 2",
       "agent audit count transition is invalid"},
      {"UPDATE agent_audit_state SET delivery_count = delivery_count + 1, event_count = event_count + 1",
       "agent audit count transition is invalid"},
      {"UPDATE agent_audit_state SET event_count = event_count - 1",
       "agent audit count transition is invalid"},
      {"UPDATE agent_audit_state SET event_count = event_count + 1", "(success)"},
      {"DELETE FROM agent_audit_state", "agent audit state is immutable"},
      {"UPDATE agent_audit_deliveries SET event_count = 3", "agent audit delivery is immutable"},
      {"DELETE FROM agent_audit_deliveries", "agent audit delivery retention is explicit"},
      {"UPDATE agent_audit_events SET batch_index = 5", "agent audit event is immutable"},
      {"DELETE FROM agent_audit_events", "agent audit event retention is explicit"},
      // Without its state row the counters cannot be kept, so nothing more can be recorded.
      {"DROP TRIGGER agent_audit_state_immutable; DELETE FROM agent_audit_state;" + agent_delivery(2, 1),
       "agent audit delivery count is unavailable"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(database.exec("SAVEPOINT probe"));
    EXPECT_EQ(exec_text(database, c.sql), c.message) << c.sql;
    ASSERT_TRUE(database.exec("ROLLBACK TO probe; RELEASE probe"));
  }
}

TEST(MetaAgentTables, AuditCountersCapTheTablesForTheirLife) {
  TempDir dir;
  auto database = agent_meta(dir);
  // The caps hold on the counters, so a state already at them refuses without 262,144 rows being written.
  ASSERT_TRUE(
      database.exec("DROP TRIGGER agent_audit_state_update_exact;"
                    "UPDATE agent_audit_state SET delivery_count = 262144, event_count = 262143;"));
  EXPECT_EQ(exec_text(database, agent_delivery(1, 1)), "agent audit delivery capacity exceeded");
  ASSERT_TRUE(database.exec("UPDATE agent_audit_state SET delivery_count = 0"));
  ASSERT_EQ(exec_text(database, agent_delivery(1, 2) + ";" + agent_event(1, 1, 0)), "(success)");
  EXPECT_EQ(exec_text(database, agent_event(1, 2, 1)), "agent audit event capacity exceeded");
}

// A 96-byte run record: version byte 1, `history` as its third byte, the key repeated at bytes 33 to 64.
std::vector<std::byte> agent_run_record(std::span<const std::byte> key, std::uint8_t history) {
  std::vector<std::byte> record(96, std::byte{0});
  record[0] = std::byte{1};
  record[2] = std::byte{history};
  std::copy(key.begin(), key.end(), record.begin() + 32);
  return record;
}

std::array<std::byte, 32> agent_run_key(std::uint32_t n) {
  std::array<std::byte, 32> key{};
  // The identity index covers bytes 17 to 32, so the number goes there.
  for (int i = 0; i < 4; ++i)
    key[static_cast<std::size_t>(28 + i)] = std::byte{static_cast<std::uint8_t>(n >> (8 * i))};
  return key;
}

// Inserts runs numbered [first, first + count) with the given state; answers SQLite's message or "(success)".
std::string agent_insert_runs(corvane_sqlite::Database& database, std::uint32_t first, std::uint32_t count,
                              bool terminal, std::uint8_t history) {
  auto statement = database.prepare(
      "INSERT INTO agent_work_runs (run_key, record, terminal, settled) VALUES (?1, ?2, ?3, ?4)");
  if (!statement) return statement.error().message;
  for (std::uint32_t n = first; n < first + count; ++n) {
    const auto key = agent_run_key(n);
    const auto record = agent_run_record(key, history);
    if (!statement->bind_blob(1, key) || !statement->bind_blob(2, record) ||
        !statement->bind_int(3, terminal ? 1 : 0))
      return "bind";
    if (!(terminal ? statement->bind_int(4, n + 1) : statement->bind_null(4))) return "bind";
    auto done = statement->run();
    statement->reset();
    if (!done) return done.error().message;
  }
  return "(success)";
}

TEST(MetaAgentTables, RunsMoveForwardAndSettleOnce) {
  TempDir dir;
  auto database = agent_meta(dir);
  ASSERT_EQ(agent_insert_runs(database, 1, 3, false, 1), "(success)");
  const auto key = [](std::uint32_t n) {
    return blob_literal(32, 0, std::string(28, '\0') + std::string(1, static_cast<char>(n)));
  };
  struct Case {
    std::string sql;
    std::string message;
  };
  const std::vector<Case> cases{
      {"UPDATE agent_work_runs SET terminal = 1 WHERE run_key = " + key(1), "work settlement is ordered"},
      {"DELETE FROM agent_work_runs WHERE run_key = " + key(1), "work recovery history is retained"},
      {"UPDATE agent_work_runs SET result_profile = '" + std::string(kProfileA) +
           "' WHERE run_key = " + key(1),
       "work result intent is immutable"},
      {"UPDATE agent_work_runs SET run_key = " + key(9) + " WHERE run_key = " + key(1),
       "work terminal is immutable"},
  };
  for (const Case& c : cases) EXPECT_EQ(exec_text(database, c.sql), c.message) << c.sql;

  ASSERT_EQ(
      exec_text(database, "UPDATE agent_work_runs SET terminal = 1, settled = 1 WHERE run_key = " + key(1)),
      "(success)");
  EXPECT_NE(
      exec_text(database, "UPDATE agent_work_runs SET terminal = 1, settled = 1 WHERE run_key = " + key(2))
          .find("UNIQUE constraint failed"),
      std::string::npos);
  EXPECT_EQ(exec_text(database, "UPDATE agent_work_runs SET settled = 5 WHERE run_key = " + key(1)),
            "work terminal is immutable");
  // A terminal run keeps its recovery history (third byte not zero) until that is cleared; it cannot be.
  EXPECT_EQ(exec_text(database, "DELETE FROM agent_work_runs WHERE run_key = " + key(1)),
            "work recovery history is retained");
  ASSERT_EQ(agent_insert_runs(database, 100, 1, true, 0), "(success)");
  EXPECT_EQ(exec_text(database, "DELETE FROM agent_work_runs WHERE run_key = " + key(100)), "(success)");
}

TEST(MetaAgentTables, RunCapacityCountsOpenRunsAndAllRows) {
  struct Case {
    std::string name;
    std::uint32_t open;
    std::uint32_t settled;  // terminal runs without recovery history
    std::string message;
  };
  const std::vector<Case> cases{
      {"open at cap", 1024, 0, "work capacity exceeded"},
      {"open below cap", 1023, 0, "(success)"},
      {"all rows at cap", 0, 4096, "work capacity exceeded"},
      {"all rows below cap", 1023, 3072, "(success)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto database = open_meta_file(dir / (c.name + ".sqlite"));
    ASSERT_TRUE(apply_migrations(database, meta_family()));
    auto transaction = corvane_sqlite::Transaction::begin(database).value();
    ASSERT_EQ(agent_insert_runs(database, 1, c.open, false, 1), "(success)");
    ASSERT_EQ(agent_insert_runs(database, 10'000, c.settled, true, 0), "(success)");
    EXPECT_EQ(agent_insert_runs(database, 50'000, 1, false, 1), c.message);
    ASSERT_TRUE(transaction.commit());
  }
}

TEST(MetaAgentTables, ArtifactsAndMediaAreBoundedAndGoWithTheirProfile) {
  TempDir dir;
  auto database = agent_meta(dir);
  ASSERT_TRUE(database.exec("INSERT INTO profiles (id, name, kind, position) VALUES ('" +
                            std::string(kProfileA) + "', 'P', 'named', 0)"));
  ASSERT_EQ(agent_insert_runs(database, 1, 1, true, 1), "(success)");
  const std::string artifact = blob_literal(16, 0x42);
  ASSERT_EQ(exec_text(database, "INSERT INTO agent_work_artifacts VALUES (" +
                                    blob_literal(32, 0, std::string(28, '\0') + "\x01") + ", '" +
                                    std::string(kProfileA) + "', " + artifact + ", " + blob_literal(32) +
                                    ", x'01')"),
            "(success)");
  EXPECT_EQ(exec_text(database, "UPDATE agent_work_artifacts SET body = x'02'"), "work result is immutable");

  // Each image is 64 KiB; 1,024 of them fill the 64 MiB budget exactly. Profiles hold at most 256 and one
  // attempt step at most 12, so the images spread over profiles and steps.
  auto insert = database.prepare(
      "INSERT INTO work_record_media VALUES (?1, ?2, ?2, ?2, ?3, ?4, ?5, x'7b7d', zeroblob(65536))");
  ASSERT_TRUE(insert);
  const auto add = [&](const std::string& profile, int step, int index) {
    const std::string step_id = std::string(20, 'S') + (step < 10 ? "00000" : "0000") + std::to_string(step);
    if (!insert->bind_text(1, profile) || !insert->bind_text(2, std::string(26, 'W')) ||
        !insert->bind_text(3, step_id) || !insert->bind_int(4, index) ||
        !insert->bind_blob(5, std::vector<std::byte>(16, std::byte{0x42})))
      return std::string("bind");
    auto done = insert->run();
    insert->reset();
    return done ? std::string("(success)") : done.error().message;
  };
  for (int i = 0; i < 12; ++i) ASSERT_EQ(add(std::string(kProfileA), 0, i), "(success)");
  EXPECT_EQ(add(std::string(kProfileA), 0, 12), "record media capacity exceeded");
  for (int i = 12; i < 256; ++i) ASSERT_EQ(add(std::string(kProfileA), i / 12, i), "(success)");
  EXPECT_EQ(add(std::string(kProfileA), 99, 0), "record media capacity exceeded");
  for (int p = 1; p < 4; ++p)
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(add(std::string(25, 'P') + std::to_string(p), i / 12, i), "(success)");
  EXPECT_EQ(add(std::string(25, 'P') + "9", 0, 0), "record media capacity exceeded");
  EXPECT_EQ(exec_text(database, "UPDATE work_record_media SET record_index = 9999 WHERE record_index = 0"),
            "record media is immutable");

  ASSERT_TRUE(database.exec("DELETE FROM profiles"));
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM agent_work_artifacts"), 0);
  EXPECT_EQ(query_int(database, "SELECT count(*) FROM work_record_media"), 0);
}

}  // namespace
}  // namespace corvane_store::migrations
