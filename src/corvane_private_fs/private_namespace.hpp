#pragma once
// A private directory namespace: a directory tree that one component keeps for itself. It is opened from
// one absolute path, held under an exclusive lock file (".corvane-private-fs-lock-v1", flock) for as long as
// any of its handles lives, and reached only through open directory handles. Every operation re-proves,
// before and after it acts, that the handles still refer to the same directories at the same paths with the
// same owner and permissions; a namespace that fails such a proof is marked broken for good and refuses
// every later operation. The rule throughout is to refuse rather than to act on a tree that may have been
// swapped, linked or widened under the program.
//
// The module is called private_namespace because `namespace` is a C++ keyword.
//
// Each operation: take the lease; refuse the lock and staging names in the root; prove the namespace and the
// directory; act through the directory's handle with no-follow and exclusive-create flags; fsync what
// changed; prove everything again before reporting success. A proof that fails in the middle of a mutation
// marks the namespace broken (Unverified), so a half-done change is never built on; nothing is undone, save
// that a removal puts back an entry it finds was exchanged under it rather than unlink it.
//
//   auto root = LockedPrivateNamespace::open("/home/me/.local/share/corvane/work-execution", true);
//   auto name = PrivateComponent::create("receipt");
//   root->create_new_file(*name, bytes, 0x10000);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_private_fs/component.hpp"
#include "corvane_private_fs/entry_name.hpp"
#include "corvane_private_fs/error.hpp"
#include "corvane_private_fs/lease.hpp"
#include "corvane_private_fs/platform/posix.hpp"

namespace corvane_private_fs::private_namespace {

using component::PrivateComponent;
using entry_name::PrivateEntryName;
using platform::posix::NodeIdentity;

// The numbering is what callers that pass the mode as a number use.
enum class CreateMode : std::uint8_t {
  OpenExisting = 0,  // the child must already exist
  OpenOrCreate = 1,  // create it when missing, else open it
  CreateNew = 2,     // create it; an existing child gives AlreadyExists
};

inline constexpr std::size_t kMaxListLimit = 4096;

struct RootOrigin {};
struct ChildOrigin {
  PrivateComponent name;
  std::string parent_path;
  NodeIdentity parent_identity;
  platform::posix::Fd parent_handle;  // a close-on-exec duplicate of the parent's handle
};
using DirectoryOrigin = std::variant<RootOrigin, ChildOrigin>;

class PrivateDirectory;

corvane_base::Result<void, PrivateFsError> verify_core_boundary(const PrivateDirectory& directory,
                                                                bool read_only);

namespace detail {
corvane_base::Result<void, PrivateFsError> enter_verified_path(const PrivateDirectory& directory,
                                                               bool read_only);
corvane_base::Result<void, PrivateFsError> leave_verified_path(const PrivateDirectory& directory,
                                                               bool read_only);
}  // namespace detail

// A handle on one directory of a locked namespace, the root or a child. Move-only. A child lives
// independently of the handle it came from and keeps the namespace (and its lock) alive.
class PrivateDirectory {
 public:
  PrivateDirectory(PrivateDirectory&&) noexcept = default;
  PrivateDirectory& operator=(PrivateDirectory&&) noexcept = default;
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  ~PrivateDirectory() = default;

  const std::string& path() const noexcept { return path_; }
  NodeIdentity identity() const noexcept { return identity_; }
  bool is_child() const noexcept { return is_child_; }
  const DirectoryOrigin& origin() const noexcept { return origin_; }

  // Opens or creates the child directory (0700). OpenExisting: NotFound when missing, Unsafe when it is
  // not a private 0700 directory. CreateNew: AlreadyExists when it exists.
  corvane_base::Result<PrivateDirectory, PrivateFsError> create_directory(const PrivateComponent& name,
                                                                          CreateMode mode) const;
  // create_directory(name, OpenExisting).
  corvane_base::Result<PrivateDirectory, PrivateFsError> open_child_directory(
      const PrivateComponent& name) const {
    return create_directory(name, CreateMode::OpenExisting);
  }

  // The entries, sorted by bytes. `limit` is 1 to 4,096 (else Limit); more entries give Limit; an entry
  // that is not a valid name of the kind gives Unsafe for the whole listing. The root never lists its lock
  // file, and refuses a staging file or a lock-name case variant with Unsafe.
  corvane_base::Result<std::vector<PrivateComponent>, PrivateFsError> list_components(
      std::size_t limit) const;
  corvane_base::Result<std::vector<PrivateEntryName>, PrivateFsError> list_entry_names(
      std::size_t limit) const;

  // Creates a file that must not exist (AlreadyExists, untouched, when it does) holding exactly `bytes`
  // (Limit when longer than max_bytes); the file and the directory are fsynced before it returns.
  corvane_base::Result<NodeIdentity, PrivateFsError> create_new_file(const PrivateComponent& name,
                                                                     std::string_view bytes,
                                                                     std::size_t max_bytes) const;

  // The file's bytes, or nothing when it is absent. Limit when it is larger than max_bytes or its size
  // changed while it was read.
  corvane_base::Result<std::optional<std::string>, PrivateFsError> read_optional_regular(
      const PrivateComponent& name, std::size_t max_bytes) const;
  // The same read, under the name some callers know it by.
  corvane_base::Result<std::optional<std::string>, PrivateFsError> metadata_of_regular(
      const PrivateComponent& name, std::size_t max_bytes) const {
    return read_optional_regular(name, max_bytes);
  }

