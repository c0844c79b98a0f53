#pragma once
// The notes feature's calls and answers. The front end's command and the notes service both check every call
// with `validate` before it travels further, so the service never sees a call that breaks these limits; the
// limits the service itself enforces on content (the 1 MiB file cap) share the constants below.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane_core/notes.records.hpp"

namespace corvane_core::notes {

inline constexpr std::size_t kMaxSearchBytes = 512;
inline constexpr std::uint16_t kMaxListLimit = 200;
inline constexpr std::size_t kMaxCursorBytes = 64;
inline constexpr std::size_t kMinRequestIdBytes = 16;
inline constexpr std::size_t kMaxRequestIdBytes = 128;
inline constexpr std::size_t kRevisionBytes = 32;
// The largest note the service writes or edits: 1 MiB.
inline constexpr std::size_t kMaxMarkdownBytes = 1'048'576;
inline constexpr std::size_t kMaxResolveTargets = 128;
inline constexpr std::size_t kMaxTargetBytes = 512;

// Whether the text is a caller's idempotency key: 16 to 128 bytes of ASCII letters, digits and "-".
bool valid_request_id(std::string_view text);
// Whether the text has the form of a note revision: 32 lower-case hexadecimal digits.
bool valid_revision(std::string_view text);
// Whether the text is a note id: the canonical text of a resource identifier.
bool valid_note_id(std::string_view text);

// Whether the call keeps every limit of its kind. Reads nothing but the call.
bool validate(const NoteCall& call);

}  // namespace corvane_core::notes
