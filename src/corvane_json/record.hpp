#pragma once
// The record runtime: reading and writing of every record shape over the three sources (the text reader,
// a buffered Content tree, a general Value tree), resolved at compile time. A record type joins in by a
// Codec<T> specialisation that is mostly data:
//
//   template <> struct Codec<Strict> {
//     static constexpr CodecKind kind = CodecKind::record;
//     static constexpr Field fields[] = {{"a"}, {"b", Presence::defaulted_in_object}, {"c",
//     Presence::defaulted}}; static constexpr RecordSpec spec{"Strict", fields, UnknownKeys::refuse}; static
//     Result<void> read_field(auto& in, std::size_t i, Strict& r) {
//       switch (i) {
//         case 0: return read(in, r.a);
//         case 1: return read(in, r.b);
//         default: return read(in, r.c);
//       }
//     }
//     static void write_fields(ObjectWriter& o, const Strict& r) { o.field("a", r.a); ... }
//   };
//
// Defaults are the type's own member initialisers (a record is read into a value-initialised T); a Codec
// may add `static void set_default(std::size_t i, T&)` for defaults that differ, `check(const T&)` for a
// record-level rule, and a record with a flattened member names it with `using Flattened = U;` and
// `static U& flattened(T&)`. See docs/json.md.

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

#include "corvane_base/error.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/error.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"
#include "corvane_json/writer.hpp"

namespace corvane_json {

template <class T>
struct Codec;

enum class CodecKind : std::uint8_t { record, enumeration, tagged_union, external_union, string_scalar };

// When a key may be missing: never; in both the object and the array form (taking the default); or only
// in the object form (the array form then requires the element).
enum class Presence : std::uint8_t { required, defaulted, defaulted_in_object };
enum class UnknownKeys : std::uint8_t { refuse, skip };

struct Field {
  std::string_view key;
  Presence presence = Presence::required;
  std::span<const std::string_view> aliases = {};  // further spellings the reader accepts
};

struct RecordSpec {
  std::string_view name;  // the type name the messages use ("struct Strict")
  std::span<const Field> fields;
  UnknownKeys unknown_keys = UnknownKeys::skip;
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

// --- writing helpers ---

template <class T>
void write(Writer& w, const T& value);

// Writes the members of one object: the comma bookkeeping and the common write policies.
class ObjectWriter {
 public:
  explicit ObjectWriter(Writer& w) : w_(w) { w_.begin_object(); }
  ObjectWriter(const ObjectWriter&) = delete;
  ObjectWriter& operator=(const ObjectWriter&) = delete;

  template <class T>
  void field(std::string_view key, const T& value) {
    w_.key(key, first_);
    first_ = false;
    write(w_, value);
  }
  template <class T>
  void field_if_present(std::string_view key, const std::optional<T>& value) {
    if (value) field(key, *value);
  }
  template <class T>
  void field_if_non_empty(std::string_view key, const T& value) {
    if (!value.empty()) field(key, value);
  }
  void field_if_true(std::string_view key, bool value) {
    if (value) field(key, value);
  }
  template <class T>
  void field_if(bool condition, std::string_view key, const T& value) {
    if (condition) field(key, value);
  }
  void end() { w_.end_object(); }
  Writer& writer() { return w_; }

