#pragma once
// Reading records from a tree: a buffered Content (the variants of tagged unions, flattened members) or a
// general Value (input that arrives parsed). Also the steps of a record that the text reader shares: the
// field bookkeeping, the array form, the checks, a union's variant read from its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/error.hpp"
#include "corvane_json/record_codec.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json {

namespace detail {

// --- trees (Content, Value) ---

template <class Node>
struct Tree;

template <>
struct Tree<Content> {
  using Member = ContentMember;
  static constexpr bool buffered = true;
  static bool is_null(const Content& c) { return c.kind == Content::Kind::Null; }
  static bool is_bool(const Content& c) { return c.kind == Content::Kind::Boolean; }
  static bool is_number(const Content& c) { return c.kind == Content::Kind::Number; }
  static bool is_string(const Content& c) { return c.kind == Content::Kind::String; }
  static bool is_array(const Content& c) { return c.kind == Content::Kind::Array; }
  static bool is_object(const Content& c) { return c.kind == Content::Kind::Object; }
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
  static bool is_null(const Value& v) { return v.kind() == Value::Kind::Null; }
  static bool is_bool(const Value& v) { return v.kind() == Value::Kind::Boolean; }
  static bool is_number(const Value& v) { return v.kind() == Value::Kind::Number; }
  static bool is_string(const Value& v) { return v.kind() == Value::Kind::String; }
  static bool is_array(const Value& v) { return v.kind() == Value::Kind::Array; }
  static bool is_object(const Value& v) { return v.kind() == Value::Kind::Object; }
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
    case Number::Kind::U64:
      if (n.u > I::max) return std::unexpected(errors::invalid_value(Unexpected::of_unsigned(n.u), I::name));
      out = static_cast<T>(n.u);
      return {};
    case Number::Kind::I64:
      if (n.i < I::min || (n.i >= 0 && static_cast<std::uint64_t>(n.i) > I::max)) {
        return std::unexpected(errors::invalid_value(Unexpected::of_signed(n.i), I::name));
      }
      out = static_cast<T>(n.i);
      return {};
    case Number::Kind::F64:
      return std::unexpected(errors::invalid_type(Unexpected::of_float(n.f), I::name));
  }
  return {};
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
    if (spec.fields[i].presence == Presence::Required) {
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
    if (spec.fields[i].presence != Presence::Defaulted) {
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
        if (spec.unknown_keys == UnknownKeys::Refuse) return std::unexpected(unknown_field_error(spec, key));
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
  if (C::spec.unknown_keys == UnknownKeys::Refuse) {
    for (std::size_t k = 0; k < rest.size(); ++k) {
      if (!used[k]) return std::unexpected(unknown_flattened_field(rest[k].key.str()));
    }
  }
  return {};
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
          errors::invalid_value(Unexpected::of(Unexpected::Kind::Map), "map with a single key"));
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
    whole.kind = is_array ? Content::Kind::Array : Content::Kind::Object;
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
    } else if constexpr (CodecOf<A, CodecKind::Record> && !HasFlattened<Codec<A>>) {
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
    } else if constexpr (CodecOf<A, CodecKind::Record>) {
      return read_record_tree(rest.materialise(), alt);
    } else {
      return read(rest.materialise(), alt);
    }
  });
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
    if (n != nullptr && n->kind == Number::Kind::U64) {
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
    } else if constexpr (CodecOf<A, CodecKind::Record>) {
      if (content == nullptr) {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::UnitVariant), "struct variant"));
      }
      return read_record_tree(*content, alt, true);
    } else {
      if (content == nullptr) {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::UnitVariant), "newtype variant"));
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
    if (n.kind == Number::Kind::U64) {
      out.value = n.u;
      return {};
    }
    if (n.kind == Number::Kind::I64)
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
  } else if constexpr (CodecOf<T, CodecKind::Record>) {
    return read_record_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::Enumeration>) {
    return read_enum_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::TaggedUnion>) {
    return read_tagged_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::ExternalUnion>) {
    return read_external_tree(node, out);
  } else if constexpr (CodecOf<T, CodecKind::StringScalar>) {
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

}  // namespace corvane_json
