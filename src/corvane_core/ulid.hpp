#pragma once
// The one 128-bit identifier value behind every durable id of Corvane, and its typed wrappers.
//
// Layout (bit 127 is the most significant): bits 127..80 hold the creation time in milliseconds since the
// Unix epoch (48 bits), bits 79..0 are random. Identifiers therefore sort by creation time at millisecond
// resolution; within one millisecond the order is random (there is no monotonic counter).
//
// Text form: 26 characters of Crockford base-32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), most significant
// group first. 26 groups hold 130 bits, so the first character carries only the top 3 bits (0 to 7). Text is
// always written in upper case, and byte-wise order of two texts equals the order of their values.
//
// Two readings:
//   - lenient:   26 bytes, each a base-32 digit in upper or lower case, first digit 0 to 7;
//   - canonical: the same, upper case only; exactly the texts that writing produces, so a value read this way
//                writes back to the very same bytes.
// Design choice: neither reading accepts a first digit above 7. Folding the 26 digits into 128 bits would
// silently drop the top 2 bits of such a text, so "8000...0" and "0000...0" would both name the zero id. With
// the first digit bounded, every accepted text names exactly one value and each value has exactly one
// canonical text (plus its lower- and mixed-case spellings in the lenient reading, which write back in upper
// case).
//
// Each kind of identifier is its own type, TypedId<Tag>, so a space id cannot be passed where an item id is
// expected; the tag carries the kind's name, documentation and which reading its boundaries use.

#include <array>
#include <chrono>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace corvane_core {

// The 26 characters of an identifier's text, held inline so writing never allocates.
struct UlidText {
  static constexpr std::size_t kSize = 26;
  std::array<char, kSize> chars{};

  constexpr std::string_view view() const noexcept { return {chars.data(), chars.size()}; }
  std::string str() const { return std::string(view()); }
  friend constexpr bool operator==(const UlidText&, const UlidText&) = default;
};

namespace detail {

inline constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Decode table entries: the digit value in bits 0..4, kLowerCase for a lower-case letter, kInvalid for a byte
// outside the alphabet. The flags are OR-ed over the whole text so the per-byte loop needs no branch.
inline constexpr std::uint8_t kDigitMask = 0x1F;
inline constexpr std::uint8_t kLowerCase = 0x40;
inline constexpr std::uint8_t kInvalid = 0x80;

inline constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t digit = 0; digit < kAlphabet.size(); ++digit) {
    const char upper = kAlphabet[digit];
    table[static_cast<unsigned char>(upper)] = static_cast<std::uint8_t>(digit);
    if (upper >= 'A' && upper <= 'Z') {
      const char lower = static_cast<char>(upper - 'A' + 'a');
      table[static_cast<unsigned char>(lower)] = static_cast<std::uint8_t>(digit | kLowerCase);
    }
  }
  return table;
}();

}  // namespace detail

