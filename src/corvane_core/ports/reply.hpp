#pragma once
// The one-shot reply that the ports take where no completion of their own is named: the caller boxes a
// callback together with the answer it stands for when the reply is dropped, and hands the reply over; the
// implementation answers it once, on whatever thread its work ends. A reply destroyed unanswered (a queue
// that refused it, a worker that shut down, a request thrown away) gives its callback the dropped answer, so
// every requester hears back exactly once and nobody waits for an answer that will never come.
//
// Each port operation that takes a Reply documents which value stands for a dropped reply; the caller passes
// that value when it builds the reply (`Reply<bool>(callback, false)`).

#include <functional>
#include <utility>

#include "corvane_base/completion.hpp"

namespace corvane_core::ports {

template <class T>
class Reply {
 public:
  using Callback = std::move_only_function<void(T)>;

  Reply(Callback callback, T dropped) : completion_(std::move(callback), std::move(dropped)) {}

  // Moving hands the duty to answer over: the moved-from reply is empty, answering it does nothing and
  // destroying it answers nobody. Assigning over a reply still owed answers that one with its dropped value.
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() = default;

  // Calls the callback with `answer`; consumes the reply.
  void answer(T answer) && { std::move(completion_).finish(std::move(answer)); }

  // Whether an answer is still owed (false once answered or moved from).
  bool is_pending() const noexcept { return completion_.is_pending(); }

 private:
  corvane_base::Completion<T> completion_;
};

}  // namespace corvane_core::ports
