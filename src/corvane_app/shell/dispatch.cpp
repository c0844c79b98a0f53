// `Shell::handle`: the frame every command passes through, and the table that hands each kind to its
// handler. A kind is dispatched by overload: one `dispatch` per handled payload type below, and a template
// for the rest, which releases the command unhandled (its channels close and its completions are released,
// so no poster waits for an answer).

#include <utility>
#include <variant>

#include "corvane_app/shell/blocker.hpp"
#include "corvane_app/shell/front_calls.hpp"
#include "corvane_app/shell/session_save.hpp"
#include "corvane_app/shell/shell.hpp"
#include "corvane_app/shell/shutdown.hpp"
#include "corvane_app/shell/view_lifecycle/operations.hpp"

namespace corvane_app::shell {

namespace {

template <class Payload>
void dispatch(Shell& /*shell*/, Payload&& /*payload*/) {}

void dispatch(Shell& shell, actor::ResourceCall&& c) {
  front_calls::resource_call(shell, std::move(c));
}
void dispatch(Shell& shell, actor::ImportMedia&& c) {
  front_calls::import_media(shell, std::move(c));
}
void dispatch(Shell& shell, actor::DownloadCall&& c) {
  front_calls::download_call(shell, std::move(c));
}
void dispatch(Shell& shell, actor::TiroCall&& c) {
  front_calls::tiro_call(shell, std::move(c));
}
void dispatch(Shell& shell, actor::TiroCallResult&& c) {
  front_calls::tiro_call_result(shell, std::move(c));
}
void dispatch(Shell& shell, actor::TiroLibraryCall&& c) {
  front_calls::tiro_library_call(shell, std::move(c));
}
void dispatch(Shell& shell, actor::TiroLibraryCallResult&& c) {
  front_calls::tiro_library_call_result(shell, std::move(c));
}
void dispatch(Shell& shell, actor::ImageVisibilityCall&& c) {
  front_calls::image_visibility_call(shell, std::move(c));
}
void dispatch(Shell& shell, actor::ImageVisibilityCallResult&& c) {
  front_calls::image_visibility_call_result(shell, std::move(c));
}
void dispatch(Shell& shell, actor::NoteCall&& c) {
  front_calls::note_call(shell, std::move(c));
}

void dispatch(Shell& shell, actor::AttachNotesService&& c) {
  // The first service attached stays; a later one is released.
  if (!shell.notes) shell.notes = std::move(c.notes);
}

void dispatch(Shell& shell, actor::MemoryPressure&& c) {
  view_lifecycle::handle_memory_pressure(shell, std::move(c));
}
void dispatch(Shell& shell, actor::TabDeadline&& c) {
  view_lifecycle::handle_tab_deadline(shell, std::move(c));
}
void dispatch(Shell& shell, actor::SettleViews&& c) {
  view_lifecycle::handle_settle_views(shell, std::move(c));
}
void dispatch(Shell& shell, actor::ContentPolicyStartupDeadline&& c) {
  blocker::startup_protection_expired(shell, ProfileId(c.profile), c.generation);
}
void dispatch(Shell& shell, actor::SessionSaveDeadline&& c) {
  handle_session_save_deadline(shell, std::move(c));
}

void dispatch(Shell& shell, actor::MaintenanceDeadline&& /*c*/) {
  // Upkeep is for a bootstrapped shell only.
  if (!shell.ready) return;
  view_lifecycle::release_idle_spare(shell);
  view_lifecycle::enforce_residency(shell);
}

void dispatch(Shell& shell, actor::Shutdown&& c) {
  shutdown::ordered_shutdown(shell, std::move(c));
}

}  // namespace

void Shell::handle(actor::Command command) {
  if (!running()) {
    // Only a shutdown is answered once the shell has stopped: with the status it stopped with.
    if (auto* shutdown = command.get<actor::Shutdown>(); shutdown && shutdown->status) {
      std::move(*shutdown->status).send(static_cast<std::uint8_t>(life));
    }
    return;
  }
  std::visit([this](auto&& payload) { dispatch(*this, std::move(payload)); }, command.payload);
}

}  // namespace corvane_app::shell
