#pragma once
// The JSON forms of the shared work values: a revision is a JSON string of decimal digits (never a number,
// so the front end cannot round it) read by WorkRevision::parse; the lifecycle, author and output review are
// string enumerations with their fixed spellings.

#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/work/revision.hpp"
#include "corvane_json/record.hpp"

template <>
struct corvane_json::Codec<corvane_core::work::WorkRevision> {
  static constexpr CodecKind kind = CodecKind::string_scalar;
  static corvane_base::Result<corvane_core::work::WorkRevision, std::string> parse(std::string_view text) {
    if (auto revision = corvane_core::work::WorkRevision::parse(text)) return *revision;
    return std::unexpected(std::string(corvane_core::work::WorkRevision::kInvalidMessage));
  }
  static std::string format(const corvane_core::work::WorkRevision& revision) { return revision.to_string(); }
};

template <>
struct corvane_json::Codec<corvane_core::work::WorkLifecycle> {
  static constexpr CodecKind kind = CodecKind::enumeration;
  static constexpr EnumSpec spec{"WorkLifecycle", corvane_core::work::kWorkLifecycleSpellings};
};

template <>
struct corvane_json::Codec<corvane_core::work::WorkAuthor> {
  static constexpr CodecKind kind = CodecKind::enumeration;
  static constexpr EnumSpec spec{"WorkAuthor", corvane_core::work::kWorkAuthorSpellings};
};

template <>
struct corvane_json::Codec<corvane_core::work::WorkOutputReview> {
  static constexpr CodecKind kind = CodecKind::enumeration;
  static constexpr EnumSpec spec{"WorkOutputReview", corvane_core::work::kWorkOutputReviewSpellings};
};
