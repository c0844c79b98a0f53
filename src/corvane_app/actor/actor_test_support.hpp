#pragma once
// What the actor's and the shell's tests share: the real store on a temporary folder, and small waits that
// look at shared state again until a condition holds or a generous deadline passes (never a timed sleep).

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "corvane_base/deadline.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_app::actor {

// Long enough for a loaded sanitizer run; a passing test never waits it out.
inline constexpr auto kTestWait = std::chrono::seconds(20);

// A freshly opened store in its own temporary folder.
struct TestStore {
  corvane_base::TempDir dir{"corvane-actor"};
  std::shared_ptr<corvane_store::actor::SqliteStore> store;

  TestStore() {
    auto opened = corvane_store::actor::SqliteStore::open(
        corvane_store::actor::StoreConfig{dir.path(), corvane_store::hub::current_schema()});
    EXPECT_TRUE(opened.has_value());
    if (opened) store = std::move(*opened);
  }
};

// Looks at `condition` until it holds (true) or kTestWait passes (false).
inline bool eventually(const std::function<bool()>& condition) {
  const auto deadline = corvane_base::deadline_after(kTestWait);
  while (!condition()) {
    if (corvane_base::Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace corvane_app::actor