 private:
  Writer& w_;
  bool first_ = true;
};

// --- reading entry points ---

template <class T>
Result<void> read(TextReader& in, T& out);
template <class T>
Result<void> read(const Content& in, T& out);
template <class T>
Result<void> read(const Value& in, T& out);

// A whole text holding one T.
template <class T>
Result<T> from_text(std::string_view text, std::uint32_t depth_limit = kDefaultDepthLimit) {
  TextReader reader(text, depth_limit);
  T out{};
  TRY(read(reader, out));
  TRY(reader.finish());
  return out;
}

template <class T>
Result<T> from_content(const Content& content) {
  T out{};
  TRY(read(content, out));
  return out;
}

template <class T>
Result<T> from_value(const Value& value) {
  T out{};
  TRY(read(value, out));
  return out;
}

template <class T>
std::string to_json(const T& value) {
  std::string out;
  Writer w(out);
  write(w, value);
  return out;
}

template <class T>
void append_json(std::string& out, const T& value) {
  Writer w(out);
  write(w, value);
}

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

// --- trees (Content, Value) ---

template <class Node>
struct Tree;

template <>
struct Tree<Content> {
  using Member = ContentMember;
  static constexpr bool buffered = true;
  static bool is_null(const Content& c) { return c.kind == Content::Kind::null; }
  static bool is_bool(const Content& c) { return c.kind == Content::Kind::boolean; }
  static bool is_number(const Content& c) { return c.kind == Content::Kind::number; }
  static bool is_string(const Content& c) { return c.kind == Content::Kind::string; }
  static bool is_array(const Content& c) { return c.kind == Content::Kind::array; }
  static bool is_object(const Content& c) { return c.kind == Content::Kind::object; }
  static bool boolean(const Content& c) { return c.boolean; }
  static const Number& number(const Content& c) { return c.number; }
  static std::string_view str(const Content& c) { return c.str(); }
  static bool escaped(const Content& c) { return c.escaped; }
  static std::span<const Content> items(const Content& c) { return c.items; }
  static std::span<const ContentMember> members(const Content& c) { return c.members; }
  static Unexpected unexpected(const Content& c) { return c.unexpected(); }
  static Error too_long(std::size_t length, std::size_t consumed) {
    return in_sequence_length(length, consumed);
  }
  static Content to_content(const Content& c) { return c; }
};

template <>
struct Tree<Value> {
  using Member = ValueMember;
  static constexpr bool buffered = false;
  static bool is_null(const Value& v) { return v.kind() == Value::Kind::null; }
  static bool is_bool(const Value& v) { return v.kind() == Value::Kind::boolean; }
  static bool is_number(const Value& v) { return v.kind() == Value::Kind::number; }
  static bool is_string(const Value& v) { return v.kind() == Value::Kind::string; }
  static bool is_array(const Value& v) { return v.kind() == Value::Kind::array; }
  static bool is_object(const Value& v) { return v.kind() == Value::Kind::object; }
  static bool boolean(const Value& v) { return v.as_bool(); }
  static const Number& number(const Value& v) { return v.number(); }
  static std::string_view str(const Value& v) { return v.string(); }
  // A value tree owns its strings and cannot lend them: every string counts as escaped.
  static bool escaped(const Value&) { return true; }
  static std::span<const Value> items(const Value& v) { return v.array(); }
  static std::span<const ValueMember> members(const Value& v) { return v.object(); }
  static Unexpected unexpected(const Value& v) { return v.unexpected(); }
  static Error too_long(std::size_t length, std::size_t) {
    return errors::invalid_length(length, "fewer elements in array");
  }
  static Content to_content(const Value& v) { return content_of(v, true); }
};

inline std::string_view member_key(const ContentMember& m) {
  return m.key.str();
}
inline const Content& member_value(const ContentMember& m) {
  return m.value;
}
inline std::string_view member_key(const ValueMember& m) {
  return m.key;
}
inline const Value& member_value(const ValueMember& m) {
  return m.value;
}
inline std::string_view member_key(const ContentMember* m) {
  return m->key.str();
}
inline const Content& member_value(const ContentMember* m) {
  return m->value;
}

// --- scalars ---

template <class T>
Result<void> convert_int(const Number& n, T& out) {
  using I = IntTraits<T>;
  switch (n.kind) {
    case Number::Kind::u64:
      if (n.u > I::max) return std::unexpected(errors::invalid_value(Unexpected::of_unsigned(n.u), I::name));
      out = static_cast<T>(n.u);
      return {};
    case Number::Kind::i64:
      if (n.i < I::min || (n.i >= 0 && static_cast<std::uint64_t>(n.i) > I::max)) {
        return std::unexpected(errors::invalid_value(Unexpected::of_signed(n.i), I::name));
      }
      out = static_cast<T>(n.i);
      return {};
    case Number::Kind::f64:
      return std::unexpected(errors::invalid_type(Unexpected::of_float(n.f), I::name));
  }
  return {};
}

inline Result<Number> text_number(TextReader& r, std::string_view expected) {
  const int c = r.peek_ws();
  if (c == '-') {
    r.eat();
    return r.number(false);
  }
  if (c >= '0' && c <= '9') return r.number(true);
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
  return std::unexpected(r.invalid_type_here(expected));
}

inline Result<StringRef> text_string(TextReader& r, std::string_view expected) {
  const int c = r.peek_ws();
  if (c == '"') {
    r.eat();
    return r.string();
  }
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
  return std::unexpected(r.invalid_type_here(expected));
}

inline std::string_view no_expectation() {
  return {};
}

// Runs body over an array (Open '[') or object (Open '{') that is next, then requires its end; a data fault
// gets the position after the end (or where the end was found missing). Fix false leaves failures as the
// body gave them, for a fast path that is retried.
template <char Open, bool Fix = true, class Expect, class Body>
Result<void> text_container(TextReader& r, Expect&& expected, Body&& body) {
  const int c = r.peek_ws();
  if (c != Open) [[unlikely]] {
    if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
    return std::unexpected(r.invalid_type_here(expected()));
  }
  TRY(r.enter());
  r.eat();
  Result<void> result = body();
  r.leave();
  // Without Fix the caller reads the text again on failure: finding the end (a failure too, mid-object,
  // whose position costs a scan of the text) would be wasted.
  if (!Fix && !result) return result;
  Result<void> end = Open == '[' ? r.end_array() : r.end_object();
  if (result && !end) result = std::move(end);
  if (Fix && !result) r.fix(result.error());
  return result;
}

template <class Expect, class Body>
Result<void> text_array(TextReader& r, Expect&& expected, Body&& body) {
  return text_container<'['>(r, std::forward<Expect>(expected), std::forward<Body>(body));
}

template <class Expect, class Body>
Result<void> text_object(TextReader& r, Expect&& expected, Body&& body) {
  return text_container<'{'>(r, std::forward<Expect>(expected), std::forward<Body>(body));
}

// --- records ---

template <class T>
void apply_default(std::size_t i, T& out) {
  using C = Codec<T>;
  if constexpr (HasSetDefault<C, T>) C::set_default(i, out);
}

template <class T>
Result<void> run_check(const T& out) {
  using C = Codec<T>;
  if constexpr (HasCheck<C, T>) {
    auto checked = C::check(out);
    if (!checked) return std::unexpected(errors::custom(std::move(checked.error())));
  }
  return {};
}

// After the object's end: each missing key takes its default or fails the record, in field order.
template <class T>
Result<void> finish_fields(std::uint64_t seen, T& out) {
  const RecordSpec& spec = Codec<T>::spec;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if ((seen >> i) & 1) continue;
    if (spec.fields[i].presence == Presence::required) {
      return std::unexpected(errors::missing_field(spec.fields[i].key));
    }
    apply_default(i, out);
  }
  return {};
}

// The array form: element i is field i.
template <class T, class Next>
Result<void> record_elements(T& out, Next&& next) {
  const RecordSpec& spec = Codec<T>::spec;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const bool present = TRY(next(i, out));
    if (present) continue;
    if (spec.fields[i].presence != Presence::defaulted) {
      return std::unexpected(errors::invalid_length(i, record_length_expecting(spec)));
    }
    apply_default(i, out);
  }
  return {};
}

