#pragma once
// What the element picker answers when the person picks an element to hide: the selection with its
// fingerprint, and the completion the engine finishes with the outcome.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvane_base/completion.hpp"
#include "corvane_base/fingerprint.hpp"
#include "corvane_core/blocker/picker.records.hpp"

namespace corvane_core::blocker::picker {

inline constexpr std::size_t kMaxSelectorBytes = 2048;
inline constexpr std::size_t kMaxLabelBytes = 256;
inline constexpr std::uint32_t kMaxCount = 100;

enum class SelectionError : std::uint8_t { Selector, Label, Count };
// "selector must be 1 to 2048 bytes without control characters", "label must be 1 to 256 bytes",
// "count must be 1 to 100".
std::string_view to_string(SelectionError error);

// The first limit the selection breaks, checked in field order.
corvane_base::Result<void, SelectionError> validate(const ElementSelection& selection);

// SHA-256 over "corvane-element-selection-v1" (no terminator), the selector and the label each with its
// 64-bit little-endian length, the count as 32-bit little-endian and one byte for positional.
corvane_base::fingerprint::Digest fingerprint(const ElementSelection& selection);

// How a picker session ended.
struct PickerOutcome {
  struct Picked {
    ElementSelection selection;
    friend bool operator==(const Picked&, const Picked&) = default;
  };
  // The picker ended without a pick (the person cancelled or the page went away).
  struct NoSelection {
    friend bool operator==(const NoSelection&, const NoSelection&) = default;
  };
  // The completion was dropped unfinished.
  struct Abandoned {
    friend bool operator==(const Abandoned&, const Abandoned&) = default;
  };
  std::variant<Picked, NoSelection, Abandoned> value;
  friend bool operator==(const PickerOutcome&, const PickerOutcome&) = default;
};

// Owned: finishing consumes it; dropping it unfinished answers Abandoned.
class ElementPickerCompletion {
 public:
  using Callback = std::move_only_function<void(PickerOutcome)>;
  explicit ElementPickerCompletion(Callback callback)
      : completion_(std::move(callback), PickerOutcome{PickerOutcome::Abandoned{}}) {}
  void finish(PickerOutcome outcome) && { std::move(completion_).finish(std::move(outcome)); }
  bool is_pending() const noexcept { return completion_.is_pending(); }

 private:
  corvane_base::Completion<PickerOutcome> completion_;
};

}  // namespace corvane_core::blocker::picker
