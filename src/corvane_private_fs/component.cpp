#include "corvane_private_fs/component.hpp"

#include <utility>

#include "corvane_base/error.hpp"

namespace corvane_private_fs::component {

std::string_view to_string(ComponentError error) {
  switch (error) {
    case ComponentError::Length:
      return "length";
    case ComponentError::Invalid:
      return "invalid";
    case ComponentError::Reserved:
      return "reserved";
  }
  return "invalid";
}

namespace {

bool is_component_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// The device stems that some file systems reserve in every directory. Only lower case can reach here.
bool is_reserved_component_stem(std::string_view stem) {
  if (stem.size() == 3) return stem == "con" || stem == "prn" || stem == "aux" || stem == "nul";
  if (stem.size() == 4) {
    const std::string_view head = stem.substr(0, 3);
    return (head == "com" || head == "lpt") && stem[3] >= '1' && stem[3] <= '9';
  }
  return false;
}

}  // namespace

corvane_base::Result<void, ComponentError> validate(std::string_view text) {
  if (text.empty() || text.size() > kMaxComponentBytes) return std::unexpected(ComponentError::Length);
  if (text == "." || text == "..") return std::unexpected(ComponentError::Invalid);
  for (char c : text) {
    if (!is_component_byte(c)) return std::unexpected(ComponentError::Invalid);
  }
  if (text.back() == '.') return std::unexpected(ComponentError::Invalid);
  const std::string_view stem = text.substr(0, text.find('.'));
  if (is_reserved_component_stem(stem)) return std::unexpected(ComponentError::Reserved);
  return {};
}

corvane_base::Result<PrivateComponent, ComponentError> PrivateComponent::create(std::string text) {
  TRY(validate(text));
  return PrivateComponent(std::move(text));
}

}  // namespace corvane_private_fs::component
