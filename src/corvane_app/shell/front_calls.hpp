#pragma once
// The front end's calls that carry the profile the caller expected to be focused: resources, media imports,
// downloads, the tiro home and library, image visibility and notes. Each is refused, its completion
// finished with its one refusal answer, when the focus moved on, the profile is private or being deleted,
// or the call does not hold; otherwise it goes to its port with a continuation that finishes the completion,
// or posts the result back as a result command that repeats the checks before it answers.

#include "corvane_app/actor/command_payloads.hpp"

namespace corvane_app::shell {
class Shell;
}

namespace corvane_app::shell::front_calls {

void resource_call(Shell& shell, actor::ResourceCall command);
void import_media(Shell& shell, actor::ImportMedia command);
void download_call(Shell& shell, actor::DownloadCall command);
void tiro_call(Shell& shell, actor::TiroCall command);
void tiro_call_result(Shell& shell, actor::TiroCallResult command);
void tiro_library_call(Shell& shell, actor::TiroLibraryCall command);
void tiro_library_call_result(Shell& shell, actor::TiroLibraryCallResult command);
void image_visibility_call(Shell& shell, actor::ImageVisibilityCall command);
void image_visibility_call_result(Shell& shell, actor::ImageVisibilityCallResult command);
void note_call(Shell& shell, actor::NoteCall command);

}  // namespace corvane_app::shell::front_calls
