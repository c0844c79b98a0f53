#pragma once
// A hand-written type that the sample schema names: a stamp written as "s" and a decimal number, with its
// own JSON codec (a string scalar).

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_json/record.hpp"

namespace corvane_records_sample {

struct Stamp {
  std::uint32_t value = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

}  // namespace corvane_records_sample

template <>
struct corvane_json::Codec<corvane_records_sample::Stamp> {
  static constexpr CodecKind kind = CodecKind::StringScalar;
  static corvane_base::Result<corvane_records_sample::Stamp, std::string> parse(std::string_view text) {
    corvane_records_sample::Stamp stamp;
    const char* end = text.data() + text.size();
    if (text.size() < 2 || text[0] != 's' || std::from_chars(text.data() + 1, end, stamp.value).ptr != end) {
      return std::unexpected(std::string("invalid Stamp"));
    }
    return stamp;
  }
  static std::string format(const corvane_records_sample::Stamp& stamp) {
    return "s" + std::to_string(stamp.value);
  }
};
