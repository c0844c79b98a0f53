#include "corvane_store/actor/store.hpp"

#include <atomic>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/in_flight.hpp"
#include "corvane_store/actor/store_test_support.hpp"
#include "corvane_store/migrations/families.hpp"

namespace corvane_store::actor {
namespace {

using namespace std::chrono_literals;
using corvane_base::Clock;
using corvane_core::ids::ProfileId;

std::unique_ptr<SqliteStore> open_store(const corvane_base::TempDir& dir) {
  auto store = SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()});
  EXPECT_TRUE(store.has_value()) << (store ? "" : to_string(store.error()));
  return store ? std::move(*store) : nullptr;
}

// Runs `body` on the store thread and returns what it gives.
template <class T>
T on_store_thread(SqliteStore& store, std::function<T(hub::Hub&)> body) {
  std::promise<T> result;
  auto future = result.get_future();
  EXPECT_TRUE(store.post_task(HubTask{[&](hub::Hub& hub) { result.set_value(body(hub)); }}));
  return future.get();
}

std::int64_t query_int(corvane_sqlite::Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  EXPECT_TRUE(statement.has_value());
  auto row = statement->step();
  EXPECT_TRUE(row.has_value() && *row);
  return statement->column_int(0);
}

std::string query_text(corvane_sqlite::Database& database, std::string_view sql) {
  auto statement = database.prepare(sql);
  EXPECT_TRUE(statement.has_value());
  auto row = statement->step();
  EXPECT_TRUE(row.has_value() && *row);
  return std::string(statement->column_text(0));
}

// "value <v>", "missing" or the failure's name.
std::string describe(const SettingReadback& read) {
  if (!read) return std::string(to_string(read.error()));
  return read->has_value() ? "value " + **read : "missing";
}

void wait_until_queued(const SqliteStore& store, std::size_t count) {
  while (store.queued() < count) std::this_thread::yield();
}

TEST(HubOpen, ConfiguresEveryConnectionBeforeUse) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId profile = ProfileId::generate();
  register_test_profile(dir.path(), profile);
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  struct Case {
    bool profile;
    std::string_view pragma;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {false, "PRAGMA journal_mode", "wal"},
      {false, "PRAGMA synchronous", "2"},
      {false, "PRAGMA secure_delete", "1"},
      {false, "PRAGMA foreign_keys", "1"},
      {false, "PRAGMA trusted_schema", "0"},
      {false, "PRAGMA cell_size_check", "1"},
      {false, "PRAGMA temp_store", "2"},
      {false, "PRAGMA journal_size_limit", "4194304"},
      {false, "PRAGMA busy_timeout", "5000"},
      {true, "PRAGMA journal_mode", "wal"},
      {true, "PRAGMA synchronous", "1"},
      {true, "PRAGMA foreign_keys", "1"},
      {false, "PRAGMA user_version", "1"},
      {true, "PRAGMA user_version", std::to_string(migrations::kProfileVersion)},
  };
  for (const auto& c : cases) {
    const std::string value = on_store_thread<std::string>(*store, [&](hub::Hub& hub) {
      auto* database = c.profile ? hub.profile(profile) : &hub.meta();
      return database ? query_text(*database, c.pragma) : std::string("no database");
    });
    EXPECT_EQ(value, c.expected) << c.pragma << (c.profile ? " (profile)" : " (meta)");
  }
  EXPECT_TRUE(std::filesystem::exists(dir / hub::profile_file_name(profile)));
}

TEST(HubOpen, TheStoreSchemaBringsFreshFilesToTheirCurrentVersions) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId profile = ProfileId::generate();
  {
    auto store = SqliteStore::open(StoreConfig{dir.path(), hub::current_schema()});
    ASSERT_TRUE(store.has_value()) << to_string(store.error());
    EXPECT_TRUE((*store)->set_app_setting("key", "value"));
    const bool added = on_store_thread<bool>(**store, [&](hub::Hub& hub) {
      auto insert =
          hub.meta().prepare("INSERT INTO profiles(id, name, kind, position) VALUES(?1, 'P', 'named', 0)");
      return insert && insert->bind_text(1, profile.to_string()) && insert->run();
    });
    EXPECT_TRUE(added);
    EXPECT_EQ((*store)->shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Proven);
  }
  auto hub = hub::Hub::open(dir.path(), hub::current_schema());
  ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
  EXPECT_EQ(query_int(hub->meta(), "PRAGMA user_version"), 28);
  ASSERT_NE(hub->profile(profile), nullptr);
  EXPECT_EQ(query_int(*hub->profile(profile), "PRAGMA user_version"), 46);
  EXPECT_EQ(query_text(hub->meta(), "SELECT value FROM settings WHERE key = 'key'"), "value");
}

