#include "corvane_private_fs/lease.hpp"

#include "corvane_base/error.hpp"

namespace corvane_private_fs::lease {

namespace posix = platform::posix;

corvane_base::Result<NamespaceLease, PrivateFsError> NamespaceLease::begin(NamespaceState& state) {
  if (state.is_broken()) return std::unexpected(PrivateFsError::Broken);
  auto locked = state.operation.lock();
  if (!locked) {
    state.mark_broken();
    return std::unexpected(PrivateFsError::Broken);  // the guard inside the error unlocks here
  }
  if (state.is_broken()) return std::unexpected(PrivateFsError::Broken);
  return NamespaceLease(std::move(*locked));
}

corvane_base::Result<void, PrivateFsError> NamespaceLease::verify_authority(const NamespaceState& state) {
  const auto changed = std::unexpected(PrivateFsError::BoundaryChanged);
  const auto held = posix::fstat_handle(state.authority_root.get());
  if (!held || posix::identity_of(*held) != state.root_identity) return changed;
  const auto reopened = posix::open_directory_path(state.root_path, false);
  if (!reopened || reopened->identity != state.root_identity) return changed;
  const auto reopened_stat = posix::fstat_handle(reopened->handle.get());
  if (!reopened_stat || posix::identity_of(*reopened_stat) != state.root_identity) return changed;
  if (!posix::revalidate_regular(state.authority_root.get(), state.lock_name, state.lock_handle.get(),
                                 state.lock_identity))
    return changed;
  return {};
}

}  // namespace corvane_private_fs::lease