class Ulid {
 public:
  static constexpr std::size_t kTextSize = UlidText::kSize;
  static constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << 48) - 1;

  constexpr Ulid() noexcept = default;
  constexpr explicit Ulid(unsigned __int128 value) noexcept : value_(value) {}

  // The value with `time_ms` (low 48 bits kept) on top, then 16 and 64 random bits.
  static constexpr Ulid from_parts(std::uint64_t time_ms, std::uint16_t random_high,
                                   std::uint64_t random_low) noexcept {
    return Ulid((static_cast<unsigned __int128>(time_ms & kTimeMask) << 80) |
                (static_cast<unsigned __int128>(random_high) << 64) | random_low);
  }

  // Whole milliseconds since the Unix epoch; a time before the epoch gives 0.
  static constexpr std::uint64_t millis_since_epoch(std::chrono::system_clock::time_point time) noexcept {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  }

  // A fresh identifier for the current wall-clock time, with 80 bits from the operating system's
  // cryptographically secure random source (buffered per thread, never shared across a fork).
  static Ulid generate() noexcept;
  // The same for a given wall-clock time.
  static Ulid generate_at(std::chrono::system_clock::time_point now) noexcept;

  constexpr unsigned __int128 value() const noexcept { return value_; }
  // The creation time part: the top 48 bits, milliseconds since the Unix epoch.
  constexpr std::uint64_t time_ms() const noexcept { return static_cast<std::uint64_t>(value_ >> 80); }

  constexpr UlidText text() const noexcept {
    // Writes digits from the lowest 5 bits up, in three 64-bit steps rather than 26 shifts of 128 bits.
    UlidText out;
    std::uint64_t low = static_cast<std::uint64_t>(value_);        // bits 0..59 -> characters 25..14
    std::uint64_t mid = static_cast<std::uint64_t>(value_ >> 60);  // bits 60..119 -> characters 13..2
    const auto high = static_cast<std::uint64_t>(value_ >> 120);   // bits 120..127 -> characters 1, 0
    for (std::size_t i = 25; i >= 14; --i) {
      out.chars[i] = detail::kAlphabet[low & detail::kDigitMask];
      low >>= 5;
    }
    for (std::size_t i = 13; i >= 2; --i) {
      out.chars[i] = detail::kAlphabet[mid & detail::kDigitMask];
      mid >>= 5;
    }
    out.chars[1] = detail::kAlphabet[high & detail::kDigitMask];
    out.chars[0] = detail::kAlphabet[high >> 5];
    return out;
  }
  std::string to_string() const { return text().str(); }

  // The lenient reading: 26 base-32 digits in either case, first digit 0 to 7 (see the top of this file).
  static constexpr std::optional<Ulid> parse_lenient(std::string_view text) noexcept {
    return decode(text, detail::kInvalid);
  }
  // The canonical reading: as lenient, upper case only. Equivalent to "read leniently, write back, compare
  // byte for byte", without writing anything.
  static constexpr std::optional<Ulid> parse_canonical(std::string_view text) noexcept {
    return decode(text, detail::kInvalid | detail::kLowerCase);
  }

  friend constexpr bool operator==(const Ulid&, const Ulid&) = default;
  friend constexpr std::strong_ordering operator<=>(const Ulid&, const Ulid&) = default;

 private:
  static constexpr std::optional<Ulid> decode(std::string_view text, std::uint8_t refused) noexcept {
    using detail::kDecode;
    using detail::kDigitMask;
    if (text.size() != kTextSize) return std::nullopt;
    // Two passes over the 26 bytes (the table stays in the L1 cache): first the flags of every entry OR-ed
    // together, then the digits. Checking and folding in one pass keeps 26 entries live at once, which
    // spills.
    std::uint8_t seen = 0;
    for (const char c : text) seen = static_cast<std::uint8_t>(seen | kDecode[static_cast<unsigned char>(c)]);
    // A first digit above 7 does not fit in 128 bits and is refused (see the top of this file).
    if ((seen & refused) != 0 || (kDecode[static_cast<unsigned char>(text[0])] & kDigitMask) > 7) {
      return std::nullopt;
    }
    // The digits fold into three 64-bit numbers (characters 0-1, 2-13, 14-25: 8, 60 and 60 bits) that the
    // processor accumulates side by side, instead of one chain of 128-bit shifts.
    const auto fold = [text](std::size_t from, std::size_t to) {
      std::uint64_t part = 0;
      for (std::size_t i = from; i < to; ++i) {
        part = (part << 5) | (kDecode[static_cast<unsigned char>(text[i])] & kDigitMask);
      }
      return part;
    };
    const std::uint64_t top = fold(0, 2);
    const std::uint64_t mid = fold(2, 14);
    const std::uint64_t low = fold(14, 26);
    return Ulid((static_cast<unsigned __int128>(top) << 120) | (static_cast<unsigned __int128>(mid) << 60) |
                low);
  }

  unsigned __int128 value_ = 0;
};

// --- Typed identifiers ---------------------------------------------------------------------------------

// Which reading `TypedId::parse` uses: the browser records read leniently, the work records canonically.
enum class IdReading { Lenient, Canonical };

// Whether a kind has a JSON form, and whether it is ever read back.
enum class IdJsonForm { None, WriteOnly, ReadWrite };

// What the JSON layer and the front end's type registry need to know of one identifier kind.
struct IdKindInfo {
  std::string_view name;             // "ProfileId"
  std::string_view description;      // the kind's documentation, empty when it has none
  std::string_view invalid_message;  // "invalid ProfileId"
  IdReading reading;
  IdJsonForm json;
};

// A tag names one kind: `name`, `reading` and `json` are required, `description` is optional.
template <class Tag>
concept IdKindTag = requires {
  { Tag::name } -> std::convertible_to<std::string_view>;
  { Tag::reading } -> std::convertible_to<IdReading>;
  { Tag::json } -> std::convertible_to<IdJsonForm>;
};

