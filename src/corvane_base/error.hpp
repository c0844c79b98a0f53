#pragma once
// Errors are values. A fallible function returns Result<T, E>, where E is a module's error enumeration (or
// a variant of small error records) with a fixed lower-case display text:
//
//   enum class ChannelError { Full, Closed };
//   std::string_view to_string(ChannelError error);   // "full", "closed"
//
// Result is std::expected that may not be ignored: a call whose Result is dropped does not compile
// (-Werror turns the warning into an error), so a failure can never pass unnoticed.
//
// TRY(expr) unwraps a Result or returns its error from the enclosing function, which must itself return a
// Result whose error type the inner error converts to. It is the codebase's one propagation helper.

#include <concepts>
#include <expected>
#include <string_view>
#include <type_traits>
#include <utility>

namespace corvane_base {

// std::expected with the must-use mark. It adds nothing else: every member and operator of std::expected
// works on it, and a std::expected converts to it, so monadic chains (`and_then`, `transform`) can be
// returned as they are.
template <class T, class E>
class [[nodiscard]] Result : public std::expected<T, E> {
 public:
  using Base = std::expected<T, E>;
  using Base::Base;
  // NOLINTNEXTLINE(google-explicit-constructor): the base converts implicitly, by design
  constexpr Result(Base base) noexcept(std::is_nothrow_move_constructible_v<Base>) : Base(std::move(base)) {}
};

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
// A GNU statement expression: its value is the unwrapped value (void for Result<void, E>). A temporary is
// moved from; a named Result is copied from and left as it was.
#define TRY(...)                                                                                        \
  ({                                                                                                    \
    auto&& corvane_try_result_ = (__VA_ARGS__);                                                         \
    if (!corvane_try_result_) [[unlikely]]                                                              \
      return std::unexpected(std::forward<decltype(corvane_try_result_)>(corvane_try_result_).error()); \
    std::forward<decltype(corvane_try_result_)>(corvane_try_result_).value();                           \
  })
