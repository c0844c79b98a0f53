#pragma once
// The allocation scan that runs over a stored JSON text before any decoder sees it. It checks sizes only
// (nesting, structural bytes, string and scalar lengths), never the grammar: the decoder that follows is
// the one that refuses a malformed text. A hostile or damaged text costs at most its own length to refuse,
// and the decoder never meets a string above the caller's limit, a scalar above 256 bytes, nesting above
// 144 levels or more than 100,000 structural bytes.
//
//   auto text = TRY(bounded_json::check_bounds(stored, bounded_json::kStoredStringLimit));

#include <cstddef>
#include <string_view>

#include "corvane_base/error.hpp"

namespace corvane_store::bounded_json {

inline constexpr std::size_t kMaxNesting = 144;
inline constexpr std::size_t kMaxStructuralBytes = 100'000;
inline constexpr std::size_t kMaxScalarBytes = 256;
// The string limits the store's readers pass: most stored records, and the work execution fact.
inline constexpr std::size_t kStoredStringLimit = 16'384;
inline constexpr std::size_t kExecutionStringLimit = 65'536;

enum class BoundsError {
  UnterminatedString,
  StringEndsInEscape,
  StringTooLong,
  StringControlByte,
  StructureTooLarge,
  ExcessiveStructure,
  MismatchedStructure,
  ScalarTooLong,
  UnterminatedStructure,
};

std::string_view to_string(BoundsError error);

// Scans the whole text; on success answers the text itself, unchanged. `string_limit` is the largest raw
// length of one string (the bytes between its quotes, an escape pair counting 2) that passes.
corvane_base::Result<std::string_view, BoundsError> check_bounds(std::string_view text,
                                                                 std::size_t string_limit);

}  // namespace corvane_store::bounded_json