template <class T>
Result<void> read_flattened(std::vector<ContentMember>& rest, T& out);

// The object form over the members of a tree (a Content or Value object, or flattened leftovers).
template <class T, class Range>
Result<void> record_members(const Range& members, T& out) {
  using C = Codec<T>;
  const RecordSpec& spec = C::spec;
  static_assert(C::spec.fields.size() <= 64, "a record has at most 64 fields");
  std::uint64_t seen = 0;
  [[maybe_unused]] std::vector<ContentMember> rest;
  std::size_t hint = 0;
  for (const auto& m : members) {
    const std::string_view key = member_key(m);
    const int i = field_index_from(spec, key, hint);
    if (i < 0) {
      if constexpr (HasFlattened<C>) {
        using Node = std::remove_cvref_t<decltype(member_value(m))>;
        rest.push_back(
            ContentMember{Content::of_owned_string(std::string(key), Tree<Node>::buffered ? false : true),
                          Tree<Node>::to_content(member_value(m))});
        continue;
      } else {
        if (spec.unknown_keys == UnknownKeys::refuse) return std::unexpected(unknown_field_error(spec, key));
        continue;
      }
    }
    const auto bit = std::uint64_t{1} << i;
    if (seen & bit)
      return std::unexpected(errors::duplicate_field(spec.fields[static_cast<std::size_t>(i)].key));
    TRY(C::read_field(member_value(m), static_cast<std::size_t>(i), out));
    seen |= bit;
  }
  TRY(finish_fields(seen, out));
  if constexpr (HasFlattened<C>) TRY(read_flattened(rest, out));
  return {};
}

// The flattened member takes its keys from what the record left; the rest is refused where the record
// refuses unknown keys.
template <class T>
Result<void> read_flattened(std::vector<ContentMember>& rest, T& out) {
  using C = Codec<T>;
  using F = typename C::Flattened;
  const RecordSpec& inner = Codec<F>::spec;
  std::vector<const ContentMember*> taken;
  std::vector<bool> used(rest.size(), false);
  for (std::size_t k = 0; k < rest.size(); ++k) {
    if (names_field(inner, rest[k].key.str())) {
      taken.push_back(&rest[k]);
      used[k] = true;
    }
  }
  TRY(record_members(taken, C::flattened(out)));
  TRY(run_check(C::flattened(out)));
  if (C::spec.unknown_keys == UnknownKeys::refuse) {
    for (std::size_t k = 0; k < rest.size(); ++k) {
      if (!used[k]) return std::unexpected(unknown_flattened_field(rest[k].key.str()));
    }
  }
  return {};
}

// Reads an object's members into a record: from just after its '{' (first true) or after members already
// read. `tag` is set inside a tagged union's object, where a second tag leaves the object to the buffering
// reader (TextReader::retry_error), which reports it.
template <class T>
Result<void> record_members_text(TextReader& r, T& out, bool first, const std::string_view* tag = nullptr) {
  using C = Codec<T>;
  const RecordSpec& spec = C::spec;
  static_assert(C::spec.fields.size() <= 64, "a record has at most 64 fields");
  std::uint64_t seen = 0;
  [[maybe_unused]] std::vector<ContentMember> rest;
  std::size_t hint = 0;
  while (TRY(r.next_key(first))) {
    const StringRef key = TRY(r.string());
    const int i = field_index_from(spec, key.text, hint);
    if (i < 0) {
      if constexpr (HasFlattened<C>) {
        ContentMember m{Content::of_string(key.text, key.escaped), {}};
        TRY(r.colon());
        m.value = TRY(read_content(r));
        rest.push_back(std::move(m));
        continue;
      } else {
        if (spec.unknown_keys == UnknownKeys::refuse)
          return std::unexpected(unknown_field_error(spec, key.text));
        TRY(r.colon());
        TRY(r.skip_value());
        continue;
      }
    }
    if (tag != nullptr && same_text(key.text, *tag)) return std::unexpected(TextReader::retry_error());
    const auto bit = std::uint64_t{1} << i;
    if (seen & bit)
      return std::unexpected(errors::duplicate_field(spec.fields[static_cast<std::size_t>(i)].key));
    TRY(r.colon());
    TRY(C::read_field(r, static_cast<std::size_t>(i), out));
    seen |= bit;
  }
  TRY(finish_fields(seen, out));
  if constexpr (HasFlattened<C>) TRY(read_flattened(rest, out));
  return {};
}

template <class T>
Result<void> read_record_text(TextReader& r, T& out) {
  using C = Codec<T>;
  const int c = r.peek_ws();
  Result<void> result;
  if (c == '{') {
    result = text_object(r, no_expectation, [&] { return record_members_text(r, out, true); });
  } else if (c == '[' && !HasFlattened<C>) {
    result = text_array(r, no_expectation, [&] {
      bool first = true;
      return record_elements(out, [&](std::size_t i, T& o) -> Result<bool> {
        if (!TRY(r.next_element(first))) return false;
        TRY(C::read_field(r, i, o));
        return true;
      });
    });
  } else if (c < 0) {
    return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
  } else {
    return std::unexpected(r.invalid_type_here(record_expecting(C::spec)));
  }
  TRY(result);
  return run_check(out);
}

