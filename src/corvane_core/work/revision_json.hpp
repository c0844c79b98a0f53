#pragma once
// The JSON form of a revision: a JSON string of decimal digits (never a number, so the front end cannot round
// it) read by WorkRevision::parse. Its rules are its own, so its codec is written by hand; the lifecycle,
// author and output review get theirs from the schema revision.records (through revision.hpp).

#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/work/revision.hpp"
#include "corvane_json/record.hpp"

template <>
struct corvane_json::Codec<corvane_core::work::WorkRevision> {
  static constexpr CodecKind kind = CodecKind::StringScalar;
  static corvane_base::Result<corvane_core::work::WorkRevision, std::string> parse(std::string_view text) {
    if (auto revision = corvane_core::work::WorkRevision::parse(text)) return *revision;
    return std::unexpected(std::string(corvane_core::work::WorkRevision::kInvalidMessage));
  }
  static std::string format(const corvane_core::work::WorkRevision& revision) { return revision.to_string(); }
};