TEST(HubOpen, RefusesANewerFileWithoutWritingToIt) {
  corvane_base::TempDir dir("corvane-store");
  {
    corvane_sqlite::OpenOptions options;
    auto meta = corvane_sqlite::Database::open(dir / hub::kMetaFileName, options);
    ASSERT_TRUE(meta.has_value());
    ASSERT_TRUE(meta->exec("CREATE TABLE later(x INTEGER) STRICT; PRAGMA user_version=7;").has_value());
  }
  auto store = SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()});
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(to_string(store.error()), "database schema version 7 is newer than supported version 1");
  // Validation ran read-only: the writable connection's PRAGMAs never reached the file.
  auto meta = hub::open_read_only(dir / hub::kMetaFileName);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(query_text(*meta, "PRAGMA journal_mode"), "delete");
}

TEST(SqliteStoreOpen, RefusesABrokenSettingRegistry) {
  struct Case {
    std::string name;
    std::string sql;
    std::string message;
  };
  std::string many =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 129) "
      "INSERT INTO settings SELECT 'key' || i, 'v' FROM n;";
  const std::vector<Case> cases = {
      {"129 rows", many, "application-setting registry exceeds persistence limit"},
      {"257-byte key", "INSERT INTO settings VALUES(printf('%.*c', 257, 'k'), 'v');",
       "application-setting key exceeds limit"},
      {"empty key", "INSERT INTO settings VALUES('', 'v');", "application-setting key exceeds limit"},
  };
  for (const auto& c : cases) {
    corvane_base::TempDir dir("corvane-store");
    {
      auto meta = hub::open_writable(dir / hub::kMetaFileName, false);
      ASSERT_TRUE(meta.has_value());
      ASSERT_TRUE(test_hub_schema().meta.apply_migrations(*meta).has_value());
      ASSERT_TRUE(meta->exec(c.sql).has_value()) << c.name;
    }
    auto store = SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()});
    ASSERT_FALSE(store.has_value()) << c.name;
    EXPECT_EQ(to_string(store.error()), c.message) << c.name;
  }
  // 128 keys of 256 bytes are within the limits.
  corvane_base::TempDir dir("corvane-store");
  {
    auto meta = hub::open_writable(dir / hub::kMetaFileName, false);
    ASSERT_TRUE(meta.has_value());
    ASSERT_TRUE(test_hub_schema().meta.apply_migrations(*meta).has_value());
    ASSERT_TRUE(meta->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 128) "
                           "INSERT INTO settings SELECT printf('%0256d', i), 'v' FROM n;")
                    .has_value());
  }
  EXPECT_TRUE(SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()}).has_value());
}

TEST(SqliteStoreSettings, AdmitsWithinTheLimitsAndReadsBack) {
  corvane_base::TempDir dir("corvane-store");
  {
    auto store = open_store(dir);
    ASSERT_TRUE(store);
    struct Case {
      std::string key;
      std::size_t value_size;
      bool accepted;
    };
    const std::vector<Case> cases = {
        {"", 1, false},       {std::string(257, 'k'), 1, false}, {std::string(256, 'k'), 1, true},
        {"big", 65536, true}, {"too.big", 65537, false},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(store->set_app_setting(c.key, std::string(c.value_size, 'v')), c.accepted) << c.key.size();
    }
    EXPECT_FALSE(store->app_setting("").answer.has_value());
    EXPECT_EQ(store->app_setting_readback(std::string(257, 'k')).answer.error(), ReadFailure::NotQueued);
    EXPECT_EQ(store->app_setting(std::string(256, 'k')).answer, std::optional<std::string>("v"));
    auto missing = store->app_setting_readback("missing").answer;
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());

    // Two keys are known; 126 more fill the registry, and a 129th is refused while known keys stay open.
    for (int i = 0; i < 126; ++i) EXPECT_TRUE(store->set_app_setting("fill." + std::to_string(i), "x"));
    EXPECT_FALSE(store->set_app_setting("one.more", "x"));
    EXPECT_TRUE(store->set_app_setting("fill.0", "changed"));
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(30s)), ShutdownOutcome::Proven);
  }
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->app_setting("fill.0").answer, std::optional<std::string>("changed"));
  EXPECT_EQ(store->app_setting("big").answer, std::optional<std::string>(std::string(65536, 'v')));
  EXPECT_FALSE(store->set_app_setting("one.more", "x"));
}

