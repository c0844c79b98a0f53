#include "corvane_app/shell/front_calls.hpp"

#include <utility>

#include "corvane_app/shell/shell.hpp"
#include "corvane_core/downloads/calls.hpp"

namespace corvane_app::shell::front_calls {

namespace {

using corvane_core::ports::store::ImageVisibilityAnswer;
using corvane_core::ports::store::TiroAnswer;
using corvane_core::ports::store::TiroLibraryAnswer;
using corvane_core::profiles::ProfileKind;

bool is_focused_profile(const Shell& shell, const ProfileId& expected) {
  auto window = shell.windows.focused();
  return window && window->profile == expected;
}

bool is_private(const Shell& shell, const ProfileId& profile) {
  auto record = shell.profiles.get(profile);
  return record && record->kind == ProfileKind::Incognito;
}

// The checks of the tiro and image-visibility calls and their results, in their order: the shell runs, the
// profile is not being deleted, its ancillary storage works, the call holds, it is the focused window's,
// registered and not private.
bool tiro_admitted(const Shell& shell, const ProfileId& profile, bool call_valid) {
  if (!shell.running()) return false;
  if (shell.profiles_being_deleted.contains(profile)) return false;
  if (shell.degraded_profiles.contains(profile)) return false;
  if (!call_valid) return false;
  if (!is_focused_profile(shell, profile)) return false;
  auto record = shell.profiles.get(profile);
  return record && record->kind != ProfileKind::Incognito;
}

template <class Answer>
Answer unavailable() {
  return std::unexpected(corvane_core::tiro::TiroError::Unavailable);
}

corvane_core::resources::ResourceResponse resource_refused() {
  return corvane_core::resources::ResourceResponse{
      corvane_core::resources::ResourceResponse::Error{corvane_core::resources::ResourceError::Unavailable}};
}

// A reply whose answer comes back to the shell as `Result` (TiroCallResult and its kin), carrying the
// completion and the expected profile. When the actor is gone the completion is released with the command.
template <class Result, class Answer, class Completion>
corvane_core::ports::Reply<Answer> post_back(const Shell& shell, Completion completion, ProfileId profile) {
  return corvane_core::ports::Reply<Answer>(
      [handle = shell.actor.callback(), completion = std::move(completion), profile](Answer answer) mutable {
        handle.dispatch(Result{std::make_unique<Answer>(std::move(answer)), std::move(completion), profile});
      },
      unavailable<Answer>());
}

}  // namespace

void resource_call(Shell& shell, actor::ResourceCall command) {
  const auto& profile = command.expected_profile;
  if (!is_focused_profile(shell, profile) || is_private(shell, profile) || !command.call) {
    std::move(command.completion).finish(resource_refused());
    return;
  }
  shell.ports.store->resource_call(profile, *command.call,
                                   corvane_core::ports::Reply<corvane_core::resources::ResourceResponse>(
                                       [completion = std::move(command.completion)](
                                           corvane_core::resources::ResourceResponse answer) mutable {
                                         std::move(completion).finish(std::move(answer));
                                       },
                                       corvane_core::ports::store::resource_call_dropped()));
}

void import_media(Shell& shell, actor::ImportMedia command) {
  const auto& profile = command.expected_profile;
  if (!is_focused_profile(shell, profile) || is_private(shell, profile) || !command.import) {
    std::move(command.completion).finish(resource_refused());
    return;
  }
  shell.ports.store->import_media(profile, std::move(*command.import),
                                  corvane_core::ports::Reply<corvane_core::resources::ResourceResponse>(
                                      [completion = std::move(command.completion)](
                                          corvane_core::resources::ResourceResponse answer) mutable {
                                        std::move(completion).finish(std::move(answer));
                                      },
                                      corvane_core::ports::store::resource_call_dropped()));
}

void download_call(Shell& shell, actor::DownloadCall command) {
  const auto& profile = command.expected_profile;
  if (!command.completion) return;
  auto refuse = [&] {
    std::move(*command.completion)
        .finish(corvane_core::downloads::DownloadResponse{corvane_core::downloads::DownloadResponse::Error{
            .error = corvane_core::downloads::DownloadError::Unavailable}});
  };
  if (!is_focused_profile(shell, profile) || shell.profiles_being_deleted.contains(profile) ||
      !command.call || !corvane_core::downloads::validate(*command.call)) {
    refuse();
    return;
  }
  auto record = shell.profiles.get(profile);
  if (!record) {
    refuse();
    return;
  }
  const std::uint8_t flag = record->kind == ProfileKind::Incognito ? 2 : 1;
  // A call the engine does not take answers through its completion, which it drops.
  (void)shell.ports.engine->download_call(flag, profile, std::move(*command.call),
                                          std::move(*command.completion));
}

void tiro_call(Shell& shell, actor::TiroCall command) {
  const auto profile = command.expected_profile;
  if (!command.call || !tiro_admitted(shell, profile, corvane_core::tiro::valid(*command.call))) {
    std::move(command.completion).finish(unavailable<TiroAnswer>());
    return;
  }
  shell.ports.store->tiro_call(
      profile, std::move(*command.call),
      post_back<actor::TiroCallResult, TiroAnswer>(shell, std::move(command.completion), profile));
}

void tiro_call_result(Shell& shell, actor::TiroCallResult command) {
  if (!command.result || !tiro_admitted(shell, command.expected_profile, true)) {
    std::move(command.completion).finish(unavailable<TiroAnswer>());
    return;
  }
  std::move(command.completion).finish(std::move(*command.result));
}

void tiro_library_call(Shell& shell, actor::TiroLibraryCall command) {
  const auto profile = command.expected_profile;
  if (!command.call || !tiro_admitted(shell, profile, corvane_core::tiro_library::valid(*command.call))) {
    std::move(command.completion).finish(unavailable<TiroLibraryAnswer>());
    return;
  }
  shell.ports.store->tiro_library_call(profile, std::move(*command.call),
                                       post_back<actor::TiroLibraryCallResult, TiroLibraryAnswer>(
                                           shell, std::move(command.completion), profile));
}

void tiro_library_call_result(Shell& shell, actor::TiroLibraryCallResult command) {
  if (!command.result || !tiro_admitted(shell, command.expected_profile, true)) {
    std::move(command.completion).finish(unavailable<TiroLibraryAnswer>());
    return;
  }
  std::move(command.completion).finish(std::move(*command.result));
}

void image_visibility_call(Shell& shell, actor::ImageVisibilityCall command) {
  const auto profile = command.expected_profile;
  if (!command.call || !tiro_admitted(shell, profile, corvane_core::image_visibility::valid(*command.call))) {
    std::move(command.completion).finish(unavailable<ImageVisibilityAnswer>());
    return;
  }
  shell.ports.store->image_visibility_call(profile, std::move(*command.call),
                                           post_back<actor::ImageVisibilityCallResult, ImageVisibilityAnswer>(
                                               shell, std::move(command.completion), profile));
}

void image_visibility_call_result(Shell& shell, actor::ImageVisibilityCallResult command) {
  const auto profile = command.expected_profile;
  if (!command.result || !tiro_admitted(shell, profile, true)) {
    std::move(command.completion).finish(unavailable<ImageVisibilityAnswer>());
    return;
  }
  // The pages of the profile follow the state the store now holds.
  if (command.result->has_value()) (void)shell.ports.engine->set_image_visibility(profile, **command.result);
  std::move(command.completion).finish(std::move(*command.result));
}

void note_call(Shell& shell, actor::NoteCall command) {
  const auto profile = command.expected_profile;
  auto record = shell.profiles.get(profile);
  if (!is_focused_profile(shell, profile) || !record || record->kind == ProfileKind::Incognito ||
      !shell.notes || !command.call) {
    std::move(command.completion)
        .finish(corvane_core::notes::NoteResponse{
            corvane_core::notes::NoteResponse::Error{corvane_core::notes::NoteError::Unavailable}});
    return;
  }
  shell.notes->call(
      profile, *command.call,
      corvane_core::ports::Reply<corvane_core::notes::NoteResponse>(
          [completion = std::move(command.completion)](corvane_core::notes::NoteResponse answer) mutable {
            std::move(completion).finish(std::move(answer));
          },
          corvane_core::ports::notes::call_dropped()));
}

}  // namespace corvane_app::shell::front_calls
