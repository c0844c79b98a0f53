#pragma once
// The desktop's main thread, where GTK and WebKit live, as a port: other threads hand it jobs to run there.

#include <functional>

namespace corvane_core::ports::main_thread {

class Executor {
 public:
  virtual ~Executor() = default;
  // Runs `job` on the main thread: at once when called there, otherwise later, in posting order. False when
  // it could not be scheduled (the main loop has ended); the job is then dropped unrun.
  virtual bool post(std::function<void()> job) = 0;
};

}  // namespace corvane_core::ports::main_thread
