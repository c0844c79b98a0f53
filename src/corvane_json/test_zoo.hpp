#pragma once
// The record types of the reference table (testdata/json/README.md) with hand-written codecs: the shape
// of what the record generator emits for each record.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "corvane_json/record.hpp"

namespace corvane_json::zoo {

struct Strict {
  std::uint32_t a = 0;
  std::optional<std::string> b;
  bool c = false;
};
struct Loose {
  std::uint32_t a = 0;
  std::optional<std::string> b;
  bool c = false;
};
struct One {
  std::uint8_t x = 0;
};
struct Two {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};
struct NoFields {};
struct AllDefault {
  std::uint8_t p = 0;
  std::string q;
};
template <class T>
struct W {
  T v{};
};
struct VerbatimRecord {
  Verbatim s;
};
enum class Color { red, green, dark_blue };

struct ShapeUnit {};
struct Circle {
  double r = 0;
};
struct Rect {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};
struct Shape {
  std::variant<ShapeUnit, Circle, Rect> value;
};
struct StrictCircle {
  double r = 0;
};
struct StrictRect {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
};
struct StrictShape {
  std::variant<ShapeUnit, StrictCircle, StrictRect> value;
};

struct ExtPlain {};
struct ExtRec {
  std::uint8_t a = 0;
};
struct Ext {
  std::variant<ExtPlain, std::uint32_t, ExtRec> value;
};

struct Flat {
  std::uint32_t id = 0;
  Loose rest;
};
struct FlatLoose {
  std::uint32_t id = 0;
  Loose rest;
};

// The union the buffered mode of the table reads: {"kind":"x","v":<input>}.
template <class T>
struct WrapX {
  T v{};
};
template <class T>
struct Wrap {
  std::variant<WrapX<T>> value;
};

}  // namespace corvane_json::zoo

namespace corvane_json {

namespace zoo_detail {
inline constexpr Field kStrictFields[] = {
    {"a"}, {"b", Presence::defaulted_in_object}, {"c", Presence::defaulted}};
inline constexpr Field kRectFields[] = {{"w"}, {"h"}};
inline constexpr Field kCircleFields[] = {{"r"}};
inline constexpr VariantSpec kShapeVariants[] = {{"unit", "Unit"}, {"circle", "Circle"}, {"rect", "Rect"}};

template <class T>
inline constexpr Field kVField[] = {
    {"v", detail::IsOptional<T>::value ? Presence::defaulted_in_object : Presence::required}};

// Strict and Loose differ only in their unknown-key rule.
template <class T, UnknownKeys unknown, const char* name>
struct AbcCodec {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{name, kStrictFields, unknown};
  static Result<void> read_field(auto& in, std::size_t i, T& r) {
    switch (i) {
      case 0:
        return read(in, r.a);
      case 1:
        return read(in, r.b);
      default:
        return read(in, r.c);
    }
  }
  static void write_fields(ObjectWriter& o, const T& r) {
    o.field("a", r.a);
    o.field("b", r.b);
    o.field("c", r.c);
  }
};
inline constexpr char kStrictName[] = "Strict";
inline constexpr char kLooseName[] = "Loose";
}  // namespace zoo_detail

template <>
struct Codec<zoo::Strict> : zoo_detail::AbcCodec<zoo::Strict, UnknownKeys::refuse, zoo_detail::kStrictName> {
};
template <>
struct Codec<zoo::Loose> : zoo_detail::AbcCodec<zoo::Loose, UnknownKeys::skip, zoo_detail::kLooseName> {};

template <>
struct Codec<zoo::One> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"x"}};
  static constexpr RecordSpec spec{"One", fields, UnknownKeys::refuse};
  static Result<void> read_field(auto& in, std::size_t, zoo::One& r) { return read(in, r.x); }
  static void write_fields(ObjectWriter& o, const zoo::One& r) { o.field("x", r.x); }
};

template <>
struct Codec<zoo::Two> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"first"}, {"second"}};
  static constexpr RecordSpec spec{"Two", fields, UnknownKeys::refuse};
  static Result<void> read_field(auto& in, std::size_t i, zoo::Two& r) {
    return i == 0 ? read(in, r.first) : read(in, r.second);
  }
  static void write_fields(ObjectWriter& o, const zoo::Two& r) {
    o.field("first", r.first);
    o.field("second", r.second);
  }
};

template <>
struct Codec<zoo::NoFields> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"NoFields", {}, UnknownKeys::refuse};
  static Result<void> read_field(auto&, std::size_t, zoo::NoFields&) { return {}; }
  static void write_fields(ObjectWriter&, const zoo::NoFields&) {}
};

template <>
struct Codec<zoo::AllDefault> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"p", Presence::defaulted}, {"q", Presence::defaulted}};
  static constexpr RecordSpec spec{"AllDefault", fields};
  static Result<void> read_field(auto& in, std::size_t i, zoo::AllDefault& r) {
    return i == 0 ? read(in, r.p) : read(in, r.q);
  }
  static void write_fields(ObjectWriter& o, const zoo::AllDefault& r) {
    o.field("p", r.p);
    o.field("q", r.q);
  }
};

template <class T>
struct Codec<zoo::W<T>> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"W", zoo_detail::kVField<T>};
  static Result<void> read_field(auto& in, std::size_t, zoo::W<T>& r) { return read(in, r.v); }
  static void write_fields(ObjectWriter& o, const zoo::W<T>& r) { o.field("v", r.v); }
};

