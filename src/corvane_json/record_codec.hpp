#pragma once
// The declarative half of the record runtime: what a Codec<T> specialisation states about its type (the
// kind, the field table, the spellings, the variants) and the compile-time classification of every type the
// runtime reads and writes. record.hpp includes this with the readers and the writer; see docs/json.md.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_json/content.hpp"
#include "corvane_json/error.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json {

template <class T>
struct Codec;

enum class CodecKind : std::uint8_t { Record, Enumeration, TaggedUnion, ExternalUnion, StringScalar };

// When a key may be missing: never; in both the object and the array form (taking the default); or only
// in the object form (the array form then requires the element).
enum class Presence : std::uint8_t { Required, Defaulted, DefaultedInObject };
enum class UnknownKeys : std::uint8_t { Refuse, Skip };

struct Field {
  std::string_view key;
  Presence presence = Presence::Required;
  std::span<const std::string_view> aliases = {};  // further spellings the reader accepts
};

struct RecordSpec {
  std::string_view name;  // the type name the messages use ("struct Strict")
  std::span<const Field> fields;
  UnknownKeys unknown_keys = UnknownKeys::Skip;
  std::string_view variant_of = {};  // for a union's record variant: the union's name
};

struct EnumSpec {
  std::string_view name;
  std::span<const std::string_view> spellings;  // in declaration order
};

struct VariantSpec {
  std::string_view spelling;  // the JSON text
  std::string_view name;      // the name messages use ("unit variant Shape::Unit")
};

struct UnionSpec {
  std::string_view name;
  std::string_view tag;  // internally tagged unions only
  std::span<const VariantSpec> variants;
};

// An unsigned integer of the platform's size type, kept apart from std::uint64_t for its messages.
struct Usize {
  std::uint64_t value = 0;
  friend bool operator==(const Usize&, const Usize&) = default;
};

// A string that the text must spell without any escape (it could be lent out of the input as it stands).
struct Verbatim {
  std::string value;
  friend bool operator==(const Verbatim&, const Verbatim&) = default;
};

// The three sources of a read (record_text.hpp, record_tree.hpp).
template <class T>
Result<void> read(TextReader& in, T& out);
template <class T>
Result<void> read(const Content& in, T& out);
template <class T>
Result<void> read(const Value& in, T& out);