TEST(SqliteStoreQueue, AFullQueueRefusesAtOnceAndPendingWritesSurvive) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  std::atomic<int> ran{0};
  {
    Wedge wedge(*store);
    std::size_t posted = 0;
    while (store->post_task(HubTask{[&ran](hub::Hub&) { ++ran; }})) ++posted;
    EXPECT_EQ(posted, kRequestQueueCapacity);
    // Nothing waits on a full queue: each of these is refused by the send itself.
    EXPECT_EQ(store->app_setting_readback("key").answer.error(), ReadFailure::NotQueued);
    EXPECT_FALSE(store->app_setting("key").answer.has_value());
    EXPECT_FALSE(store->flush_until(corvane_base::deadline_after(20ms)));
    // A setting is coalesced: accepted although its wake-up found no room.
    EXPECT_TRUE(store->set_app_setting("key", "new"));
  }
  // The flush waits for room while the queue drains; the setting's value was written before it answered.
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(ran.load(), static_cast<int>(kRequestQueueCapacity));
  EXPECT_EQ(store->app_setting("key").answer, std::optional<std::string>("new"));
}

TEST(SqliteStoreQueue, ManyThreadsAtOnce) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  std::atomic<int> read_failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string key = "thread." + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        EXPECT_TRUE(store->set_app_setting(key, std::to_string(i)));
        auto read = store->app_setting_readback(key).answer;
        // The queue may be full for a moment; any answer that came must be a value this thread wrote.
        if (!read) {
          ++read_failures;
          continue;
        }
        if (read->has_value()) {
          EXPECT_LE(std::stoi(**read), i);
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(store->flush());
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(store->app_setting("thread." + std::to_string(t)).answer,
              std::optional<std::string>(std::to_string(kRounds - 1)));
  }
  EXPECT_LE(read_failures.load(), kThreads * kRounds);
}

TEST(SqliteStoreShutdown, RequestsBehindAnAcceptedShutdownAreAnsweredOnceAsEnded) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->set_app_setting("before", "1"));
  ASSERT_TRUE(store->flush());
  Wedge wedge(*store);
  auto ahead = std::async(std::launch::async, [&] { return store->app_setting_readback("before").answer; });
  wait_until_queued(*store, 1);
  auto shutdown = std::async(std::launch::async,
                             [&] { return store->shutdown_until(corvane_base::deadline_after(60s)); });
  wait_until_queued(*store, 2);
  constexpr int kBehind = 6;
  std::vector<std::future<SettingReadback>> behind;
  for (int i = 0; i < kBehind; ++i) {
    behind.push_back(
        std::async(std::launch::async, [&] { return store->app_setting_readback("before").answer; }));
  }
  std::atomic<int> tasks_run{0};
  wait_until_queued(*store, 2 + kBehind);
  EXPECT_TRUE(store->post_task(HubTask{[&](hub::Hub&) { ++tasks_run; }}));
  wedge.release();

  EXPECT_EQ(describe(ahead.get()), "value 1");
  EXPECT_EQ(shutdown.get(), ShutdownOutcome::Proven);
  for (auto& read : behind) EXPECT_EQ(describe(read.get()), "store ended");
  EXPECT_EQ(tasks_run.load(), 0);
  // Terminated: proven again at once, and every later call is refused with its failure value.
  EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(1s)), ShutdownOutcome::Proven);
  EXPECT_FALSE(store->set_app_setting("after", "1"));
  EXPECT_EQ(store->app_setting_readback("before").answer.error(), ReadFailure::NotQueued);
  EXPECT_FALSE(store->flush());
}

TEST(SqliteStoreShutdown, DeadlinesThatPassLeaveItUnprovenUntilALaterCall) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  EXPECT_FALSE(store->flush_until(Clock::now() - 1ms));
  Wedge wedge(*store);
  EXPECT_FALSE(store->flush_until(corvane_base::deadline_after(10ms)));
  // Queued but unanswered: the store is closing, and the outcome is not known.
  EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(10ms)), ShutdownOutcome::Unproven);
  EXPECT_EQ(store->shutdown_until(Clock::now() - 1ms), ShutdownOutcome::Unproven);
  wedge.release();
  // The earlier shutdown request is still queued; a later call only waits for it to finish.
  EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Proven);
}

