#pragma once
// Type descriptions: what the generator of the front end's typed bindings learns about a record, an
// enumeration or a union (its key, name, module path, doc comment, declaration location and shape, down to
// each field and variant with the attributes that fix its JSON form).
//
// Every described type has a `Describe<T>` specialisation with three functions: `shape` (its definition
// entry: registers the type and gives the shape to use where it occurs), `build` (fills its named
// description) and `body` (builds its record or union shape). The record generator writes these for every
// schema type; hand-written types (identifiers, revisions) supply their own or are declared in a schema with
// a described body. Wrappers (text, lists, optional values, owned pointers, maps, fixed arrays, tuples) are
// described in place by the specialisations below.
//
// Names, module paths and doc comments are static texts and are held as views; attribute texts are copied.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace corvane_json {

// --- Shapes ---------------------------------------------------------------------------------------------

enum class Primitive : std::uint8_t {
  I8,
  I16,
  I32,
  I64,
  I128,
  Isize,
  U8,
  U16,
  U32,
  U64,
  U128,
  Usize,
  F16,
  F32,
  F64,
  F128,
  Bool,
  Char,
  Text,
};

constexpr std::string_view to_string(Primitive primitive) {
  constexpr std::array<std::string_view, 19> kNames = {"i8",  "i16",  "i32",  "i64",  "i128",  "isize", "u8",
                                                       "u16", "u32",  "u64",  "u128", "usize", "f16",   "f32",
                                                       "f64", "f128", "bool", "char", "text"};
  return kNames[static_cast<std::size_t>(primitive)];
}

struct Shape;

// A shape held on the heap with value semantics, so that shapes can nest.
class ShapeBox {
 public:
  ShapeBox(Shape shape);  // NOLINT(google-explicit-constructor): a box stands for its shape
  ShapeBox(const ShapeBox& other);
  ShapeBox(ShapeBox&&) noexcept = default;
  ShapeBox& operator=(const ShapeBox& other);
  ShapeBox& operator=(ShapeBox&&) noexcept = default;
  ~ShapeBox() = default;

  const Shape& operator*() const { return *shape_; }
  const Shape* operator->() const { return shape_.get(); }

  friend bool operator==(const ShapeBox& a, const ShapeBox& b);

 private:
  std::unique_ptr<Shape> shape_;
};

// An attribute's value: a text, or the flag `true` (an unset attribute is absent from the set).
using AttributeValue = std::variant<bool, std::string>;
// Attribute key to value. Keys are the fixed texts of `attr` below.
using AttributeSet = std::map<std::string_view, AttributeValue, std::less<>>;

// The fixed attribute keys, one per attribute; the prefix names the level.
namespace attr {
// Container: case rule of the declared variant (or field) names on output and on input: "snake_case",
// "camelCase", "lowercase", "kebab-case", "UPPERCASE", "SCREAMING_SNAKE_CASE" or "PascalCase".
inline constexpr std::string_view kOutputCase = "container.output_case";
inline constexpr std::string_view kInputCase = "container.input_case";
// Container: the tag key of an internally tagged union.
inline constexpr std::string_view kTag = "container.tag";
// Container: the union is externally tagged: a one-key object or the bare spelling of a unit variant.
inline constexpr std::string_view kExternal = "container.external";
// Container: every field may be missing on input and then takes the record's default.
inline constexpr std::string_view kRecordDefault = "container.default";
// Field: may be missing on input; takes its default.
inline constexpr std::string_view kFieldDefault = "field.default";
// Field: the JSON key on output and on input, in place of the declared name and of any case rule.
inline constexpr std::string_view kFieldOutputName = "field.output_name";
inline constexpr std::string_view kFieldInputName = "field.input_name";
// Field: the name of the test on the value under which the key is left out on output ("is_none",
// "is_empty", "is_false", "is_default", "always", or a named test of the program).
inline constexpr std::string_view kOmitWhen = "field.omit_when";
// Field: the shape was given in the declaration instead of derived from the field's type.
inline constexpr std::string_view kExplicitShape = "field.explicit_shape";
// Field: a record whose keys stand in the enclosing object.
inline constexpr std::string_view kFlatten = "field.flatten";
// Variant: the wire name on output and on input, in place of the case rule.
inline constexpr std::string_view kVariantOutputName = "variant.output_name";
inline constexpr std::string_view kVariantInputName = "variant.input_name";
// Variant: never written to JSON; its name is refused on input.
inline constexpr std::string_view kNeverWritten = "variant.never_written";
inline constexpr std::string_view kNeverRead = "variant.never_read";
}  // namespace attr

