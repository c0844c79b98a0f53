// The store thread's costs, each against its floor measured in the same run:
//   - BM_ReadRoundTrip: a setting read through the store (queue, store thread, reply) against the same
//     statement run directly on a connection of this thread to the same file; counters actor_us, direct_us
//     and actor_over_direct (the target is at most 1.5).
//   - BM_SettingWrites: a setting written and confirmed by a flush, with the meta database's full
//     synchronous commits, against a direct autocommit insert with the same PRAGMAs; counters
//     actor_writes_per_s, direct_writes_per_s.
//   - BM_OpenFreshProfile: creating, configuring and migrating a new profile database file.
// Every database has the store's real schema, reached through the hub's own open sequence and migrations.

#include <chrono>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/files.hpp"
#include "corvane_store/hub/hub.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

void BM_ReadRoundTrip(benchmark::State& state) {
  corvane_base::TempDir dir("corvane-store-bench");
  auto store = corvane_store::actor::SqliteStore::open({dir.path(), corvane_store::hub::current_schema()});
  if (!store) {
    state.SkipWithError("store did not open");
    return;
  }
  (*store)->set_app_setting("bench.key", std::string(64, 'v'));
  (*store)->flush();
  auto direct = corvane_store::hub::open_writable(dir / corvane_store::hub::kMetaFileName, false);
  if (!direct) {
    state.SkipWithError("direct connection did not open");
    return;
  }
  Clock::duration actor_time{};
  Clock::duration direct_time{};
  std::int64_t rounds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto value = (*store)->app_setting("bench.key");
    const auto middle = Clock::now();
    std::string read;
    {
      // The lease resets the statement when it goes, as the store's own reads do.
      auto statement = direct->cached("SELECT value FROM settings WHERE key = ?1");
      if (statement && (*statement)->bind_text(1, "bench.key") && (*statement)->step().value_or(false)) {
        read = std::string((*statement)->column_text(0));
      }
    }
    const auto end = Clock::now();
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(read);
    actor_time += middle - start;
    direct_time += end - middle;
    ++rounds;
  }
  const double actor_us = micros(actor_time) / static_cast<double>(rounds);
  const double direct_us = micros(direct_time) / static_cast<double>(rounds);
  state.counters["actor_us"] = actor_us;
  state.counters["direct_us"] = direct_us;
  state.counters["actor_over_direct"] = actor_us / direct_us;
}
BENCHMARK(BM_ReadRoundTrip)->Iterations(20000)->UseRealTime();

void BM_SettingWrites(benchmark::State& state) {
  corvane_base::TempDir dir("corvane-store-bench");
  auto store = corvane_store::actor::SqliteStore::open({dir.path(), corvane_store::hub::current_schema()});
  corvane_base::TempDir direct_dir("corvane-store-bench");
  auto direct = corvane_store::hub::open_writable(direct_dir / "direct.sqlite", false);
  if (!store || !direct ||
      !direct->exec("CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL) STRICT;")) {
    state.SkipWithError("databases did not open");
    return;
  }
  Clock::duration actor_time{};
  Clock::duration direct_time{};
  std::int64_t writes = 0;
  for (auto _ : state) {
    const std::string key = "bench." + std::to_string(writes % 100);
    const std::string value = std::to_string(writes);
    const auto start = Clock::now();
    (*store)->set_app_setting(key, value);
    const bool flushed = (*store)->flush();
    const auto middle = Clock::now();
    {
      auto statement = direct->cached(
          "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
          "excluded.value");
      if (statement && (*statement)->bind_text(1, key) && (*statement)->bind_text(2, value)) {
        benchmark::DoNotOptimize((*statement)->run());
      }
    }
    const auto end = Clock::now();
    benchmark::DoNotOptimize(flushed);
    actor_time += middle - start;
    direct_time += end - middle;
    ++writes;
  }
  state.counters["actor_writes_per_s"] =
      static_cast<double>(writes) / std::chrono::duration<double>(actor_time).count();
  state.counters["direct_writes_per_s"] =
      static_cast<double>(writes) / std::chrono::duration<double>(direct_time).count();
}
BENCHMARK(BM_SettingWrites)->Iterations(500)->UseRealTime();

void BM_OpenFreshProfile(benchmark::State& state) {
  corvane_base::TempDir dir("corvane-store-bench");
  const auto schema = corvane_store::hub::current_schema();
  std::int64_t opened = 0;
  for (auto _ : state) {
    // What the hub does on a profile's first request: create the file, configure it, run every step.
    auto file = corvane_store::hub::open_or_create_database_file(
        dir / ("profile-" + std::to_string(opened++) + ".sqlite"));
    if (!file || !corvane_store::hub::apply_profile_settings(file->connection) ||
        !schema.profile.apply_migrations(file->connection)) {
      state.SkipWithError("profile database did not open");
    }
    benchmark::DoNotOptimize(file);
  }
}
BENCHMARK(BM_OpenFreshProfile)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
