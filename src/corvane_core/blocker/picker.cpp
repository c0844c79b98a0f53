#include "corvane_core/blocker/picker.hpp"

#include "corvane_base/text.hpp"

namespace corvane_core::blocker::picker {

std::string_view to_string(SelectionError error) {
  switch (error) {
    case SelectionError::Selector:
      return "selector must be 1 to 2048 bytes without control characters";
    case SelectionError::Label:
      return "label must be 1 to 256 bytes";
    case SelectionError::Count:
      return "count must be 1 to 100";
  }
  return "count must be 1 to 100";
}

corvane_base::Result<void, SelectionError> validate(const ElementSelection& selection) {
  if (selection.selector.empty() || selection.selector.size() > kMaxSelectorBytes ||
      corvane_base::text::has_control(selection.selector)) {
    return std::unexpected(SelectionError::Selector);
  }
  if (selection.label.empty() || selection.label.size() > kMaxLabelBytes) {
    return std::unexpected(SelectionError::Label);
  }
  if (selection.count < 1 || selection.count > kMaxCount) return std::unexpected(SelectionError::Count);
  return {};
}

corvane_base::Result<void, std::string> check_element_selection(const ElementSelection& selection) {
  if (auto valid = validate(selection); !valid) return std::unexpected(std::string(to_string(valid.error())));
  return {};
}

corvane_base::fingerprint::Digest fingerprint(const ElementSelection& selection) {
  return corvane_base::fingerprint::Fingerprint::without_label_terminator("corvane-element-selection-v1")
      .text_le(selection.selector)
      .text_le(selection.label)
      .u32_le(selection.count)
      .u8(selection.positional ? 1 : 0)
      .finish();
}

}  // namespace corvane_core::blocker::picker