// A record from a tree node. external_variant: the record is an externally tagged union's content, whose
// wrong-type message names only "struct variant".
template <class T, class Node>
Result<void> read_record_tree(const Node& node, T& out, bool external_variant = false) {
  using C = Codec<T>;
  using Tr = Tree<Node>;
  if (Tr::is_object(node)) {
    TRY(record_members(Tr::members(node), out));
  } else if (Tr::is_array(node) && !HasFlattened<C> && (Tr::buffered || !external_variant)) {
    // (A value tree gives an externally tagged union's record content only in the object form.)
    const auto items = Tr::items(node);
    std::size_t consumed = 0;
    auto elements = record_elements(out, [&](std::size_t i, T& o) -> Result<bool> {
      if (i >= items.size()) return false;
      consumed = i + 1;
      TRY(C::read_field(items[i], i, o));
      return true;
    });
    if (!elements) return elements;
    if (items.size() > consumed) return std::unexpected(Tr::too_long(items.size(), consumed));
  } else {
    return std::unexpected(errors::invalid_type(
        Tr::unexpected(node), external_variant ? std::string("struct variant") : record_expecting(C::spec)));
  }
  return run_check(out);
}

// --- plain enumerations ---

template <class T>
void set_enum(T& out, std::size_t index) {
  out = static_cast<T>(index);
}

template <class T>
Result<void> read_enum_text(TextReader& r, T& out) {
  const EnumSpec& spec = Codec<T>::spec;
  auto identifier = [&]() -> Result<void> {
    const StringRef s = TRY(text_string(r, "variant identifier"));
    const int i = spelling_index(spec.spellings, s.text);
    if (i < 0) return std::unexpected(r.fixed(unknown_variant_error(spec.spellings, s.text)));
    set_enum(out, static_cast<std::size_t>(i));
    return {};
  };
  const int c = r.peek_ws();
  if (c == '"') return identifier();
  if (c == '{') {
    TRY(r.enter());
    r.eat();
    TRY(identifier());
    TRY(r.colon());
    const int v = r.peek_ws();
    if (v == 'n') {
      r.eat();
      TRY(r.literal("ull"));
    } else if (v < 0) {
      return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
    } else {
      return std::unexpected(r.invalid_type_here("unit"));
    }
    r.leave();
    const int end = r.peek_ws();
    if (end == '}') {
      r.eat();
      return {};
    }
    if (end < 0) return std::unexpected(r.error(SyntaxCode::eof_while_parsing_object));
    return std::unexpected(r.error(SyntaxCode::expected_some_value));
  }
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
  return std::unexpected(r.peek_error(SyntaxCode::expected_some_value));
}

// A unit variant's content in the one-key object form: null (from a buffered tree also an empty object).
template <class Node>
Result<void> unit_content(const Node& value) {
  using Tr = Tree<Node>;
  if (Tr::is_null(value)) return {};
  if (Tr::buffered && Tr::is_object(value) && Tr::members(value).empty()) return {};
  return std::unexpected(errors::invalid_type(Tr::unexpected(value), "unit"));
}

// The (variant name, content) pair of the string-or-single-key-object form, from a tree.
template <class Node>
Result<std::pair<std::string_view, const Node*>> enum_access_tree(const Node& node) {
  using Tr = Tree<Node>;
  if (Tr::is_string(node)) return std::pair<std::string_view, const Node*>{Tr::str(node), nullptr};
  if (Tr::is_object(node)) {
    const auto members = Tr::members(node);
    if (members.size() != 1) {
      return std::unexpected(
          errors::invalid_value(Unexpected::of(Unexpected::Kind::map), "map with a single key"));
    }
    return std::pair<std::string_view, const Node*>{member_key(members[0]), &member_value(members[0])};
  }
  return std::unexpected(errors::invalid_type(Tr::unexpected(node), "string or map"));
}

template <class T, class Node>
Result<void> read_enum_tree(const Node& node, T& out) {
  const EnumSpec& spec = Codec<T>::spec;
  const auto [name, content] = TRY(enum_access_tree(node));
  const int i = spelling_index(spec.spellings, name);
  if (i < 0) return std::unexpected(unknown_variant_error(spec.spellings, name));
  if (content != nullptr) TRY(unit_content(*content));
  set_enum(out, static_cast<std::size_t>(i));
  return {};
}

// --- unions ---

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

// What a tagged union's buffer held beside the tag: the object's other members (ContentMember values or
// pointers to them, so that a union read from a buffered tree copies nothing), or the array's elements after
// the tag.
template <class Members>
struct TaggedRest {
  bool is_array = false;
  const Members& members;
  std::span<const Content> items;

  static const ContentMember& deref(const ContentMember& m) { return m; }
  static const ContentMember& deref(const ContentMember* m) { return *m; }
  // The rest as a tree of its own, for the rare variants that read it as a whole value.
  Content materialise() const {
    Content whole;
    whole.kind = is_array ? Content::Kind::array : Content::Kind::object;
    whole.items.assign(items.begin(), items.end());
    for (const auto& m : members) whole.members.push_back(deref(m));
    return whole;
  }
};

template <class T, class Members>
Result<void> read_tagged_variant(const TaggedRest<Members>& rest, std::size_t index, T& out) {
  return with_alternative(out, index, [&](auto& alt) -> Result<void> {
    using A = std::remove_reference_t<decltype(alt)>;
    if constexpr (is_unit_alternative<A>) {
      if (rest.is_array && !rest.items.empty()) {
        return std::unexpected(in_sequence_length(rest.items.size(), 0));
      }
      return {};
    } else if constexpr (CodecOf<A, CodecKind::record> && !HasFlattened<Codec<A>>) {
      if (!rest.is_array) {
        TRY(record_members(rest.members, alt));
        return run_check(alt);
      }
      std::size_t consumed = 0;
      auto elements = record_elements(alt, [&](std::size_t i, A& o) -> Result<bool> {
        if (i >= rest.items.size()) return false;
        consumed = i + 1;
        TRY(Codec<A>::read_field(rest.items[i], i, o));
        return true;
      });
      if (!elements) return elements;
      if (rest.items.size() > consumed)
        return std::unexpected(in_sequence_length(rest.items.size(), consumed));
      return run_check(alt);
    } else if constexpr (CodecOf<A, CodecKind::record>) {
      return read_record_tree(rest.materialise(), alt);
    } else {
      return read(rest.materialise(), alt);
    }
  });
}

