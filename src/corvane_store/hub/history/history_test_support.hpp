#pragma once
// What the history tests share: a profile database file built by the real migration steps in a temporary
// folder, with the hub's connection settings, and small writers of rows at chosen times.

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::history {

struct HistoryDatabase {
  corvane_base::TempDir dir{"corvane-history"};
  std::filesystem::path file = dir / "profile.sqlite";
  corvane_sqlite::Database db = open_migrated();

  corvane_sqlite::Database open_migrated() {
    auto database = schema_test_support::open_profile_file(file);
    if (!hub::current_schema().profile.apply_migrations(database)) std::abort();
    return database;
  }

  std::int64_t count(std::string_view sql) { return schema_test_support::query_int(db, sql); }

  void exec(std::string_view sql) { ASSERT_TRUE(db.exec(sql).has_value()) << sql; }

  // One visit row at `visited_at`: its id.
  std::int64_t visit(std::string_view url, std::string_view title, std::int64_t visited_at) {
    auto insert = db.prepare("INSERT INTO history(url, title, visited_at) VALUES (?1, ?2, ?3)");
    EXPECT_TRUE(insert && insert->bind_text(1, url) && insert->bind_text(2, title) &&
                insert->bind_int(3, visited_at) && insert->run());
    return db.last_insert_rowid();
  }

  // `n` visits of "https://bulk.example/<i>" at time `at` + i, inserted in one statement.
  void bulk_visits(std::int64_t n, std::int64_t at) {
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
         ") INSERT INTO history(url, title, visited_at) SELECT 'https://bulk.example/' || i, 'Bulk ' || i, " +
         std::to_string(at) + " + i FROM n");
  }

  void page_icon(std::string_view page, std::int64_t fetched_at) {
    exec("INSERT INTO page_favicons(page, icon, fetched_at) VALUES ('" + std::string(page) +
         "', zeroblob(4096), " + std::to_string(fetched_at) + ")");
  }
};

}  // namespace corvane_store::hub::history