namespace detail {

// --- type classification ---

template <class T>
struct IntTraits {
  static constexpr bool is_int = false;
};
#define CORVANE_JSON_INT(type, label)                                      \
  template <>                                                              \
  struct IntTraits<type> {                                                 \
    static constexpr bool is_int = true;                                   \
    static constexpr std::string_view name = label;                        \
    static constexpr std::int64_t min = std::numeric_limits<type>::min();  \
    static constexpr std::uint64_t max = std::numeric_limits<type>::max(); \
  };
CORVANE_JSON_INT(std::uint8_t, "u8")
CORVANE_JSON_INT(std::uint16_t, "u16")
CORVANE_JSON_INT(std::uint32_t, "u32")
CORVANE_JSON_INT(std::uint64_t, "u64")
CORVANE_JSON_INT(std::int8_t, "i8")
CORVANE_JSON_INT(std::int16_t, "i16")
CORVANE_JSON_INT(std::int32_t, "i32")
CORVANE_JSON_INT(std::int64_t, "i64")
#undef CORVANE_JSON_INT

template <class T>
struct IsOptional : std::false_type {};
template <class U>
struct IsOptional<std::optional<U>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class U, class A>
struct IsVector<std::vector<U, A>> : std::true_type {};
template <class T>
struct IsArray : std::false_type {};
template <class U, std::size_t N>
struct IsArray<std::array<U, N>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... U>
struct IsTuple<std::tuple<U...>> : std::true_type {};
template <class A, class B>
struct IsTuple<std::pair<A, B>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class U, class C, class A>
struct IsStringMap<std::map<std::string, U, C, A>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... U>
struct IsVariant<std::variant<U...>> : std::true_type {};

template <class T>
concept HasCodec = requires {
  Codec<T>::kind;
};

template <class T, CodecKind K>
concept CodecOf = HasCodec<T> && Codec<T>::kind == K;

template <class C, class T>
concept HasSetDefault = requires(T& t) {
  C::set_default(std::size_t{0}, t);
};
template <class C, class T>
concept HasCheck = requires(const T& t) {
  C::check(t);
};
template <class C>
concept HasFlattened = requires {
  typename C::Flattened;
};

// The std::variant a union type is or holds (in a member named `value`).
template <class T>
auto& alternatives(T& t) {
  if constexpr (IsVariant<std::remove_const_t<T>>::value) {
    return t;
  } else {
    return t.value;
  }
}

// --- cold helpers (record.cpp) ---

std::string record_expecting(const RecordSpec& spec);         // "struct Strict", "struct variant Shape::Rect"
std::string record_length_expecting(const RecordSpec& spec);  // "... with 3 elements"
Error unknown_field_error(const RecordSpec& spec, std::string_view key);
Error unknown_variant_error(std::span<const std::string_view> spellings, std::string_view name);
Error unknown_union_variant(const UnionSpec& spec, std::string_view name);
Error unknown_flattened_field(std::string_view key);
Error in_sequence_length(std::size_t length, std::size_t consumed);
std::string array_expecting(std::size_t n);           // "an array of length 3"
std::string tuple_expecting(std::size_t n);           // "a tuple of size 2"
std::string tagged_expecting(const UnionSpec& spec);  // "internally tagged enum Shape"
Error variant_index_error(std::uint64_t index, std::size_t count);

// Key and spelling comparison: the texts are short, and a plain loop beats a call to memcmp.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The index of the field a key names (its key or an alias), or -1.
inline int field_index(const RecordSpec& spec, std::string_view key) {
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const Field& f = spec.fields[i];
    if (same_text(f.key, key)) return static_cast<int>(i);
    for (const std::string_view alias : f.aliases) {
      if (same_text(alias, key)) return static_cast<int>(i);
    }
  }
  return -1;
}

// As field_index, trying first the field after the previous one (keys mostly come in declaration order).
[[gnu::always_inline]] inline int field_index_from(const RecordSpec& spec, std::string_view key,
                                                   std::size_t& hint) {
  int i;
  if (hint < spec.fields.size() && same_text(spec.fields[hint].key, key)) {
    i = static_cast<int>(hint);
  } else {
    i = field_index(spec, key);
  }
  hint = static_cast<std::size_t>(i + 1);
  return i;
}

inline bool names_field(const RecordSpec& spec, std::string_view key) {
  return field_index(spec, key) >= 0;
}

inline int spelling_index(std::span<const std::string_view> spellings, std::string_view text) {
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    if (same_text(spellings[i], text)) return static_cast<int>(i);
  }
  return -1;
}

inline int variant_index(const UnionSpec& spec, std::string_view text) {
  for (std::size_t i = 0; i < spec.variants.size(); ++i) {
    if (same_text(spec.variants[i].spelling, text)) return static_cast<int>(i);
  }
  return -1;
}

// --- union alternatives ---

template <class T, std::size_t I = 0, class F>
Result<void> with_alternative(T& out, std::size_t index, F&& f) {
  auto& alts = alternatives(out);
  using V = std::remove_reference_t<decltype(alts)>;
  if constexpr (I < std::variant_size_v<V>) {
    if (index == I) {
      auto& alt = alts.template emplace<I>();
      return f(alt);
    }
    return with_alternative<T, I + 1>(out, index, std::forward<F>(f));
  } else {
    return {};
  }
}

template <class A>
constexpr bool is_unit_alternative = std::is_empty_v<A> && !HasCodec<A>;

}  // namespace detail

}  // namespace corvane_json
