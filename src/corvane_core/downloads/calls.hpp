#pragma once
// The check every download call passes before the shell or the engine acts on it, and the completion that
// carries the call's answer back. A completion may be cloned and handed to several places; the first finish
// answers, and when the last clone goes away unanswered the callback hears "unavailable", so every call is
// answered exactly once.

#include <cstdint>
#include <functional>
#include <utility>

#include "corvane_base/completion.hpp"
#include "corvane_core/downloads/calls.records.hpp"

namespace corvane_core::downloads {

inline constexpr std::uint32_t kMaxListLimit = 100;

// Whether the call may be queued: a list page of 1 to kMaxListLimit entries after a canonical cursor, a
// canonical id for the calls about one download, a positive time for clearing since.
bool validate(const DownloadCall& call);

class DownloadCompletion {
 public:
  using Callback = std::move_only_function<void(DownloadResponse)>;

  static DownloadCompletion create(Callback callback) { return DownloadCompletion(std::move(callback)); }

  // Answers unless a clone answered first; consumes this handle.
  void finish(DownloadResponse response) && {
    Shared released = std::move(completion_);
    (void)released.finish(std::move(response));
  }
  bool is_pending() const { return completion_.is_pending(); }

 private:
  using Shared = corvane_base::SharedCompletion<DownloadResponse>;
  explicit DownloadCompletion(Callback callback) : completion_(std::move(callback), abandoned()) {}
  static DownloadResponse abandoned() {
    return DownloadResponse{DownloadResponse::Error{.error = DownloadError::Unavailable}};
  }

  Shared completion_;
};

}  // namespace corvane_core::downloads
