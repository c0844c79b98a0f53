#include "corvane_core/runtime_security.hpp"

#include <type_traits>
#include <variant>

namespace corvane_core::runtime_security {

std::uint8_t flag_of(const RuntimeSecurityAdvisory& advisory) {
  return std::visit(
      [](const auto& variant) -> std::uint8_t {
        using V = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<V, RuntimeSecurityAdvisory::ReviewOverdue>) {
          return 1;
        } else if constexpr (std::is_same_v<V, RuntimeSecurityAdvisory::UpdateRecommended>) {
          switch (variant.target) {
            case RuntimeUpdateTarget::Corvane:
              return 2;
            case RuntimeUpdateTarget::OperatingSystem:
              return 4;
            case RuntimeUpdateTarget::BrowserRuntime:
              return 8;
          }
          return 0;
        } else if constexpr (std::is_same_v<V, RuntimeSecurityAdvisory::UnreviewedRuntime>) {
          return 16;
        } else {
          static_assert(std::is_same_v<V, RuntimeSecurityAdvisory::CleanupOverdue>);
          return 32;
        }
      },
      advisory.value);
}

bool RuntimeSecurityAdvisories::contains(const RuntimeSecurityAdvisory& advisory) const {
  return (bits_ & flag_of(advisory)) != 0;
}

RuntimeSecurityAdvisories RuntimeSecurityAdvisories::with_optional(
    const std::optional<RuntimeSecurityAdvisory>& advisory) const {
  if (!advisory) return *this;
  return RuntimeSecurityAdvisories(static_cast<std::uint8_t>(bits_ | flag_of(*advisory)));
}

std::vector<RuntimeSecurityAdvisory> RuntimeSecurityAdvisories::to_list() const {
  using A = RuntimeSecurityAdvisory;
  // Flag order: bit 0 to bit 5.
  const A all[] = {
      A{A::ReviewOverdue{}},
      A{A::UpdateRecommended{RuntimeUpdateTarget::Corvane}},
      A{A::UpdateRecommended{RuntimeUpdateTarget::OperatingSystem}},
      A{A::UpdateRecommended{RuntimeUpdateTarget::BrowserRuntime}},
      A{A::UnreviewedRuntime{}},
      A{A::CleanupOverdue{}},
  };
  std::vector<A> list;
  for (const A& advisory : all) {
    if (contains(advisory)) list.push_back(advisory);
  }
  return list;
}

RuntimeSecurityAdvisories RuntimeSecurityAdvisories::from_list(
    const std::vector<RuntimeSecurityAdvisory>& advisories) {
  RuntimeSecurityAdvisories set;
  for (const auto& advisory : advisories) set = set.with_optional(advisory);
  return set;
}

}  // namespace corvane_core::runtime_security
