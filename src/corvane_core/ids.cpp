#include "corvane_core/ids.hpp"

#include <array>

namespace corvane_core::ids {

namespace {

constexpr std::array kBrowserIdKinds = {
    ProfileId::kind_info(),
    SpaceId::kind_info(),
    ItemId::kind_info(),
    ResourceId::kind_info(),
    DownloadId::kind_info(),
    ClosedSessionId::kind_info(),
    ExtensionInstallId::kind_info(),
    PagePermissionGrantId::kind_info(),
    UserscriptId::kind_info(),
    ScriptId::kind_info(),
};

}  // namespace

std::span<const IdKindInfo> all_kinds() noexcept {
  return kBrowserIdKinds;
}

}  // namespace corvane_core::ids
