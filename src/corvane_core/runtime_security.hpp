#pragma once
// The runtime security advisories that are active: a review that is overdue, an update that is recommended
// (for Corvane itself, the operating system or the browser runtime), a runtime that was never reviewed, or a
// clean-up that is overdue. The set is six bit flags; the front end receives it as a list of advisories.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvane_core/runtime_security.records.hpp"

namespace corvane_core::runtime_security {

// The flag of one advisory: bit 0 review overdue, bits 1 to 3 an update for Corvane, the operating system
// and the browser runtime, bit 4 unreviewed runtime, bit 5 clean-up overdue.
std::uint8_t flag_of(const RuntimeSecurityAdvisory& advisory);

class RuntimeSecurityAdvisories {
 public:
  // Every flag of the set: the six bits above.
  static constexpr std::uint8_t kAllFlags = 0x3F;

  constexpr RuntimeSecurityAdvisories() = default;
  // Bits outside kAllFlags name no advisory and are dropped.
  static constexpr RuntimeSecurityAdvisories from_bits(std::uint8_t bits) {
    return RuntimeSecurityAdvisories(static_cast<std::uint8_t>(bits & kAllFlags));
  }
  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }

  bool contains(const RuntimeSecurityAdvisory& advisory) const;
  // The set with the advisory's flag added; the set unchanged when there is no advisory.
  RuntimeSecurityAdvisories with_optional(const std::optional<RuntimeSecurityAdvisory>& advisory) const;
  // The advisories in flag order, the front end's list.
  std::vector<RuntimeSecurityAdvisory> to_list() const;
  // The set of the listed advisories (a repeated one counts once).
  static RuntimeSecurityAdvisories from_list(const std::vector<RuntimeSecurityAdvisory>& advisories);

  friend constexpr bool operator==(RuntimeSecurityAdvisories, RuntimeSecurityAdvisories) = default;

 private:
  constexpr explicit RuntimeSecurityAdvisories(std::uint8_t bits) : bits_(bits) {}
  std::uint8_t bits_ = 0;
};

}  // namespace corvane_core::runtime_security