struct FieldDescription {
  std::string_view name;  // declared snake_case name, before any rename
  ShapeBox shape;
  std::string_view doc;
  std::optional<std::string_view> deprecation;
  AttributeSet attributes;

  friend bool operator==(const FieldDescription&, const FieldDescription&) = default;
};

struct VariantDescription {
  std::string_view name;  // declared UpperCamelCase name, before any case rule or rename
  std::string_view doc;
  std::optional<std::string_view> deprecation;
  // No data; named fields; or the shapes of unnamed fields (the content of an externally tagged variant).
  std::variant<std::monostate, std::vector<FieldDescription>, std::vector<ShapeBox>> fields;
  AttributeSet attributes;

  friend bool operator==(const VariantDescription&, const VariantDescription&) = default;
};

struct ListShape {
  ShapeBox element;
  friend bool operator==(const ListShape&, const ListShape&) = default;
};
// JSON null or a value of the inner shape.
struct NullableShape {
  ShapeBox inner;
  friend bool operator==(const NullableShape&, const NullableShape&) = default;
};
struct MapShape {
  ShapeBox key;
  ShapeBox value;
  friend bool operator==(const MapShape&, const MapShape&) = default;
};
struct RecordShape {
  std::vector<FieldDescription> fields;
  AttributeSet attributes;
  friend bool operator==(const RecordShape&, const RecordShape&) = default;
};
struct UnionShape {
  std::vector<VariantDescription> variants;
  AttributeSet attributes;
  friend bool operator==(const UnionShape&, const UnionShape&) = default;
};
// A named description by key, with its generic arguments (none for the program's types).
struct ReferenceShape {
  std::string key;
  std::vector<ShapeBox> generic_arguments;
  friend bool operator==(const ReferenceShape&, const ReferenceShape&) = default;
};
// A generic parameter by name (only inside the wrappers' own descriptions).
struct GenericShape {
  std::string_view name;
  friend bool operator==(const GenericShape&, const GenericShape&) = default;
};
// A fixed-length array of values of the stated shapes in order.
struct TupleShape {
  std::vector<ShapeBox> elements;
  friend bool operator==(const TupleShape&, const TupleShape&) = default;
};
// Any JSON value, held as a document tree.
struct AnyShape {
  friend bool operator==(const AnyShape&, const AnyShape&) = default;
};
// Given instead of a body when a type would be placed inside itself; a binding generator reports it.
struct RecursionMarker {
  std::string key;
  friend bool operator==(const RecursionMarker&, const RecursionMarker&) = default;
};

struct Shape {
  std::variant<Primitive, ListShape, NullableShape, MapShape, RecordShape, UnionShape, ReferenceShape,
               GenericShape, TupleShape, AnyShape, RecursionMarker>
      value;

  friend bool operator==(const Shape&, const Shape&) = default;
};

inline ShapeBox::ShapeBox(Shape shape) : shape_(std::make_unique<Shape>(std::move(shape))) {}
inline ShapeBox::ShapeBox(const ShapeBox& other) : shape_(std::make_unique<Shape>(*other.shape_)) {}
inline ShapeBox& ShapeBox::operator=(const ShapeBox& other) {
  if (this != &other) shape_ = std::make_unique<Shape>(*other.shape_);
  return *this;
}
inline bool operator==(const ShapeBox& a, const ShapeBox& b) {
  return *a.shape_ == *b.shape_;
}

inline Shape primitive_shape(Primitive primitive) {
  return Shape{primitive};
}
inline Shape nullable_shape(Shape inner) {
  return Shape{NullableShape{std::move(inner)}};
}
inline Shape list_shape(Shape element) {
  return Shape{ListShape{std::move(element)}};
}

// --- Named descriptions and the collection -------------------------------------------------------------

struct DeclarationLocation {
  std::string_view file;  // relative to the project root
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  friend bool operator==(const DeclarationLocation&, const DeclarationLocation&) = default;
};

struct NamedDescription {
  std::string key;               // module path, "::" and name for the program's types
  std::string_view name;         // declared type name
  std::string_view module_path;  // the declaring module (C++ namespace)
  // Each line keeps the one blank after the comment marker; lines joined by a line feed, none at the end.
  std::string_view doc;
  std::optional<std::string_view> deprecation;
  std::vector<std::string_view> generic_parameters;
  DeclarationLocation location;
  std::optional<Shape> body;  // absent while the build function runs, and for the list and pointer wrappers
};

struct GenericArgument {
  std::string_view name;
  Shape shape;
  friend bool operator==(const GenericArgument&, const GenericArgument&) = default;
};

class DescriptionCollection;
using BuildFunction = void (*)(DescriptionCollection&, NamedDescription&);
using BodyFunction = Shape (*)(DescriptionCollection&);

