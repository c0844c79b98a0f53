#include "corvane_json/record.hpp"

#include <fmt/format.h>

namespace corvane_json::detail {

std::string record_expecting(const RecordSpec& spec) {
  if (spec.variant_of.empty()) return fmt::format("struct {}", spec.name);
  return fmt::format("struct variant {}::{}", spec.variant_of, spec.name);
}

std::string record_length_expecting(const RecordSpec& spec) {
  const std::size_t n = spec.fields.size();
  return fmt::format("{} with {} element{}", record_expecting(spec), n, n == 1 ? "" : "s");
}

Error unknown_field_error(const RecordSpec& spec, std::string_view key) {
  std::vector<std::string_view> names;
  for (const Field& f : spec.fields) {
    names.push_back(f.key);
    names.insert(names.end(), f.aliases.begin(), f.aliases.end());
  }
  return errors::unknown_field(key, names);
}

Error unknown_variant_error(std::span<const std::string_view> spellings, std::string_view name) {
  return errors::unknown_variant(name, spellings);
}

Error unknown_union_variant(const UnionSpec& spec, std::string_view name) {
  std::vector<std::string_view> spellings;
  spellings.reserve(spec.variants.size());
  for (const VariantSpec& v : spec.variants) spellings.push_back(v.spelling);
  return errors::unknown_variant(name, spellings);
}

Error unknown_flattened_field(std::string_view key) {
  return errors::custom(fmt::format("unknown field `{}`", key));
}

Error in_sequence_length(std::size_t length, std::size_t consumed) {
  return errors::invalid_length(length,
                                fmt::format("{} element{} in sequence", consumed, consumed == 1 ? "" : "s"));
}

std::string array_expecting(std::size_t n) {
  return fmt::format("an array of length {}", n);
}

std::string tuple_expecting(std::size_t n) {
  return fmt::format("a tuple of size {}", n);
}

std::string tagged_expecting(const UnionSpec& spec) {
  return fmt::format("internally tagged enum {}", spec.name);
}

Error variant_index_error(std::uint64_t index, std::size_t count) {
  return errors::invalid_value(Unexpected::of_unsigned(index),
                               fmt::format("variant index 0 <= i < {}", count));
}

}  // namespace corvane_json::detail
