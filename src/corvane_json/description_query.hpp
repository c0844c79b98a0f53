#pragma once
// Questions about the named descriptions of a collection, by type key: the names of a record's fields, of a
// union's variants, a tagged union's tag key and the declaring module. An unknown key, or a description of
// another shape, answers empty (or "(not described)" for the module), so a test that expects names sees the
// difference in its message.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_json/description.hpp"

namespace corvane_json {

inline std::vector<std::string_view> described_fields(const DescriptionCollection& collection,
                                                      std::string_view key) {
  std::vector<std::string_view> names;
  const NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return names;
  if (const auto* record = std::get_if<RecordShape>(&description->body->value)) {
    for (const auto& field : record->fields) names.push_back(field.name);
  }
  return names;
}

inline std::vector<std::string_view> described_variants(const DescriptionCollection& collection,
                                                        std::string_view key) {
  std::vector<std::string_view> names;
  const NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return names;
  if (const auto* shape = std::get_if<UnionShape>(&description->body->value)) {
    for (const auto& variant : shape->variants) names.push_back(variant.name);
  }
  return names;
}

inline std::optional<std::string> described_tag(const DescriptionCollection& collection,
                                                std::string_view key) {
  const NamedDescription* description = collection.find(key);
  if (description == nullptr || !description->body) return std::nullopt;
  const auto* shape = std::get_if<UnionShape>(&description->body->value);
  if (shape == nullptr) return std::nullopt;
  const auto found = shape->attributes.find(attr::kTag);
  if (found == shape->attributes.end()) return std::nullopt;
  return std::get<std::string>(found->second);
}

inline std::string_view described_module(const DescriptionCollection& collection, std::string_view key) {
  const NamedDescription* description = collection.find(key);
  return description == nullptr ? std::string_view("(not described)") : description->module_path;
}

}  // namespace corvane_json
