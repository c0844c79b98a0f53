#pragma once
// The JSON form of every identifier kind that has one: a JSON string holding the 26-character text. Reading
// takes the kind's own reading (lenient for the browser identifiers, canonical for the work identities) and
// refuses any other text with "invalid <Name>"; a JSON value that is not a string fails with the reader's
// type error instead. Kinds that are only ever written (IdJsonForm::WriteOnly) have no reader, so a record
// that would read one does not compile; kinds without a JSON form have no codec at all. It includes the
// identifier kinds themselves, so a schema's extern of an identifier names this one header.

#include <string>
#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/ulid.hpp"
#include "corvane_core/work/ids.hpp"
#include "corvane_json/record.hpp"

template <class Tag>
requires(corvane_core::TypedId<Tag>::has_writer()) struct corvane_json::Codec<corvane_core::TypedId<Tag>> {
  using Id = corvane_core::TypedId<Tag>;
  static constexpr CodecKind kind = CodecKind::StringScalar;

  static corvane_base::Result<Id, std::string> parse(std::string_view text) requires(Id::has_reader()) {
    if (auto id = Id::parse(text)) return *id;
    return std::unexpected(std::string(Id::invalid_message()));
  }
  static std::string format(const Id& id) { return id.to_string(); }
};