TEST(SqliteStoreShutdown, RejectedWhenWritesFailAndTheStoreKeepsServing) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  corvane_base::log::Capture capture;
  on_store_thread<bool>(*store, [](hub::Hub& hub) {
    return hub.meta().exec("ALTER TABLE settings RENAME TO settings_away").has_value();
  });
  ASSERT_TRUE(store->set_app_setting("key", "value"));
  EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Rejected);
  EXPECT_FALSE(capture.events("application-setting write failed").empty());
  on_store_thread<bool>(*store, [](hub::Hub& hub) {
    return hub.meta().exec("ALTER TABLE settings_away RENAME TO settings").has_value();
  });
  EXPECT_TRUE(store->set_app_setting("other", "value"));
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(store->app_setting("key").answer, std::optional<std::string>("value"));
  EXPECT_EQ(store->shutdown_until(corvane_base::deadline_after(60s)), ShutdownOutcome::Proven);
  // The store never gathers statistics on its own: no ANALYZE, no PRAGMA optimize at close.
  auto meta = hub::open_read_only(dir / hub::kMetaFileName);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(query_int(*meta, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'sqlite_stat%'"), 0);
}

corvane_core::session::SessionState session_with_spaces(std::size_t count, std::string_view name) {
  corvane_core::session::SessionState session;
  const ProfileId profile = ProfileId::generate();
  session.profiles.push_back({profile, "Personal", corvane_core::profiles::ProfileKind::Default});
  for (std::size_t i = 0; i < count; ++i) {
    corvane_core::session::PersistedSpace space;
    space.id = corvane_core::ids::SpaceId::generate();
    space.profile = profile;
    space.name = std::string(name);
    session.spaces.push_back(space);
  }
  return session;
}

TEST(SqliteStoreSession, KeepsTheNewestGoodSnapshotAndLogsBreachesOncePerSizeClass) {
  corvane_base::TempDir dir("corvane-store");
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  corvane_base::log::Capture capture;
  const auto first = session_with_spaces(1, "first");
  const auto second = session_with_spaces(2, "second");
  {
    Wedge wedge(*store);
    store->save_session(first);
    store->save_session(second);
    // One wake-up for both snapshots.
    EXPECT_EQ(store->queued(), 1u);
  }
  ASSERT_TRUE(store->flush());
  auto stored = [&] {
    return on_store_thread<std::string>(*store, [](hub::Hub& hub) {
      return query_text(hub.meta(), "SELECT data FROM session_snapshot WHERE id = 1");
    });
  };
  EXPECT_EQ(stored(), corvane_core::session::to_json(second));

  // Too many spaces: dropped, logged once for 513 and 600 (one size class), again for 1,100.
  store->save_session(session_with_spaces(513, "s"));
  store->save_session(session_with_spaces(600, "s"));
  store->save_session(session_with_spaces(1100, "s"));
  store->save_session(session_with_spaces(1, std::string(1025, 'n')));
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(stored(), corvane_core::session::to_json(second));
  auto events = capture.events("session not saved: beyond the persistence limits");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].field("limit"), "spaces");
  EXPECT_EQ(events[0].field("size"), "513");
  EXPECT_EQ(events[0].field("maximum"), "512");
  EXPECT_EQ(events[1].field("size"), "1100");
  EXPECT_EQ(events[2].field("limit"), "space name");
  EXPECT_EQ(events[2].field("size"), "1025");
}

TEST(SqliteStoreVisits, CoalescesUpToTheLimitAndWritesTheNewestTitle) {
  corvane_base::TempDir dir("corvane-store");
  const ProfileId profile = ProfileId::generate();
  register_test_profile(dir.path(), profile);
  auto store = open_store(dir);
  ASSERT_TRUE(store);
  open_profile_connection(*store, profile);
  {
    Wedge wedge(*store);
    store->record_visit(profile, "javascript:alert(1)", "refused");
    for (std::size_t i = 0; i < kMaxPendingVisits + 1; ++i) {
      store->record_visit(profile, "https://example.com/" + std::to_string(i), "old");
    }
    store->record_visit(profile, "https://example.com/0", "new");
    EXPECT_EQ(store->queued(), 1u);
  }
  ASSERT_TRUE(store->flush());
  auto count = on_store_thread<std::int64_t>(*store, [&](hub::Hub& hub) {
    return query_int(*hub.profile(profile), "SELECT count(*) FROM history");
  });
  EXPECT_EQ(count, static_cast<std::int64_t>(kMaxPendingVisits));
  auto title = on_store_thread<std::string>(*store, [&](hub::Hub& hub) {
    return query_text(*hub.profile(profile), "SELECT title FROM history WHERE url = 'https://example.com/0'");
  });
  EXPECT_EQ(title, "new");
}