namespace detail {

template <class Tag>
constexpr std::string_view description_of() noexcept {
  if constexpr (requires { Tag::description; }) {
    return Tag::description;
  } else {
    return {};
  }
}

inline constexpr std::string_view kInvalidPrefix = "invalid ";

// "invalid " followed by the kind's name, built once at compile time.
template <class Tag>
inline constexpr auto kInvalidMessage = [] {
  constexpr std::string_view name = Tag::name;
  std::array<char, kInvalidPrefix.size() + name.size()> out{};
  std::size_t at = 0;
  for (const char c : kInvalidPrefix) out[at++] = c;
  for (const char c : name) out[at++] = c;
  return out;
}();

}  // namespace detail

template <IdKindTag Tag>
class TypedId {
 public:
  using tag_type = Tag;

  // The zero identifier; records that are filled in later start from it.
  constexpr TypedId() noexcept = default;
  constexpr explicit TypedId(Ulid ulid) noexcept : ulid_(ulid) {}
  constexpr explicit TypedId(unsigned __int128 value) noexcept : ulid_(value) {}

  static TypedId generate() noexcept { return TypedId(Ulid::generate()); }
  static TypedId generate_at(std::chrono::system_clock::time_point now) noexcept {
    return TypedId(Ulid::generate_at(now));
  }

  // The reading this kind's records use (IdReading of the tag).
  static constexpr std::optional<TypedId> parse(std::string_view text) noexcept {
    const auto ulid =
        Tag::reading == IdReading::Lenient ? Ulid::parse_lenient(text) : Ulid::parse_canonical(text);
    if (!ulid) return std::nullopt;
    return TypedId(*ulid);
  }
  // The canonical reading, for boundaries that accept only the written form (front-end command arguments).
  static constexpr std::optional<TypedId> parse_canonical(std::string_view text) noexcept {
    const auto ulid = Ulid::parse_canonical(text);
    if (!ulid) return std::nullopt;
    return TypedId(*ulid);
  }

  constexpr Ulid ulid() const noexcept { return ulid_; }
  constexpr unsigned __int128 value() const noexcept { return ulid_.value(); }
  constexpr std::uint64_t time_ms() const noexcept { return ulid_.time_ms(); }
  constexpr UlidText text() const noexcept { return ulid_.text(); }
  std::string to_string() const { return ulid_.to_string(); }

  static constexpr std::string_view type_name() noexcept { return Tag::name; }
  static constexpr std::string_view description() noexcept { return detail::description_of<Tag>(); }
  // The reader's message for a refused text: "invalid " and the kind's name.
  static constexpr std::string_view invalid_message() noexcept {
    const auto& message = detail::kInvalidMessage<Tag>;
    return {message.data(), message.size()};
  }
  static constexpr bool has_writer() noexcept { return Tag::json != IdJsonForm::None; }
  static constexpr bool has_reader() noexcept { return Tag::json == IdJsonForm::ReadWrite; }
  static constexpr IdKindInfo kind_info() noexcept {
    return {type_name(), description(), invalid_message(), Tag::reading, Tag::json};
  }

  friend constexpr bool operator==(const TypedId&, const TypedId&) = default;
  friend constexpr std::strong_ordering operator<=>(const TypedId&, const TypedId&) = default;

 private:
  Ulid ulid_;
};

}  // namespace corvane_core

template <>
struct std::hash<corvane_core::Ulid> {
  std::size_t operator()(const corvane_core::Ulid& id) const noexcept {
    // The low 64 bits are random already; folding in the high half keeps ids that were built by hand (tests,
    // fixed values) well spread too.
    const auto low = static_cast<std::uint64_t>(id.value());
    const auto high = static_cast<std::uint64_t>(id.value() >> 64);
    return static_cast<std::size_t>(low ^ (high * 0x9E3779B97F4A7C15ULL) ^ (high >> 29));
  }
};

template <class Tag>
struct std::hash<corvane_core::TypedId<Tag>> {
  std::size_t operator()(const corvane_core::TypedId<Tag>& id) const noexcept {
    return std::hash<corvane_core::Ulid>{}(id.ulid());
  }
};

// fmt::format("{}", id) writes the 26-character text (no format options). Copying the characters keeps this
// header on fmt/core.h alone.
template <>
struct fmt::formatter<corvane_core::Ulid> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class FormatContext>
  auto format(const corvane_core::Ulid& id, FormatContext& ctx) const {
    const corvane_core::UlidText text = id.text();
    auto out = ctx.out();
    for (const char c : text.chars) *out++ = c;
    return out;
  }
};

template <class Tag>
struct fmt::formatter<corvane_core::TypedId<Tag>> : fmt::formatter<corvane_core::Ulid> {
  template <class FormatContext>
  auto format(const corvane_core::TypedId<Tag>& id, FormatContext& ctx) const {
    return fmt::formatter<corvane_core::Ulid>::format(id.ulid(), ctx);
  }
};