template <class T>
Result<std::size_t> tag_text(TextReader& r) {
  const UnionSpec& spec = Codec<T>::spec;
  const StringRef s = TRY(text_string(r, "variant identifier"));
  const int i = variant_index(spec, s.text);
  if (i < 0) return std::unexpected(r.fixed(unknown_union_variant(spec, s.text)));
  return static_cast<std::size_t>(i);
}

// Most writers put the tag first. Then a struct or unit variant is read straight from the text, without
// buffering the object. Anything else (the tag later, another kind of variant, a value that the streaming
// rules would skip unparsed, any failure) fails, and the caller reads the object again through the
// buffering reader. That reader is the reference: the fast path gives the same record, and leaves the
// exact message for a faulty object to it. Its failures get no position: working one out costs a scan of
// the text, and the buffering reader finds its own.
template <class T>
Result<void> read_tag_first_text(TextReader& r, T& out) {
  const UnionSpec& spec = Codec<T>::spec;
  const bool outer_skips_refused = r.skips_refused();
  r.refuse_skips(true);
  Result<void> read = text_container<'{', false>(r, no_expectation, [&]() -> Result<void> {
    bool first = true;
    if (!TRY(r.next_key(first))) return std::unexpected(TextReader::retry_error());
    const StringRef key = TRY(r.string());
    if (!same_text(key.text, spec.tag)) return std::unexpected(TextReader::retry_error());
    TRY(r.colon());
    const std::size_t index = TRY(tag_text<T>(r));
    return with_alternative(out, index, [&](auto& alt) -> Result<void> {
      using A = std::remove_reference_t<decltype(alt)>;
      if constexpr (is_unit_alternative<A>) {
        if (TRY(r.next_key(first))) return std::unexpected(TextReader::retry_error());
        return {};
      } else if constexpr (CodecOf<A, CodecKind::record> && !HasFlattened<Codec<A>>) {
        TRY(record_members_text(r, alt, first, &spec.tag));
        return run_check(alt);
      } else {
        return std::unexpected(TextReader::retry_error());
      }
    });
  });
  r.refuse_skips(outer_skips_refused);
  return read;
}

template <class T>
Result<void> read_tagged_text(TextReader& r, T& out) {
  const UnionSpec& spec = Codec<T>::spec;
  const int c = r.peek_ws();
  std::size_t index = 0;
  Content rest;
  if (c == '{') {
    const TextReader::Mark mark = r.mark();
    if (read_tag_first_text(r, out)) return {};
    r.rewind(mark);
    rest.kind = Content::Kind::object;
    auto buffered = text_object(r, no_expectation, [&]() -> Result<void> {
      bool have_tag = false;
      bool first = true;
      while (TRY(r.next_key(first))) {
        const StringRef key = TRY(r.string());
        if (key.text == spec.tag) {
          if (have_tag) return std::unexpected(errors::duplicate_field(spec.tag));
          TRY(r.colon());
          index = TRY(tag_text<T>(r));
          have_tag = true;
          continue;
        }
        ContentMember m{Content::of_string(key.text, key.escaped), {}};
        TRY(r.colon());
        m.value = TRY(read_content(r));
        rest.members.push_back(std::move(m));
      }
      if (!have_tag) return std::unexpected(errors::missing_field(spec.tag));
      return {};
    });
    if (!buffered) return buffered;
  } else if (c == '[') {
    rest.kind = Content::Kind::array;
    auto buffered = text_array(r, no_expectation, [&]() -> Result<void> {
      bool first = true;
      if (!TRY(r.next_element(first))) return std::unexpected(errors::missing_field(spec.tag));
      index = TRY(tag_text<T>(r));
      while (TRY(r.next_element(first))) rest.items.push_back(TRY(read_content(r)));
      return {};
    });
    if (!buffered) return buffered;
  } else if (c < 0) {
    return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
  } else {
    return std::unexpected(r.invalid_type_here(tagged_expecting(spec)));
  }
  return read_tagged_variant(TaggedRest<std::vector<ContentMember>>{c == '[', rest.members, rest.items},
                             index, out);
}

template <class Node>
Result<std::size_t> tag_tree(const UnionSpec& spec, const Node& node) {
  using Tr = Tree<Node>;
  if (Tr::is_string(node)) {
    const int i = variant_index(spec, Tr::str(node));
    if (i < 0) return std::unexpected(unknown_union_variant(spec, Tr::str(node)));
    return static_cast<std::size_t>(i);
  }
  if constexpr (Tr::buffered) {
    // A buffered tree also selects a variant by its position.
    const Number* n = Tr::is_number(node) ? &Tr::number(node) : nullptr;
    if (n != nullptr && n->kind == Number::Kind::u64) {
      if (n->u >= spec.variants.size())
        return std::unexpected(variant_index_error(n->u, spec.variants.size()));
      return static_cast<std::size_t>(n->u);
    }
  }
  return std::unexpected(errors::invalid_type(Tr::unexpected(node), "variant identifier"));
}

