#pragma once
// Writing records: the compact form of every type the runtime knows, and the ObjectWriter that a Codec's
// write_fields fills.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "corvane_json/record_codec.hpp"
#include "corvane_json/value.hpp"
#include "corvane_json/writer.hpp"

namespace corvane_json {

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
  } else if constexpr (CodecOf<T, CodecKind::Record>) {
    ObjectWriter o(w);
    Codec<T>::write_fields(o, v);
    o.end();
  } else if constexpr (CodecOf<T, CodecKind::Enumeration>) {
    w.string(Codec<T>::spec.spellings[static_cast<std::size_t>(v)]);
  } else if constexpr (CodecOf<T, CodecKind::TaggedUnion>) {
    const UnionSpec& spec = Codec<T>::spec;
    const auto& alts = alternatives(v);
    ObjectWriter o(w);
    o.field(spec.tag, spec.variants[alts.index()].spelling);
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          if constexpr (CodecOf<A, CodecKind::Record>) Codec<A>::write_fields(o, alt);
        },
        alts);
    o.end();
  } else if constexpr (CodecOf<T, CodecKind::ExternalUnion>) {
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
  } else if constexpr (CodecOf<T, CodecKind::StringScalar>) {
    w.string(Codec<T>::format(v));
  } else {
    static_assert(sizeof(T) == 0, "no JSON writing for this type");
  }
}

}  // namespace corvane_json