template <>
struct Codec<zoo::VerbatimRecord> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"s"}};
  static constexpr RecordSpec spec{"Verbatim", fields};
  static Result<void> read_field(auto& in, std::size_t, zoo::VerbatimRecord& r) { return read(in, r.s); }
  static void write_fields(ObjectWriter& o, const zoo::VerbatimRecord& r) { o.field("s", r.s); }
};

template <>
struct Codec<zoo::Color> {
  static constexpr CodecKind kind = CodecKind::enumeration;
  static constexpr std::string_view spellings[] = {"red", "green", "dark_blue"};
  static constexpr EnumSpec spec{"Color", spellings};
};

template <>
struct Codec<zoo::Circle> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Circle", zoo_detail::kCircleFields, UnknownKeys::skip, "Shape"};
  static Result<void> read_field(auto& in, std::size_t, zoo::Circle& r) { return read(in, r.r); }
  static void write_fields(ObjectWriter& o, const zoo::Circle& r) { o.field("r", r.r); }
};

template <>
struct Codec<zoo::Rect> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Rect", zoo_detail::kRectFields, UnknownKeys::skip, "Shape"};
  static Result<void> read_field(auto& in, std::size_t i, zoo::Rect& r) {
    return i == 0 ? read(in, r.w) : read(in, r.h);
  }
  static void write_fields(ObjectWriter& o, const zoo::Rect& r) {
    o.field("w", r.w);
    o.field("h", r.h);
  }
};

template <>
struct Codec<zoo::Shape> {
  static constexpr CodecKind kind = CodecKind::tagged_union;
  static constexpr UnionSpec spec{"Shape", "kind", zoo_detail::kShapeVariants};
};

template <>
struct Codec<zoo::StrictCircle> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Circle", zoo_detail::kCircleFields, UnknownKeys::refuse, "StrictShape"};
  static Result<void> read_field(auto& in, std::size_t, zoo::StrictCircle& r) { return read(in, r.r); }
  static void write_fields(ObjectWriter& o, const zoo::StrictCircle& r) { o.field("r", r.r); }
};

template <>
struct Codec<zoo::StrictRect> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Rect", zoo_detail::kRectFields, UnknownKeys::refuse, "StrictShape"};
  static Result<void> read_field(auto& in, std::size_t i, zoo::StrictRect& r) {
    return i == 0 ? read(in, r.w) : read(in, r.h);
  }
  static void write_fields(ObjectWriter& o, const zoo::StrictRect& r) {
    o.field("w", r.w);
    o.field("h", r.h);
  }
};

template <>
struct Codec<zoo::StrictShape> {
  static constexpr CodecKind kind = CodecKind::tagged_union;
  static constexpr UnionSpec spec{"StrictShape", "kind", zoo_detail::kShapeVariants};
};

template <>
struct Codec<zoo::ExtRec> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"a"}};
  static constexpr RecordSpec spec{"Rec", fields, UnknownKeys::skip, "Ext"};
  static Result<void> read_field(auto& in, std::size_t, zoo::ExtRec& r) { return read(in, r.a); }
  static void write_fields(ObjectWriter& o, const zoo::ExtRec& r) { o.field("a", r.a); }
};

template <>
struct Codec<zoo::Ext> {
  static constexpr CodecKind kind = CodecKind::external_union;
  static constexpr VariantSpec variants[] = {{"plain", "Plain"}, {"wrap", "Wrap"}, {"rec", "Rec"}};
  static constexpr UnionSpec spec{"Ext", {}, variants};
};

template <>
struct Codec<zoo::Flat> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"id"}};
  static constexpr RecordSpec spec{"Flat", fields, UnknownKeys::refuse};
  using Flattened = zoo::Loose;
  static zoo::Loose& flattened(zoo::Flat& r) { return r.rest; }
  static Result<void> read_field(auto& in, std::size_t, zoo::Flat& r) { return read(in, r.id); }
  static void write_fields(ObjectWriter& o, const zoo::Flat& r) {
    o.field("id", r.id);
    Codec<zoo::Loose>::write_fields(o, r.rest);
  }
};

template <>
struct Codec<zoo::FlatLoose> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"id"}};
  static constexpr RecordSpec spec{"FlatLoose", fields, UnknownKeys::skip};
  using Flattened = zoo::Loose;
  static zoo::Loose& flattened(zoo::FlatLoose& r) { return r.rest; }
  static Result<void> read_field(auto& in, std::size_t, zoo::FlatLoose& r) { return read(in, r.id); }
  static void write_fields(ObjectWriter& o, const zoo::FlatLoose& r) {
    o.field("id", r.id);
    Codec<zoo::Loose>::write_fields(o, r.rest);
  }
};

template <class T>
struct Codec<zoo::WrapX<T>> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"X", zoo_detail::kVField<T>, UnknownKeys::skip, "Wrap"};
  static Result<void> read_field(auto& in, std::size_t, zoo::WrapX<T>& r) { return read(in, r.v); }
  static void write_fields(ObjectWriter& o, const zoo::WrapX<T>& r) { o.field("v", r.v); }
};

namespace zoo_detail {
inline constexpr VariantSpec kWrapVariants[] = {{"x", "X"}};
}

template <class T>
struct Codec<zoo::Wrap<T>> {
  static constexpr CodecKind kind = CodecKind::tagged_union;
  static constexpr UnionSpec spec{"Wrap", "kind", zoo_detail::kWrapVariants};
};

}  // namespace corvane_json