  // The two removals park the entry under a staging name, prove that it is the node they checked, and
  // only then unlink it (see removal.hpp); an entry that was exchanged under them is put back, never
  // removed, and the namespace is marked broken (BoundaryChanged).
  //
  // true when a file was removed, false when there was none.
  corvane_base::Result<bool, PrivateFsError> remove_regular(const PrivateComponent& name) const;
  // Removes an empty child directory (0700 or 0500): true when removed, false when there was none,
  // NotEmpty when it has entries.
  corvane_base::Result<bool, PrivateFsError> remove_directory(const PrivateComponent& name) const;

  // The read-only open behind the file operations: the proven open file, or nothing when absent. Takes no
  // lease; a BoundaryChanged failure marks the namespace broken.
  corvane_base::Result<std::optional<platform::posix::OpenNode>, PrivateFsError>
  open_optional_regular_unlocked(const PrivateComponent& name) const;

  // In the root: ReservedName for the lock or staging name in any ASCII letter case. Elsewhere: success.
  corvane_base::Result<void, PrivateFsError> reject_reserved_name(const PrivateComponent& name) const;

  // The namespace's authority, then the directory's core boundary (writable variant). Takes no lease.
  corvane_base::Result<void, PrivateFsError> verify_boundary_unlocked() const;

 private:
  friend class LockedPrivateNamespace;
  friend corvane_base::Result<void, PrivateFsError> verify_core_boundary(const PrivateDirectory&, bool);
  friend corvane_base::Result<void, PrivateFsError> detail::enter_verified_path(const PrivateDirectory&,
                                                                                bool);
  friend corvane_base::Result<void, PrivateFsError> detail::leave_verified_path(const PrivateDirectory&,
                                                                                bool);

  PrivateDirectory(DirectoryOrigin origin, std::string path, NodeIdentity identity,
                   platform::posix::Fd handle, std::shared_ptr<lease::NamespaceState> state, bool is_child)
      : origin_(std::move(origin)),
        path_(std::move(path)),
        identity_(identity),
        handle_(std::move(handle)),
        state_(std::move(state)),
        is_child_(is_child) {}

  corvane_base::Result<void, PrivateFsError> prove() const;
  std::unexpected<PrivateFsError> break_with(PrivateFsError error) const;
  corvane_base::Result<void, PrivateFsError> check_no_path_users() const;
  corvane_base::Result<PrivateDirectory, PrivateFsError> open_child_handle(
      const PrivateComponent& name, platform::posix::DirectoryMode mode) const;
  corvane_base::Result<std::vector<std::string>, PrivateFsError> read_entry_names(
      std::size_t allowance) const;
  template <class Name, class Convert>
  corvane_base::Result<std::vector<Name>, PrivateFsError> list_as(std::size_t limit, Convert convert) const;

  DirectoryOrigin origin_;
  std::string path_;
  NodeIdentity identity_;
  platform::posix::Fd handle_;
  std::shared_ptr<lease::NamespaceState> state_;
  bool is_child_;
};

// What open yields: the root PrivateDirectory of a locked namespace.
class LockedPrivateNamespace {
 public:
  // Opens the namespace at an absolute path; with `create`, the root (0700) and the lock file are created
  // when missing. NotFound when the root or its lock file is missing without `create`; Busy when another
  // open holds it (in this process too); Unsafe for a relative path, "/", a symbolic link in the path, an
  // untrusted ancestor or a root that is not a private directory. What a removal that died halfway left in
  // the root is cleared; a foreign entry under the removal staging name gives Unsafe (see removal.hpp).
  static corvane_base::Result<PrivateDirectory, PrivateFsError> open(std::string_view path, bool create);
};

// The directory's handle, path, name and mode still agree with what was recorded (0500 accepted for a
// child when read_only). BoundaryChanged otherwise.
corvane_base::Result<void, PrivateFsError> verify_core_boundary(const PrivateDirectory& directory,
                                                                bool read_only);

// Runs `callback(path)` with the directory's proven absolute path, for code that must use ordinary
// path-based calls. The namespace is proven before and after; while the callback runs (without the lease)
// every mutating operation of the namespace gives InUse, and reads, listings and opens of existing
// children proceed. A callback must not mutate the same namespace. Gives the callback's result, or the
// proof's failure (the result is then dropped and the namespace marked broken).
template <class F>
auto with_verified_path_callback(const PrivateDirectory& directory, bool read_only, F&& callback)
    -> corvane_base::Result<std::invoke_result_t<F, const std::string&>, PrivateFsError> {
  TRY(detail::enter_verified_path(directory, read_only));
  if constexpr (std::is_void_v<std::invoke_result_t<F, const std::string&>>) {
    std::forward<F>(callback)(directory.path());
    TRY(detail::leave_verified_path(directory, read_only));
    return {};
  } else {
    auto result = std::forward<F>(callback)(directory.path());
    TRY(detail::leave_verified_path(directory, read_only));
    return result;
  }
}

}  // namespace corvane_private_fs::private_namespace