// The named descriptions of one process, keyed by type key. Every named type is built exactly once, at its
// first registration; a type that reaches itself while being built gets a reference to its placeholder.
class DescriptionCollection {
 public:
  // The one way a type enters the collection. Gives a reference to `key`, or the body in place when the use
  // is transparent (list and pointer wrappers) or the collection is in in-place mode.
  Shape register_type(std::string_view key, std::vector<GenericArgument> arguments, bool transparent,
                      BuildFunction build, BodyFunction body, DeclarationLocation location) {
    if (entries_.find(key) == entries_.end()) {
      auto it = entries_.emplace(std::string(key), NamedDescription{}).first;
      it->second.key = std::string(key);
      it->second.location = location;
      // Map nodes stay put while the build function registers further types.
      building_.insert(it->first);
      build(*this, it->second);
      building_.erase(it->first);
    }
    if (transparent || in_place_) {
      for (const auto& [placing_key, placing_arguments] : placing_) {
        if (placing_key == key && placing_arguments == arguments)
          return Shape{RecursionMarker{std::string(key)}};
      }
      placing_.emplace_back(std::string(key), arguments);
      Shape shape = body(*this);
      placing_.pop_back();
      return shape;
    }
    ReferenceShape reference{std::string(key), {}};
    for (auto& argument : arguments) reference.generic_arguments.emplace_back(std::move(argument.shape));
    return Shape{std::move(reference)};
  }

  // Registers one type in in-place mode and gives its body placed in place.
  Shape register_in_place(std::string_view key, BuildFunction build, BodyFunction body,
                          DeclarationLocation location) {
    bool previous = std::exchange(in_place_, true);
    Shape shape = register_type(key, {}, false, build, body, location);
    in_place_ = previous;
    return shape;
  }

  const NamedDescription* find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool is_building(std::string_view key) const { return building_.find(key) != building_.end(); }
  const std::map<std::string, NamedDescription, std::less<>>& entries() const { return entries_; }

 private:
  std::map<std::string, NamedDescription, std::less<>> entries_;
  std::set<std::string, std::less<>> building_;
  bool in_place_ = false;
  std::vector<std::pair<std::string, std::vector<GenericArgument>>> placing_;
};

// --- Describing C++ types ----------------------------------------------------------------------------

// Specialised for every described type: `static Shape shape(DescriptionCollection&)`.
template <class T>
struct Describe;

template <class T>
Shape describe(DescriptionCollection& collection) {
  return Describe<T>::shape(collection);
}

template <Primitive P>
struct DescribePrimitive {
  static Shape shape(DescriptionCollection&) { return primitive_shape(P); }
};
template <>
struct Describe<bool> : DescribePrimitive<Primitive::Bool> {};
template <>
struct Describe<std::int8_t> : DescribePrimitive<Primitive::I8> {};
template <>
struct Describe<std::int16_t> : DescribePrimitive<Primitive::I16> {};
template <>
struct Describe<std::int32_t> : DescribePrimitive<Primitive::I32> {};
template <>
struct Describe<std::int64_t> : DescribePrimitive<Primitive::I64> {};
template <>
struct Describe<std::uint8_t> : DescribePrimitive<Primitive::U8> {};
template <>
struct Describe<std::uint16_t> : DescribePrimitive<Primitive::U16> {};
template <>
struct Describe<std::uint32_t> : DescribePrimitive<Primitive::U32> {};
template <>
struct Describe<std::uint64_t> : DescribePrimitive<Primitive::U64> {};
template <>
struct Describe<float> : DescribePrimitive<Primitive::F32> {};
template <>
struct Describe<double> : DescribePrimitive<Primitive::F64> {};
template <>
struct Describe<unsigned __int128> : DescribePrimitive<Primitive::U128> {};
template <>
struct Describe<__int128> : DescribePrimitive<Primitive::I128> {};

// The record runtime's own scalar types (record.hpp): the platform's size type, and text that the JSON
// must spell without escapes; and any JSON value (the value tree of value.hpp).
struct Usize;
struct Verbatim;
class Value;
template <>
struct Describe<Usize> : DescribePrimitive<Primitive::Usize> {};
template <>
struct Describe<Value> {
  static Shape shape(DescriptionCollection&) { return Shape{AnyShape{}}; }
};

// The wrappers' own entries. Their keys hold blanks and angle brackets, so they never clash with a key of the
// program; no reference ever names them.
namespace wrappers {
inline constexpr std::string_view kTextKey = "std :: string";
inline constexpr std::string_view kListKey = "std :: vector <T>";
inline constexpr std::string_view kPointerKey = "std :: unique_ptr <T>";
inline constexpr DeclarationLocation kLocation{"<standard library>", 0, 0};
}  // namespace wrappers