template <class T, class Node>
Result<void> read_tagged_tree(const Node& node, T& out) {
  using Tr = Tree<Node>;
  const UnionSpec& spec = Codec<T>::spec;
  std::size_t index = 0;
  std::vector<const ContentMember*> members;  // a buffered tree's members other than the tag
  std::span<const Content> items;
  Content owned;  // a value tree's members or elements, converted to the buffered form
  const bool is_array = Tr::is_array(node);
  if (Tr::is_object(node)) {
    bool have_tag = false;
    for (const auto& m : Tr::members(node)) {
      if (member_key(m) == spec.tag) {
        if (have_tag) return std::unexpected(errors::duplicate_field(spec.tag));
        index = TRY(tag_tree(spec, member_value(m)));
        have_tag = true;
        continue;
      }
      if constexpr (Tr::buffered) {
        members.push_back(&m);
      } else {
        owned.members.push_back(ContentMember{Content::of_owned_string(std::string(member_key(m)), true),
                                              Tr::to_content(member_value(m))});
      }
    }
    if (!have_tag) return std::unexpected(errors::missing_field(spec.tag));
  } else if (is_array) {
    const auto all = Tr::items(node);
    if (all.empty()) return std::unexpected(errors::missing_field(spec.tag));
    index = TRY(tag_tree(spec, all[0]));
    if constexpr (Tr::buffered) {
      items = all.subspan(1);
    } else {
      for (std::size_t k = 1; k < all.size(); ++k) owned.items.push_back(Tr::to_content(all[k]));
      items = owned.items;
    }
  } else {
    return std::unexpected(errors::invalid_type(Tr::unexpected(node), tagged_expecting(spec)));
  }
  if constexpr (Tr::buffered) {
    return read_tagged_variant(TaggedRest<std::vector<const ContentMember*>>{is_array, members, items}, index,
                               out);
  } else {
    return read_tagged_variant(TaggedRest<std::vector<ContentMember>>{is_array, owned.members, items}, index,
                               out);
  }
}

template <class T>
Result<void> read_external_text(TextReader& r, T& out) {
  const UnionSpec& spec = Codec<T>::spec;
  const int c = r.peek_ws();
  if (c == '"') {
    const std::size_t index = TRY(tag_text<T>(r));
    return with_alternative(out, index, [&](auto& alt) -> Result<void> {
      using A = std::remove_reference_t<decltype(alt)>;
      if constexpr (is_unit_alternative<A>) {
        return {};
      } else if constexpr (CodecOf<A, CodecKind::record>) {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::unit_variant), "struct variant"));
      } else {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::unit_variant), "newtype variant"));
      }
    });
  }
  if (c == '{') {
    TRY(r.enter());
    r.eat();
    const std::size_t index = TRY(tag_text<T>(r));
    TRY(r.colon());
    auto content = with_alternative(out, index, [&](auto& alt) -> Result<void> {
      using A = std::remove_reference_t<decltype(alt)>;
      if constexpr (is_unit_alternative<A>) {
        const int v = r.peek_ws();
        if (v == 'n') {
          r.eat();
          return r.literal("ull");
        }
        if (v < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
        return std::unexpected(r.invalid_type_here("unit"));
      } else if constexpr (CodecOf<A, CodecKind::record>) {
        return read_record_text(r, alt);
      } else {
        return read(r, alt);
      }
    });
    if (!content) return content;
    r.leave();
    const int end = r.peek_ws();
    if (end == '}') {
      r.eat();
      return {};
    }
    if (end < 0) return std::unexpected(r.error(SyntaxCode::eof_while_parsing_object));
    return std::unexpected(r.error(SyntaxCode::expected_some_value));
  }
  (void)spec;
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
  return std::unexpected(r.peek_error(SyntaxCode::expected_some_value));
}

template <class T, class Node>
Result<void> read_external_tree(const Node& node, T& out) {
  const UnionSpec& spec = Codec<T>::spec;
  const auto [name, bound_content] = TRY(enum_access_tree(node));
  const Node* const content = bound_content;  // the lambda below captures it; some compilers refuse a binding
  const int i = variant_index(spec, name);
  if (i < 0) return std::unexpected(unknown_union_variant(spec, name));
  return with_alternative(out, static_cast<std::size_t>(i), [&](auto& alt) -> Result<void> {
    using A = std::remove_reference_t<decltype(alt)>;
    if constexpr (is_unit_alternative<A>) {
      if (content == nullptr) return {};
      return unit_content(*content);
    } else if constexpr (CodecOf<A, CodecKind::record>) {
      if (content == nullptr) {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::unit_variant), "struct variant"));
      }
      return read_record_tree(*content, alt, true);
    } else {
      if (content == nullptr) {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::unit_variant), "newtype variant"));
      }
      return read(*content, alt);
    }
  });
}

// --- string scalars (identifiers and the like): a JSON string turned into T by the Codec's parse ---

template <class T>
Result<void> scalar_from(std::string_view text, T& out) {
  auto parsed = Codec<T>::parse(text);
  if (!parsed) return std::unexpected(errors::custom(std::move(parsed.error())));
  out = std::move(*parsed);
  return {};
}

template <class T>
constexpr std::string_view scalar_expecting() {
  if constexpr (requires { Codec<T>::expecting; }) {
    return Codec<T>::expecting;
  } else {
    return "a string";
  }
}

}  // namespace detail

// --- the dispatch over types ---

