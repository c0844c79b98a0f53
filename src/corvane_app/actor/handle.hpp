#pragma once
// How the rest of the program reaches the app actor. `ActorQueue` is the object every handle shares: the
// command queue and the timer state, which closes with the queue. A `CallbackHandle` holds it weakly: it is
// what a port's continuation keeps to post its answer back as a command, and it never keeps the actor
// alive.

#include <memory>

#include "corvane_app/actor/command.hpp"
#include "corvane_app/actor/mailbox/command_queue.hpp"
#include "corvane_app/actor/timers.hpp"

namespace corvane_app::actor {

struct ActorQueue {
  ActorQueue() : commands([this] { timers.close(); }) {}
  ActorQueue(const ActorQueue&) = delete;
  ActorQueue& operator=(const ActorQueue&) = delete;

  // Declared first so that the queue's close callback never outlives it.
  timers::TimerState timers;
  mailbox::CommandQueue commands;
};

class CallbackHandle {
 public:
  CallbackHandle() = default;
  explicit CallbackHandle(std::weak_ptr<ActorQueue> queue) : queue_(std::move(queue)) {}

  // Posts the command; false, with the command released, when the actor is gone or the queue refused it.
  bool dispatch(Command command) const;
  // False when the actor is gone; otherwise whether the queue is neither closed nor past a shutdown request.
  bool is_accepting_commands() const;

 private:
  std::weak_ptr<ActorQueue> queue_;
};

}  // namespace corvane_app::actor