// Text: primitive text placed in place, through the text entry.
template <>
struct Describe<std::string> {
  static void build(DescriptionCollection& collection, NamedDescription& description) {
    description.name = "string";
    description.module_path = "std";
    description.body = body(collection);
  }
  static Shape body(DescriptionCollection&) { return primitive_shape(Primitive::Text); }
  static Shape shape(DescriptionCollection& collection) {
    return collection.register_in_place(wrappers::kTextKey, &build, &body, wrappers::kLocation);
  }
};

template <>
struct Describe<Verbatim> {
  static Shape shape(DescriptionCollection& collection) { return describe<std::string>(collection); }
};

// Optional value: a nullable shape; nothing is registered.
template <class T>
struct Describe<std::optional<T>> {
  static Shape shape(DescriptionCollection& collection) { return nullable_shape(describe<T>(collection)); }
};

// List: the list entry (one generic parameter "T", no body) and a list shape in place.
template <class T>
struct Describe<std::vector<T>> {
  static void build(DescriptionCollection&, NamedDescription& description) {
    description.name = "vector";
    description.module_path = "std";
    description.generic_parameters = {"T"};
  }
  static Shape body(DescriptionCollection& collection) { return list_shape(describe<T>(collection)); }
  static Shape shape(DescriptionCollection& collection) {
    std::vector<GenericArgument> arguments;
    arguments.push_back(GenericArgument{"T", describe<T>(collection)});
    return collection.register_type(wrappers::kListKey, std::move(arguments), true, &build, &body,
                                    wrappers::kLocation);
  }
};

// Owned pointer: described exactly as the pointed-to type.
template <class T>
struct Describe<std::unique_ptr<T>> {
  static void build(DescriptionCollection&, NamedDescription& description) {
    description.name = "unique_ptr";
    description.module_path = "std";
    description.generic_parameters = {"T"};
  }
  static Shape body(DescriptionCollection& collection) { return describe<T>(collection); }
  static Shape shape(DescriptionCollection& collection) {
    std::vector<GenericArgument> arguments;
    arguments.push_back(GenericArgument{"T", Shape{GenericShape{"T"}}});
    return collection.register_type(wrappers::kPointerKey, std::move(arguments), true, &build, &body,
                                    wrappers::kLocation);
  }
};

template <class K, class V>
struct Describe<std::map<K, V>> {
  static Shape shape(DescriptionCollection& collection) {
    return Shape{MapShape{describe<K>(collection), describe<V>(collection)}};
  }
};

// A fixed-length array is a JSON array like a list.
template <class T, std::size_t N>
struct Describe<std::array<T, N>> {
  static Shape shape(DescriptionCollection& collection) { return list_shape(describe<T>(collection)); }
};

template <class... T>
struct Describe<std::tuple<T...>> {
  static Shape shape(DescriptionCollection& collection) {
    TupleShape tuple;
    (tuple.elements.emplace_back(describe<T>(collection)), ...);
    return Shape{std::move(tuple)};
  }
};

// Helpers for the generated body functions.
inline FieldDescription make_field(std::string_view name, Shape shape, std::string_view doc,
                                   AttributeSet attributes) {
  return FieldDescription{name, std::move(shape), doc, std::nullopt, std::move(attributes)};
}
// A variant without data, with named fields, or with unnamed fields (the shapes of its content). Built in
// place: moving the fields' std::variant around trips g++ 12's uninitialised-use analysis.
inline VariantDescription make_variant(std::string_view name, std::string_view doc, AttributeSet attributes) {
  VariantDescription variant;
  variant.name = name;
  variant.doc = doc;
  variant.attributes = std::move(attributes);
  return variant;
}
inline VariantDescription make_variant(std::string_view name, std::string_view doc,
                                       std::vector<FieldDescription> fields, AttributeSet attributes) {
  VariantDescription variant = make_variant(name, doc, std::move(attributes));
  variant.fields.emplace<1>(std::move(fields));
  return variant;
}
inline VariantDescription make_variant(std::string_view name, std::string_view doc,
                                       std::vector<ShapeBox> shapes, AttributeSet attributes) {
  VariantDescription variant = make_variant(name, doc, std::move(attributes));
  variant.fields.emplace<2>(std::move(shapes));
  return variant;
}
inline void set_flag(AttributeSet& attributes, std::string_view key) {
  attributes.insert_or_assign(key, true);
}
inline void set_text(AttributeSet& attributes, std::string_view key, std::string_view text) {
  attributes.insert_or_assign(key, std::string(text));
}

}  // namespace corvane_json
