#pragma once
// The process-wide registry of publication tickets. The installer prepares an extension installation on its
// own threads and may publish it only while the profile directory and the installation it was prepared for
// still stand; the store withdraws an installation when it removes it. Both meet here, under one lock held
// for the whole of each use, so checking a ticket and the publication it guards cannot interleave with a
// withdrawal. The registry holds only weak references: a ticket lives as long as its installer holds it.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "corvane_base/guarded.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_core::extensions::registry_io {

using ids::ExtensionInstallId;

// Live tickets at most; the next one is refused until a holder drops one.
inline constexpr std::size_t kMaxLiveTickets = 64;

// Whether two paths name the same place as written: byte-equal, or equal component by component, so that
// repeated separators, a trailing separator and "." components after the first make no difference.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

class ExtensionPublicationTicket {
 public:
  ExtensionPublicationTicket(ExtensionInstallId install_id, std::filesystem::path directory)
      : install_id_(install_id), directory_(std::move(directory)) {}

  ExtensionInstallId install_id() const { return install_id_; }
  const std::filesystem::path& directory() const { return directory_; }
  bool active() const { return active_.load(std::memory_order_acquire); }

  // True while the ticket is active and was issued for this directory and installation.
  bool allows(const std::filesystem::path& directory, ExtensionInstallId install_id) const;

 private:
  friend class ExtensionRegistryIo;
  ExtensionInstallId install_id_;
  std::filesystem::path directory_;
  // Cleared once, when the installation is withdrawn; read by holders outside the registry's lock.
  std::atomic<bool> active_{true};
};

class ExtensionRegistryIo {
 public:
  // A new active ticket, or nothing when kMaxLiveTickets tickets are still held.
  std::shared_ptr<ExtensionPublicationTicket> register_(std::filesystem::path directory,
                                                        ExtensionInstallId install_id);
  // Clears every live ticket issued for this directory and installation; answers how many were cleared.
  std::size_t withdraw(const std::filesystem::path& directory, ExtensionInstallId install_id);
  // Tickets still held by someone.
  std::size_t live_count() const;

 private:
  void drop_dead();
  std::vector<std::weak_ptr<ExtensionPublicationTicket>> tickets_;
};

// The one registry of the process. Every use holds its lock throughout.
inline corvane_base::Guarded<ExtensionRegistryIo> REGISTRY_IO;

}  // namespace corvane_core::extensions::registry_io
