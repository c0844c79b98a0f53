#include "corvane_notes/service.hpp"

#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_base/channel.hpp"
#include "corvane_base/thread_name.hpp"

namespace corvane_notes::service {

using corvane_core::ids::ProfileId;
using corvane_core::notes::NoteCall;
using corvane_core::notes::NoteError;
using corvane_core::notes::NoteResponse;
using corvane_core::ports::Reply;

// The thread's messages and state. A named namespace, since NoteService::Running holds some of them.
namespace notes_thread {

struct CallMessage {
  ProfileId profile;
  NoteCall call;
  Reply<NoteResponse> reply;
};
// A library's watcher saw changes.
struct TouchMessage {
  ProfileId profile;
};
// A release was queued: the thread looks at the release queue before every message anyway.
struct WakeMessage {};
struct StopMessage {};

using Message = std::variant<CallMessage, TouchMessage, WakeMessage, StopMessage>;

struct PendingRelease {
  ProfileId profile;
  Reply<bool> done;
};

// Shared by the callers of release and the thread, under one mutex.
struct ReleaseState {
  std::mutex mutex;
  std::deque<PendingRelease> queue;
  bool closed = false;  // the thread's loop has ended: a release completes at once
};

NoteResponse error_response(NoteError error) {
  return NoteResponse{NoteResponse::Error{error}};
}

// The thread's own state; nothing here is shared but through the channel, the release state and each
// library's news.
class NotesThread {
 public:
  NotesThread(std::filesystem::path root, std::shared_ptr<Host> host, LibraryOperations operations,
              corvane_base::Receiver<Message> requests, corvane_base::Sender<Message> touches,
              std::shared_ptr<ReleaseState> releases)
      : root_(std::move(root)),
        host_(std::move(host)),
        operations_(std::move(operations)),
        requests_(std::move(requests)),
        touches_(std::move(touches)),
        releases_(std::move(releases)) {}

  // The loop; returns on a stop message or when every sender is gone.
  void run() {
    for (;;) {
      serve_releases();
      auto message = requests_.recv_until(next_deadline());
      if (message) {
        if (std::holds_alternative<StopMessage>(*message)) return;
        if (auto* call = std::get_if<CallMessage>(&*message)) {
          serve(std::move(*call));
        } else if (const auto* touch = std::get_if<TouchMessage>(&*message)) {
          touched(touch->profile);
        }
      } else if (message.error() == corvane_base::RecvError::Closed) {
        return;
      }
      // Also after a message, not only when the wait ran out: under a steady stream of calls the wait never
      // runs out, and outside changes would wait for a quiet moment that may not come.
      check_deadlines();
    }
  }

 private:
  // Releases go first, one at a time, so a profile being deleted stops being used at once. The entry stays
  // queued (counting towards the limit) until its library is closed; the lock is never held while a
  // library is dropped or a requester answered.
  void serve_releases() {
    for (;;) {
      ProfileId profile;
      {
        std::lock_guard lock(releases_->mutex);
        if (releases_->queue.empty()) return;
        profile = releases_->queue.front().profile;
      }
      libraries_.erase(profile);
      released_.insert(profile);
      std::optional<Reply<bool>> done;
      {
        std::lock_guard lock(releases_->mutex);
        done.emplace(std::move(releases_->queue.front().done));
        releases_->queue.pop_front();
      }
      std::move(*done).answer(true);
    }
  }

  corvane_base::Deadline next_deadline() const {
    std::optional<corvane_base::Deadline> earliest;
    for (const auto& [profile, library] : libraries_) {
      if (library.deadline && (!earliest || *library.deadline < *earliest)) earliest = library.deadline;
    }
    // Without a deadline the wait still has one, far off: a wake-up that finds nothing to do costs nothing.
    return earliest.value_or(corvane_base::deadline_after(std::chrono::hours(1)));
  }

  void check_deadlines() {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [profile, library] : libraries_) {
      if (library.deadline && *library.deadline <= now)
        operations_.check_news(library, now_millis(), report());
    }
  }

  void serve(CallMessage message) {
    if (released_.contains(message.profile)) {
      std::move(message.reply).answer(notes_thread::error_response(NoteError::Unavailable));
      return;
    }
    auto found = libraries_.find(message.profile);
    if (found == libraries_.end()) {
      auto opened = operations_.open(root_, message.profile, *host_, now_millis(), offer_changed(), report());
      if (!opened) {
        // open_library has logged what failed; the next call for the profile tries again.
        std::move(message.reply).answer(notes_thread::error_response(NoteError::Unavailable));
        return;
      }
      found = libraries_.emplace(message.profile, std::move(*opened)).first;
    }
    NoteResponse response = operations_.serve(found->second, *host_, message.call, now_millis(), report());
    std::move(message.reply).answer(std::move(response));
  }

  void touched(ProfileId profile) {
    auto found = libraries_.find(profile);
    if (found == libraries_.end()) return;
    library::Library& library = found->second;
    // Cleared before the deadline is armed, so an event from now on sends a new wake-up.
    library.news->wake_up_taken();
    if (!library.deadline) library.deadline = std::chrono::steady_clock::now() + kWatcherDebounce;
  }

  // How a library's watcher wakes this thread: a touch offered without waiting. The watcher keeps the news
  // and offers again on its retry timer when the queue is full.
  news::OfferChanged offer_changed() {
    return [touches = touches_](ProfileId profile) mutable {
      return touches.try_send(Message{TouchMessage{profile}}).has_value();
    };
  }

  library::ReportChanges report() {
    return [host = host_.get()](library::Library& library, const library::PendingChanges& changes) {
      report_changes(*host, library.profile, library, changes);
    };
  }

