#pragma once
// Errors are values. A fallible function returns std::expected<T, E>, where E is a module's error
// enumeration (or a variant of small error records) with a fixed lower-case display text:
//
//   enum class ChannelError { Full, Closed };
//   std::string_view to_string(ChannelError error);   // "full", "closed"
//
// TRY(expr) unwraps a std::expected or returns its error from the enclosing function, which must itself
// return a std::expected whose error type the inner error converts to. It is the codebase's one
// propagation helper.

#include <concepts>
#include <expected>
#include <string_view>
#include <utility>

namespace corvane_base {

// An error type whose display text is found by argument-dependent lookup of to_string.
template <class E>
concept DisplayError = requires(const E& error) {
  { to_string(error) } -> std::convertible_to<std::string_view>;
};

}  // namespace corvane_base

#ifdef TRY
#error "TRY is defined elsewhere; Corvane owns this name"
#endif

// Use TRY as a statement or as the whole initialiser of a variable (`auto x = TRY(f());`), never inside a
// braced initialiser or beside other arguments: GCC does not destroy the members or arguments an expression
// has already built when a statement expression returns from the middle of it, so they would leak.
//
// A GNU statement expression: its value is the unwrapped value (void for std::expected<void, E>). A
// temporary is moved from; a named std::expected is copied from and left as it was.
#define TRY(...)                                                                                        \
  ({                                                                                                    \
    auto&& corvane_try_result_ = (__VA_ARGS__);                                                         \
    if (!corvane_try_result_) [[unlikely]]                                                              \
      return std::unexpected(std::forward<decltype(corvane_try_result_)>(corvane_try_result_).error()); \
    std::forward<decltype(corvane_try_result_)>(corvane_try_result_).value();                           \
  })