template <class T>
Result<void> read(TextReader& r, T& out) {
  using namespace detail;
  if constexpr (std::is_same_v<T, bool>) {
    const int c = r.peek_ws();
    if (c == 't' || c == 'f') {
      r.eat();
      TRY(r.literal(c == 't' ? "rue" : "alse"));
      out = c == 't';
      return {};
    }
    if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::eof_while_parsing_value));
    return std::unexpected(r.invalid_type_here("a boolean"));
  } else if constexpr (IntTraits<T>::is_int) {
    const Number n = TRY(text_number(r, IntTraits<T>::name));
    auto converted = convert_int(n, out);
    if (!converted) return std::unexpected(r.fixed(std::move(converted.error())));
    return {};
  } else if constexpr (std::is_same_v<T, Usize>) {
    const Number n = TRY(text_number(r, "usize"));
    if (n.kind == Number::Kind::u64) {
      out.value = n.u;
      return {};
    }
    if (n.kind == Number::Kind::i64) {
      return std::unexpected(r.fixed(errors::invalid_value(Unexpected::of_signed(n.i), "usize")));
    }
    return std::unexpected(r.fixed(errors::invalid_type(Unexpected::of_float(n.f), "usize")));
  } else if constexpr (std::is_same_v<T, double>) {
    out = TRY(text_number(r, "f64")).as_f64();
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    out.assign(TRY(text_string(r, "a string")).text);
    return {};
  } else if constexpr (std::is_same_v<T, Verbatim>) {
    const StringRef s = TRY(text_string(r, "a borrowed string"));
    if (s.escaped) {
      return std::unexpected(
          r.fixed(errors::invalid_type(Unexpected::of_string(s.text), "a borrowed string")));
    }
    out.value.assign(s.text);
    return {};
  } else if constexpr (std::is_same_v<T, Value>) {
    out = TRY(read_value(r));
    return {};
  } else if constexpr (IsOptional<T>::value) {
    if (r.peek_ws() == 'n') {
      r.eat();
      TRY(r.literal("ull"));
      out.reset();
      return {};
    }
    TRY(read(r, out.emplace()));
    return {};
  } else if constexpr (IsVector<T>::value) {
    out.clear();
    return text_array(
        r, [] { return std::string_view("a sequence"); },
        [&]() -> Result<void> {
          bool first = true;
          while (TRY(r.next_element(first))) TRY(read(r, out.emplace_back()));
          return {};
        });
  } else if constexpr (IsArray<T>::value) {
    constexpr std::size_t n = std::tuple_size_v<T>;
    return text_array(
        r, [] { return array_expecting(n); },
        [&]() -> Result<void> {
          bool first = true;
          for (std::size_t i = 0; i < n; ++i) {
            if (!TRY(r.next_element(first)))
              return std::unexpected(errors::invalid_length(i, array_expecting(n)));
            TRY(read(r, out[i]));
          }
          return {};
        });
  } else if constexpr (IsTuple<T>::value) {
    constexpr std::size_t n = std::tuple_size_v<T>;
    return text_array(
        r, [] { return tuple_expecting(n); },
        [&]() -> Result<void> {
          bool first = true;
          std::size_t i = 0;
          Result<void> result;
          auto one = [&](auto& element) -> bool {
            auto has = r.next_element(first);
            if (!has) {
              result = std::unexpected(std::move(has.error()));
              return false;
            }
            if (!*has) {
              result = std::unexpected(errors::invalid_length(i, tuple_expecting(n)));
              return false;
            }
            result = read(r, element);
            ++i;
            return result.has_value();
          };
          std::apply([&](auto&... elements) { (one(elements) && ...); }, out);
          return result;
        });
  } else if constexpr (IsStringMap<T>::value) {
    out.clear();
    return text_object(
        r, [] { return std::string_view("a map"); },
        [&]() -> Result<void> {
          bool first = true;
          while (TRY(r.next_key(first))) {
            std::string key(TRY(r.string()).text);
            TRY(r.colon());
            typename T::mapped_type value{};
            TRY(read(r, value));
            out.insert_or_assign(std::move(key), std::move(value));
          }
          return {};
        });
  } else if constexpr (CodecOf<T, CodecKind::record>) {
    return read_record_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::enumeration>) {
    return read_enum_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::tagged_union>) {
    return read_tagged_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::external_union>) {
    return read_external_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::string_scalar>) {
    const StringRef s = TRY(text_string(r, scalar_expecting<T>()));
    return scalar_from(s.text, out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON reading for this type");
  }
}

