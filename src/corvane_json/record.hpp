#pragma once
// The record runtime: reading and writing of every record shape over the three sources (the text reader,
// a buffered Content tree, a general Value tree), resolved at compile time. A record type joins in by a
// Codec<T> specialisation that is mostly data:
//
//   template <> struct Codec<Strict> {
//     static constexpr CodecKind kind = CodecKind::Record;
//     static constexpr Field fields[] = {
//         {"a"}, {"b", Presence::DefaultedInObject}, {"c", Presence::Defaulted}};
//     static constexpr RecordSpec spec{"Strict", fields, UnknownKeys::Refuse};
//     static Result<void> read_field(auto& in, std::size_t i, Strict& r) {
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
//
// The parts: record_codec.hpp (Codec, the specs, type classification), record_tree.hpp (reading from a
// Content or Value tree), record_text.hpp (reading from text), record_write.hpp (writing).

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/error.hpp"
#include "corvane_json/record_codec.hpp"
#include "corvane_json/record_text.hpp"
#include "corvane_json/record_tree.hpp"
#include "corvane_json/record_write.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"
#include "corvane_json/writer.hpp"

namespace corvane_json {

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

}  // namespace corvane_json
