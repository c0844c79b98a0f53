#pragma once
// Reading one whole stored text with the reader's own nesting limit switched off, for the texts whose
// nesting the allocation scan (check_bounds) has already bounded at 144 levels: only whitespace may follow
// the value ("trailing characters").
//
//   auto pane = decode_unnested(text, read_bounded_pane);

#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

#include "corvane_json/record.hpp"

namespace corvane_store::bounded_json {

inline constexpr std::uint32_t kNoNestingLimit = std::numeric_limits<std::uint32_t>::max();

template <class Read>
auto decode_unnested(std::string_view text, Read&& read)
    -> std::invoke_result_t<Read, corvane_json::TextReader&> {
  corvane_json::TextReader in(text, kNoNestingLimit);
  auto value = TRY(read(in));
  TRY(in.finish());
  return value;
}

// A record or other type with a codec, read the same way.
template <class T>
corvane_json::Result<T> decode_unnested_as(std::string_view text) {
  return decode_unnested(text, [](corvane_json::TextReader& in) -> corvane_json::Result<T> {
    T value{};
    TRY(corvane_json::read(in, value));
    return value;
  });
}

}  // namespace corvane_store::bounded_json
