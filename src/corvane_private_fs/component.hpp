#pragma once
// PrivateComponent: the strict entry name that the program chooses itself. Every directory operation takes
// one, the namespace's lock and staging names are built as one, and list_components returns them. A held
// value is always valid: the only way to build one is through the validating constructor.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"

namespace corvane_private_fs::component {

enum class ComponentError : std::uint8_t {
  Length,    // empty, or longer than 128 bytes
  Invalid,   // "." or "..", a byte outside a-z 0-9 - . _, or a last character "."
  Reserved,  // the stem before the first "." is a reserved device stem (con, prn, aux, nul, com1-9, lpt1-9)
};

std::string_view to_string(ComponentError error);

inline constexpr std::size_t kMaxComponentBytes = 128;

// Checks, in order: length 1 to 128 bytes; not "." or ".."; only a-z, 0-9, "-", "." and "_"; no final ".";
// no reserved device stem. A leading "." is allowed, so hidden names are valid.
corvane_base::Result<void, ComponentError> validate(std::string_view text);

class PrivateComponent {
 public:
  // Validates and keeps the text (copied from a view, taken over from a string). The name `new` of other
  // languages is a C++ keyword, hence `create`.
  static corvane_base::Result<PrivateComponent, ComponentError> create(std::string text);
  static corvane_base::Result<PrivateComponent, ComponentError> create(std::string_view text) {
    return create(std::string(text));
  }
  static corvane_base::Result<PrivateComponent, ComponentError> create(const char* text) {
    return create(std::string(text));
  }

  std::string_view as_str() const noexcept { return text_; }
  const std::string& str() const noexcept { return text_; }
  // NUL-terminated, for system calls.
  const char* c_str() const noexcept { return text_.c_str(); }

  // Listings sort by bytes, ascending; std::string compares as unsigned bytes.
  friend bool operator==(const PrivateComponent&, const PrivateComponent&) = default;
  friend std::strong_ordering operator<=>(const PrivateComponent& a, const PrivateComponent& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  explicit PrivateComponent(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvane_private_fs::component
