#pragma once
// Helpers for the notes service's tests: a temporary root folder, answers waited for with a deadline, and a
// host that records what it hears and can hold the notes thread inside `changed` until the test lets go.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/notes.hpp"
#include "corvane_core/ports/reply.hpp"
#include "corvane_notes/service.hpp"

namespace corvane_notes::service_test_support {

using service::Host;

// How long a test waits for something that should happen at once; reaching it fails the test.
inline constexpr std::chrono::seconds kPatience{20};

using corvane_base::TempDir;

// The answers one reply hears, with the thread each came on.
template <class T>
class Answer {
 public:
  // A reply that answers this; `dropped` is what it hears when dropped unanswered. Kept out of line: inlined
  // into a thread's lambda, g++ 12 with ThreadSanitizer sees the moved response as maybe uninitialized.
  [[gnu::noinline]] corvane_core::ports::Reply<T> reply(T dropped) {
    return corvane_core::ports::Reply<T>(
        [state = state_](T value) {
          {
            std::lock_guard lock(state->mutex);
            state->values.push_back(std::move(value));
            state->threads.push_back(std::this_thread::get_id());
          }
          state->arrived.notify_all();
        },
        std::move(dropped));
  }

  // The first answer, waiting for it at most kPatience.
  std::optional<T> wait() const {
    std::unique_lock lock(state_->mutex);
    if (!state_->arrived.wait_for(lock, kPatience, [&] { return !state_->values.empty(); }))
      return std::nullopt;
    return state_->values.front();
  }
  std::size_t count() const {
    std::lock_guard lock(state_->mutex);
    return state_->values.size();
  }
  std::thread::id thread() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads.empty() ? std::thread::id{} : state_->threads.front();
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::vector<T> values;
    std::vector<std::thread::id> threads;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

inline corvane_core::notes::NoteResponse error_of(corvane_core::notes::NoteError error) {
  return corvane_core::notes::NoteResponse{corvane_core::notes::NoteResponse::Error{error}};
}

// The call's answer, waited for; OutcomeUnknown when none came in time.
inline corvane_core::notes::NoteResponse call_and_wait(corvane_core::ports::notes::Notes& notes,
                                                       corvane_core::ids::ProfileId profile,
                                                       corvane_core::notes::NoteCall call) {
  Answer<corvane_core::notes::NoteResponse> answer;
  notes.call(profile, std::move(call), answer.reply(corvane_core::ports::notes::call_dropped()));
  return answer.wait().value_or(corvane_core::ports::notes::call_dropped());
}

// A host that records every notice. While held, `changed` blocks the notes thread until `let_go`.
class TestHost : public Host {
 public:
  void changed(corvane_core::notes::NoteChanges changes) override {
    std::unique_lock lock(mutex_);
    notices_.push_back(std::move(changes));
    if (holding_) {
      ++held_;
      signal_.notify_all();
      signal_.wait(lock, [&] { return !holding_; });
    }
    signal_.notify_all();
  }
  void reveal(std::filesystem::path path) override {
    std::lock_guard lock(mutex_);
    revealed_.push_back(std::move(path));
  }
  std::optional<std::vector<legacy::LegacyNote>> legacy_notes(corvane_core::ids::ProfileId) override {
    return std::vector<legacy::LegacyNote>{};
  }
  bool retire_legacy_notes(corvane_core::ids::ProfileId, std::vector<std::string>) override { return true; }

  // From now on `changed` blocks until let_go.
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  // Whether the notes thread came to be held within kPatience.
  bool wait_until_held() {
    std::unique_lock lock(mutex_);
    return signal_.wait_for(lock, kPatience, [&] { return held_ > 0; });
  }
  void let_go() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    signal_.notify_all();
  }

  // The first notice from the `from`th on that meets `wanted`, waiting at most kPatience.
  std::optional<corvane_core::notes::NoteChanges> wait_for_notice(
      const std::function<bool(const corvane_core::notes::NoteChanges&)>& wanted, std::size_t from = 0) {
    std::unique_lock lock(mutex_);
    std::optional<corvane_core::notes::NoteChanges> found;
    signal_.wait_for(lock, kPatience, [&] {
      for (std::size_t i = from; i < notices_.size(); ++i) {
        if (wanted(notices_[i])) {
          found = notices_[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<corvane_core::notes::NoteChanges> notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable signal_;
  bool holding_ = false;
  int held_ = 0;
  std::vector<corvane_core::notes::NoteChanges> notices_;
  std::vector<std::filesystem::path> revealed_;
};

}  // namespace corvane_notes::service_test_support