  std::filesystem::path root_;
  std::shared_ptr<Host> host_;
  LibraryOperations operations_;
  corvane_base::Receiver<Message> requests_;
  corvane_base::Sender<Message> touches_;
  std::shared_ptr<ReleaseState> releases_;
  std::unordered_map<ProfileId, library::Library> libraries_;
  std::unordered_set<ProfileId> released_;
};

// The thread's body: the loop, then its state dropped (every library closed), and only then the releases
// still pending answered, in queue order.
void notes_thread_main(std::unique_ptr<NotesThread> state, std::shared_ptr<ReleaseState> releases) {
  corvane_base::set_current_thread_name(kThreadName);
  state->run();
  state.reset();
  std::deque<PendingRelease> pending;
  {
    std::lock_guard lock(releases->mutex);
    releases->closed = true;
    pending.swap(releases->queue);
  }
  for (PendingRelease& release : pending) std::move(release.done).answer(true);
}

}  // namespace notes_thread

using notes_thread::Message;
using notes_thread::ReleaseState;

LibraryOperations library_operations() {
  return LibraryOperations{library::open_library, library::serve_call, library::check_news};
}

struct NoteService::Running {
  corvane_base::Sender<Message> requests;
  std::shared_ptr<ReleaseState> releases;
  std::thread thread;
};

corvane_base::Result<std::unique_ptr<NoteService>, std::error_code> NoteService::start(
    std::filesystem::path root, std::shared_ptr<Host> host, LibraryOperations operations) {
  corvane_base::BoundedChannel<Message> channel(kRequestCapacity);
  auto releases = std::make_shared<ReleaseState>();
  auto state =
      std::make_unique<notes_thread::NotesThread>(std::move(root), std::move(host), std::move(operations),
                                                  std::move(channel.receiver), channel.sender, releases);
  std::thread thread;
  try {
    thread = std::thread(notes_thread::notes_thread_main, std::move(state), releases);
  } catch (const std::system_error& error) {
    return std::unexpected(error.code());
  }
  return std::unique_ptr<NoteService>(new NoteService(
      std::make_unique<Running>(Running{std::move(channel.sender), std::move(releases), std::move(thread)})));
}

corvane_base::Result<std::unique_ptr<NoteService>, std::error_code> NoteService::start(
    std::filesystem::path root, std::shared_ptr<Host> host) {
  return start(std::move(root), std::move(host), library_operations());
}

NoteService::NoteService(std::unique_ptr<Running> running) : running_(std::move(running)) {}

NoteService::~NoteService() {
  // A blocking send: the channel has no waiting send, so wait for room in short steps. Nothing is lost by
  // the wait: the thread drains the queue, and a closed channel means the thread has ended already.
  Message stop{notes_thread::StopMessage{}};
  for (;;) {
    auto sent = running_->requests.try_send(std::move(stop));
    if (sent || sent.error().kind == corvane_base::ChannelError::Closed) break;
    stop = std::move(sent.error().value);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (running_->thread.joinable()) running_->thread.join();
}

void NoteService::call(ProfileId profile, NoteCall call, Reply<NoteResponse> reply) {
  if (!corvane_core::notes::validate(call)) {
    std::move(reply).answer(notes_thread::error_response(NoteError::Invalid));
    return;
  }
  auto sent = running_->requests.try_send(
      Message{notes_thread::CallMessage{profile, std::move(call), std::move(reply)}});
  if (sent) return;
  auto& refused = std::get<notes_thread::CallMessage>(sent.error().value);
  std::move(refused.reply)
      .answer(notes_thread::error_response(sent.error().kind == corvane_base::ChannelError::Full
                                               ? NoteError::Capacity
                                               : NoteError::Unavailable));
}

bool NoteService::release(ProfileId profile, Reply<bool> done) {
  {
    std::unique_lock lock(running_->releases->mutex);
    if (running_->releases->closed) {
      lock.unlock();
      std::move(done).answer(true);
      return true;
    }
    if (running_->releases->queue.size() >= kMaxPendingReleases) {
      lock.unlock();
      // Refused, and said so: the requester hears false rather than nothing.
      std::move(done).answer(false);
      return false;
    }
    running_->releases->queue.push_back(notes_thread::PendingRelease{profile, std::move(done)});
  }
  // When the queue is full or closed the wake-up is not needed: the thread looks at the releases before
  // every message, and after its loop it answers whatever is left.
  (void)running_->requests.try_send(Message{notes_thread::WakeMessage{}});
  return true;
}

void report_changes(Host& host, ProfileId profile, library::Library& library,
                    const library::PendingChanges& changes) {
  if (changes.ids.empty() && !changes.reset) return;
  corvane_core::notes::NoteChanges notice;
  notice.profile = profile.to_string();
  notice.notes.reserve(changes.ids.size());
  for (const std::string& id : changes.ids) {
    corvane_core::notes::ChangedNote note;
    note.id = id;
    if (auto row = library.index.note_by_id(id); row && *row) note.revision = (*row)->revision;
    notice.notes.push_back(std::move(note));
  }
  notice.reset = changes.reset;
  notice.links = changes.links;
  host.changed(std::move(notice));
}

std::int64_t millis_since_epoch(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  if (since.count() < 0) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t whole = seconds.count();
  if (whole > (kMax - 999) / 1000) return kMax;
  return whole * 1000 + nanos.count() / 1'000'000;
}

std::int64_t now_millis() {
  return millis_since_epoch(std::chrono::system_clock::now());
}

}  // namespace corvane_notes::service
