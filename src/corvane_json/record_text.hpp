#pragma once
// Reading records straight from the text reader, without building a tree: records, enumerations and
// externally tagged unions stream; an internally tagged union streams when its tag comes first and is
// otherwise read into a buffer whose variant record_tree.hpp reads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/error.hpp"
#include "corvane_json/record_codec.hpp"
#include "corvane_json/record_tree.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"

namespace corvane_json {

namespace detail {

inline Result<Number> text_number(TextReader& r, std::string_view expected) {
  const int c = r.peek_ws();
  if (c == '-') {
    r.eat();
    return r.number(false);
  }
  if (c >= '0' && c <= '9') return r.number(true);
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
  return std::unexpected(r.invalid_type_here(expected));
}

inline Result<StringRef> text_string(TextReader& r, std::string_view expected) {
  const int c = r.peek_ws();
  if (c == '"') {
    r.eat();
    return r.string();
  }
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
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
    if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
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
        if (spec.unknown_keys == UnknownKeys::Refuse)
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
    return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
  } else {
    return std::unexpected(r.invalid_type_here(record_expecting(C::spec)));
  }
  TRY(result);
  return run_check(out);
}

// --- plain enumerations ---

// From text an enumeration is a string, or a one-key object whose value is null. Anything else is "expected
// value" at the first character the reader cannot take: the start of a value that is neither, the start of
// the member's value when it is not null, the character after the member when the object goes on.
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
    if (v != 'n') {
      if (v < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
      return std::unexpected(r.peek_error(SyntaxCode::ExpectedSomeValue));
    }
    r.eat();
    TRY(r.literal("ull"));
    r.leave();
    const int end = r.peek_ws();
    if (end == '}') {
      r.eat();
      return {};
    }
    if (end < 0) return std::unexpected(r.error(SyntaxCode::EofWhileParsingObject));
    return std::unexpected(r.peek_error(SyntaxCode::ExpectedSomeValue));
  }
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
  return std::unexpected(r.peek_error(SyntaxCode::ExpectedSomeValue));
}

// --- unions ---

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
// message for a faulty object to it, position included (a fault of the variant stands just after the
// union's closing bracket, wherever the streaming reader met it). So its own failures get no position:
// working one out would cost a scan of the text for nothing.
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
      } else if constexpr (CodecOf<A, CodecKind::Record> && !HasFlattened<Codec<A>>) {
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
    rest.kind = Content::Kind::Object;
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
    rest.kind = Content::Kind::Array;
    auto buffered = text_array(r, no_expectation, [&]() -> Result<void> {
      bool first = true;
      if (!TRY(r.next_element(first))) return std::unexpected(errors::missing_field(spec.tag));
      index = TRY(tag_text<T>(r));
      while (TRY(r.next_element(first))) rest.items.push_back(TRY(read_content(r)));
      return {};
    });
    if (!buffered) return buffered;
  } else if (c < 0) {
    return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
  } else {
    return std::unexpected(r.invalid_type_here(tagged_expecting(spec)));
  }
  // The reader stands just after the union's closing bracket: a fault of the variant, found in the buffer
  // without a position of its own, is reported there.
  Result<void> variant = read_tagged_variant(
      TaggedRest<std::vector<ContentMember>>{c == '[', rest.members, rest.items}, index, out);
  if (!variant) r.fix(variant.error());
  return variant;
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
      } else if constexpr (CodecOf<A, CodecKind::Record>) {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::UnitVariant), "struct variant"));
      } else {
        return std::unexpected(
            errors::invalid_type(Unexpected::of(Unexpected::Kind::UnitVariant), "newtype variant"));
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
        if (v < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
        return std::unexpected(r.invalid_type_here("unit"));
      } else if constexpr (CodecOf<A, CodecKind::Record>) {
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
    if (end < 0) return std::unexpected(r.error(SyntaxCode::EofWhileParsingObject));
    return std::unexpected(r.error(SyntaxCode::ExpectedSomeValue));
  }
  (void)spec;
  if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
  return std::unexpected(r.peek_error(SyntaxCode::ExpectedSomeValue));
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
    if (c < 0) return std::unexpected(r.peek_error(SyntaxCode::EofWhileParsingValue));
    return std::unexpected(r.invalid_type_here("a boolean"));
  } else if constexpr (IntTraits<T>::is_int) {
    const Number n = TRY(text_number(r, IntTraits<T>::name));
    auto converted = convert_int(n, out);
    if (!converted) return std::unexpected(r.fixed(std::move(converted.error())));
    return {};
  } else if constexpr (std::is_same_v<T, Usize>) {
    const Number n = TRY(text_number(r, "usize"));
    if (n.kind == Number::Kind::U64) {
      out.value = n.u;
      return {};
    }
    if (n.kind == Number::Kind::I64) {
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
  } else if constexpr (CodecOf<T, CodecKind::Record>) {
    return read_record_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::Enumeration>) {
    return read_enum_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::TaggedUnion>) {
    return read_tagged_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::ExternalUnion>) {
    return read_external_text(r, out);
  } else if constexpr (CodecOf<T, CodecKind::StringScalar>) {
    const StringRef s = TRY(text_string(r, scalar_expecting<T>()));
    return scalar_from(s.text, out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON reading for this type");
  }
}

}  // namespace corvane_json