namespace detail {

template <class T, class Node>
Result<void> read_tree(const Node& node, T& out) {
  using Tr = Tree<Node>;
  if constexpr (std::is_same_v<T, bool>) {
    if (!Tr::is_bool(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), "a boolean"));
    out = Tr::boolean(node);
    return {};
  } else if constexpr (IntTraits<T>::is_int) {
    if (!Tr::is_number(node))
      return std::unexpected(errors::invalid_type(Tr::unexpected(node), IntTraits<T>::name));
    return convert_int(Tr::number(node), out);
  } else if constexpr (std::is_same_v<T, Usize>) {
    if (!Tr::is_number(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), "usize"));
    const Number& n = Tr::number(node);
    if (n.kind == Number::Kind::u64) {
      out.value = n.u;
      return {};
    }
    if (n.kind == Number::Kind::i64)
      return std::unexpected(errors::invalid_value(Unexpected::of_signed(n.i), "usize"));
    return std::unexpected(errors::invalid_type(Unexpected::of_float(n.f), "usize"));
  } else if constexpr (std::is_same_v<T, double>) {
    if (!Tr::is_number(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), "f64"));
    out = Tr::number(node).as_f64();
    return {};
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!Tr::is_string(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), "a string"));
    out.assign(Tr::str(node));
    return {};
  } else if constexpr (std::is_same_v<T, Verbatim>) {
    if (!Tr::is_string(node) || Tr::escaped(node)) {
      return std::unexpected(errors::invalid_type(Tr::unexpected(node), "a borrowed string"));
    }
    out.value.assign(Tr::str(node));
    return {};
  } else if constexpr (std::is_same_v<T, Value>) {
    if constexpr (std::is_same_v<Node, Value>) {
      out = node;
    } else {
      out = value_of(node);
    }
    return {};
  } else if constexpr (IsOptional<T>::value) {
    if (Tr::is_null(node)) {
      out.reset();
      return {};
    }
    return read_tree(node, out.emplace());
  } else if constexpr (IsVector<T>::value) {
    if (!Tr::is_array(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), "a sequence"));
    out.clear();
    for (const auto& item : Tr::items(node)) TRY(read_tree(item, out.emplace_back()));
    return {};
  } else if constexpr (IsArray<T>::value || IsTuple<T>::value) {
    constexpr std::size_t n = std::tuple_size_v<T>;
    auto expected = [] { return IsArray<T>::value ? array_expecting(n) : tuple_expecting(n); };
    if (!Tr::is_array(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), expected()));
    const auto items = Tr::items(node);
    std::size_t i = 0;
    Result<void> result;
    auto one = [&](auto& element) -> bool {
      if (i >= items.size()) {
        result = std::unexpected(errors::invalid_length(i, expected()));
        return false;
      }
      result = read_tree(items[i], element);
      ++i;
      return result.has_value();
    };
    std::apply([&](auto&... elements) { (one(elements) && ...); }, out);
    TRY(result);
    if (items.size() > n) return std::unexpected(Tr::too_long(items.size(), n));
    return {};
  } else if constexpr (IsStringMap<T>::value) {
    if (!Tr::is_object(node)) return std::unexpected(errors::invalid_type(Tr::unexpected(node), "a map"));
    out.clear();
    for (const auto& m : Tr::members(node)) {
      typename T::mapped_type value{};
      TRY(read_tree(member_value(m), value));
      out.insert_or_assign(std::string(member_key(m)), std::move(value));
    }
    return {};
  } else if constexpr (CodecOf<T, CodecKind::record>) {
    return read_record_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::enumeration>) {
    return read_enum_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::tagged_union>) {
    return read_tagged_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::external_union>) {
    return read_external_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::string_scalar>) {
    if (!Tr::is_string(node))
      return std::unexpected(errors::invalid_type(Tr::unexpected(node), scalar_expecting<T>()));
    return scalar_from(Tr::str(node), out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON reading for this type");
  }
}

}  // namespace detail

template <class T>
Result<void> read(const Content& in, T& out) {
  return detail::read_tree(in, out);
}

template <class T>
Result<void> read(const Value& in, T& out) {
  return detail::read_tree(in, out);
}

// --- writing ---

template <class T>
void write(Writer& w, const T& v) {
  using namespace detail;
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (IntTraits<T>::is_int) {
    if constexpr (std::is_signed_v<T>) {
      w.i64(v);
    } else {
      w.u64(v);
    }
  } else if constexpr (std::is_same_v<T, Usize>) {
    w.u64(v.value);
  } else if constexpr (std::is_same_v<T, double>) {
    w.f64(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, Verbatim>) {
    w.string(v.value);
  } else if constexpr (std::is_same_v<T, Value>) {
    write_value(w, v);
  } else if constexpr (IsOptional<T>::value) {
    if (v) {
      write(w, *v);
    } else {
      w.null();
    }
  } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
    w.begin_array();
    bool first = true;
    for (const auto& item : v) {
      if (!first) w.comma();
      first = false;
      write(w, item);
    }
    w.end_array();
  } else if constexpr (IsTuple<T>::value) {
    w.begin_array();
    bool first = true;
    std::apply(
        [&](const auto&... items) { ((first ? void() : w.comma(), first = false, write(w, items)), ...); },
        v);
    w.end_array();
  } else if constexpr (IsStringMap<T>::value) {
    w.begin_object();
    bool first = true;
    for (const auto& [key, item] : v) {
      w.key(key, first);
      first = false;
      write(w, item);
    }
    w.end_object();
  } else if constexpr (CodecOf<T, CodecKind::record>) {
    ObjectWriter o(w);
    Codec<T>::write_fields(o, v);
    o.end();
  } else if constexpr (CodecOf<T, CodecKind::enumeration>) {
    w.string(Codec<T>::spec.spellings[static_cast<std::size_t>(v)]);
  } else if constexpr (CodecOf<T, CodecKind::tagged_union>) {
    const UnionSpec& spec = Codec<T>::spec;
    const auto& alts = alternatives(v);
    ObjectWriter o(w);
    o.field(spec.tag, spec.variants[alts.index()].spelling);
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          if constexpr (CodecOf<A, CodecKind::record>) Codec<A>::write_fields(o, alt);
        },
        alts);
    o.end();
  } else if constexpr (CodecOf<T, CodecKind::external_union>) {
    const UnionSpec& spec = Codec<T>::spec;
    const auto& alts = alternatives(v);
    const std::string_view spelling = spec.variants[alts.index()].spelling;
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          if constexpr (is_unit_alternative<A>) {
            w.string(spelling);
          } else {
            w.begin_object();
            w.key(spelling, true);
            write(w, alt);
            w.end_object();
          }
        },
        alts);
  } else if constexpr (CodecOf<T, CodecKind::string_scalar>) {
    w.string(Codec<T>::format(v));
  } else {
    static_assert(sizeof(T) == 0, "no JSON writing for this type");
  }
}

}  // namespace corvane_json
