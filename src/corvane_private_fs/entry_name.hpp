#pragma once
// PrivateEntryName: the permissive entry name that list_entry_names returns. It admits letters and digits of
// any script, upper case, spaces and most punctuation, and is checked against combining and filler
// characters, against its own compatibility form (NFKC) and against reserved device names. The text is kept
// exactly as given; validation never rewrites it.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"

namespace corvane_private_fs::entry_name {

enum class EntryNameError : std::uint8_t {
  Empty,                 // no bytes
  TooLong,               // more than 128 bytes, as given or in NFKC
  UnsupportedCharacter,  // a refused character outside ASCII; an NFKC form with a forbidden or leading space
  DotName,               // "." or "..", as given or in NFKC
  ForbiddenCharacter,    // an ASCII control character, DEL or one of " # % * / : < > ? \ |, as given
  TrailingSpaceOrDot,    // the last character is a space or ".", as given or in NFKC
  ReservedDeviceName,    // the stem before the first "." is a reserved device name, as given or in NFKC
};

std::string_view to_string(EntryNameError error);

inline constexpr std::size_t kMaxEntryNameBytes = 128;

// Reports the first rule that fails, in the order the rules are listed in entry_name.cpp. Text that is not
// valid UTF-8 is UnsupportedCharacter.
corvane_base::Result<void, EntryNameError> validate(std::string_view text);

class PrivateEntryName {
 public:
  // The name `new` of other languages is a C++ keyword, hence `create`.
  static corvane_base::Result<PrivateEntryName, EntryNameError> create(std::string text);

  std::string_view as_str() const noexcept { return text_; }
  const std::string& str() const noexcept { return text_; }

  friend bool operator==(const PrivateEntryName&, const PrivateEntryName&) = default;
  friend std::strong_ordering operator<=>(const PrivateEntryName& a, const PrivateEntryName& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  explicit PrivateEntryName(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace corvane_private_fs::entry_name