// A child process writes settings through the store and reports each confirmed flush; it is killed at a
// random moment. Every confirmed value must be there after reopening, in a database that passes its
// integrity check.
TEST(SqliteStoreCrash, ConfirmedSettingsSurviveSigkill) {
  corvane_base::TempDir dir("corvane-store");
  std::mt19937 random(12345);
  constexpr int kKeys = 8;
  for (int round = 0; round < 30; ++round) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_ends[0]);
      auto store = SqliteStore::open(StoreConfig{dir.path(), test_hub_schema()});
      if (!store) ::_exit(2);
      for (std::uint64_t i = static_cast<std::uint64_t>(round) * 1000000;; ++i) {
        if (!(*store)->set_app_setting("crash." + std::to_string(i % kKeys), std::to_string(i))) ::_exit(3);
        if (i % 3 == 0 && (*store)->flush()) {
          if (::write(pipe_ends[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(4);
        }
      }
    }
    ::close(pipe_ends[1]);
    std::vector<std::uint64_t> confirmed(kKeys, 0);
    std::vector<bool> seen(kKeys, false);
    const int confirmations = std::uniform_int_distribution<int>(1, 25)(random);
    for (int c = 0; c < confirmations; ++c) {
      std::uint64_t i = 0;
      ASSERT_EQ(::read(pipe_ends[0], &i, sizeof i), static_cast<ssize_t>(sizeof i)) << "round " << round;
      // A flush confirms every value set before it: the newest of each key up to i.
      for (std::uint64_t j = i; j + kKeys > i && j >= static_cast<std::uint64_t>(round) * 1000000; --j) {
        const auto key = static_cast<std::size_t>(j % kKeys);
        if (!seen[key] || confirmed[key] < j) confirmed[key] = j, seen[key] = true;
        if (j == 0) break;
      }
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round;
    ::close(pipe_ends[0]);

    auto hub = hub::Hub::open(dir.path(), test_hub_schema());
    ASSERT_TRUE(hub.has_value()) << to_string(hub.error());
    EXPECT_EQ(query_text(hub->meta(), "PRAGMA integrity_check"), "ok");
    for (int key = 0; key < kKeys; ++key) {
      if (!seen[static_cast<std::size_t>(key)]) continue;
      auto statement = hub->meta().prepare("SELECT value FROM settings WHERE key = ?1");
      ASSERT_TRUE(statement.has_value());
      ASSERT_TRUE(statement->bind_text(1, "crash." + std::to_string(key)).has_value());
      auto row = statement->step();
      ASSERT_TRUE(row.has_value() && *row) << "round " << round << " key " << key;
      EXPECT_GE(std::stoull(std::string(statement->column_text(0))), confirmed[static_cast<std::size_t>(key)])
          << "round " << round << " key " << key;
    }
  }
}

TEST(InFlightCounter, SlotsComeBackAndBrokenAccountingClosesForGood) {
  auto counter = InFlightCounter::create(2);
  {
    auto a = counter->try_acquire();
    auto b = counter->try_acquire();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(counter->try_acquire().has_value());
    release_port_handle(*a);
    EXPECT_EQ(counter->in_flight(), 1u);
    release_port_handle(*a);  // a second release of the same slot does nothing
    EXPECT_EQ(counter->in_flight(), 1u);
    auto c = counter->try_acquire();
    EXPECT_TRUE(c.has_value());
  }
  EXPECT_EQ(counter->in_flight(), 0u);

  auto gate = AdmissionGate::create(kUserscriptMutationsInFlight, kUserscriptSourceBytesInFlight);
  struct Case {
    std::uint64_t bytes;
    bool admitted;
  };
  std::vector<AdmissionGate::Permit> held;
  const std::vector<Case> cases = {
      {kUserscriptSourceBytesInFlight + 1, false},
      {kUserscriptSourceBytesInFlight - 10, true},
      {11, false},
      {10, true},
      {0, true},
      {0, true},
      {0, false},
  };
  for (const auto& c : cases) {
    auto permit = gate->try_admit(c.bytes);
    EXPECT_EQ(permit.has_value(), c.admitted) << c.bytes;
    if (permit) held.push_back(std::move(*permit));
  }
  EXPECT_EQ(gate->counts().count, 4u);
  held.clear();
  EXPECT_EQ(gate->counts().count, 0u);
  EXPECT_EQ(gate->counts().bytes, 0u);
}

}  // namespace
}  // namespace corvane_store::actor
