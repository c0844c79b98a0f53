#pragma once
// The shared state of one locked private namespace and the operation lease that serialises its operations.
//
// NamespaceState is shared (reference-counted) by every directory handle of a namespace, the root and its
// children; the last holder frees it, which closes the lock file's handle and so releases the flock. Every
// directory operation first takes the NamespaceLease (the operation mutex), so the operations of one
// namespace run one at a time across all handles and threads. `broken` is set once and never cleared: after
// a proven boundary change or an unproven mutation every later lease is refused until the namespace is
// opened anew.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "corvane_base/error.hpp"
#include "corvane_base/guarded.hpp"
#include "corvane_private_fs/component.hpp"
#include "corvane_private_fs/error.hpp"
#include "corvane_private_fs/platform/posix.hpp"

namespace corvane_private_fs::lease {

using component::PrivateComponent;
using platform::posix::Fd;
using platform::posix::NodeIdentity;

inline constexpr std::string_view kLockName = ".corvane-private-fs-lock-v1";
inline constexpr std::string_view kStagingName = ".corvane-private-fs-lock-staging-v1";
// The whole content of the lock file (and of a complete staging file): 33 bytes.
inline constexpr std::string_view kLockContent = "corvane-private-fs\nlock-format=1\n";

struct NamespaceState {
  NamespaceState(std::string root_path_, PrivateComponent lock_name_, PrivateComponent staging_name_,
                 NodeIdentity lock_identity_, NodeIdentity root_identity_, Fd lock_handle_,
                 Fd authority_root_)
      : root_path(std::move(root_path_)),
        lock_name(std::move(lock_name_)),
        staging_name(std::move(staging_name_)),
        lock_identity(lock_identity_),
        root_identity(root_identity_),
        lock_handle(std::move(lock_handle_)),
        authority_root(std::move(authority_root_)) {}
  NamespaceState(const NamespaceState&) = delete;
  NamespaceState& operator=(const NamespaceState&) = delete;

  void mark_broken() noexcept { broken.store(true); }
  bool is_broken() const noexcept { return broken.load(std::memory_order_acquire); }

  const std::string root_path;
  const PrivateComponent lock_name;
  const PrivateComponent staging_name;
  const NodeIdentity lock_identity;
  const NodeIdentity root_identity;
  // The operation mutex that a lease holds. It guards no data of its own: the lease is the permit.
  corvane_base::Guarded<std::monostate> operation;
  // Running verified-path callbacks; mutations refuse with InUse while it is not 0.
  std::atomic<std::uint64_t> path_users{0};
  // Holds the flock for the life of the state.
  const Fd lock_handle;
  // A second handle on the root, used only by the authority check.
  const Fd authority_root;
  std::atomic<bool> broken{false};
};

class NamespaceLease {
 public:
  // Broken when the namespace is broken, or when the operation mutex is poisoned (a holder failed while
  // holding it; the namespace is then marked broken).
  static corvane_base::Result<NamespaceLease, PrivateFsError> begin(NamespaceState& state);

  // The root is still the same private directory at the same path, and the lock file is still the same
  // file under its exact name. BoundaryChanged otherwise. The caller holds the lease.
  static corvane_base::Result<void, PrivateFsError> verify_authority(const NamespaceState& state);

 private:
  using Guard = corvane_base::Guarded<std::monostate>::Guard;
  explicit NamespaceLease(Guard guard) : guard_(std::move(guard)) {}
  Guard guard_;
};

}  // namespace corvane_private_fs::lease
