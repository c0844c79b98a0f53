#include "corvane_private_fs/private_namespace.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/error.hpp"
#include "corvane_base/text.hpp"
#include "corvane_private_fs/lock_file.hpp"
#include "corvane_private_fs/removal.hpp"

namespace corvane_private_fs::private_namespace {

namespace posix = platform::posix;
using lease::NamespaceLease;
using lease::NamespaceState;
using lock_file::RootScope;
using lock_file::verify_root_core;
using posix::DirectoryMode;
using posix::Fd;
using posix::OpenNode;

namespace {

using Error = PrivateFsError;

std::unexpected<Error> refuse(Error error) {
  return std::unexpected(error);
}

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Creates the root (0700) under its proven parent. Gives true when this call created it, false when
// another opener won the race.
corvane_base::Result<bool, Error> create_root(const std::string& path) {
  const std::string parent = TRY(posix::parent_path(path));
  TRY(posix::verify_ancestors(parent, false));
  auto parent_handle = posix::open_no_follow(AT_FDCWD, parent.c_str(), O_RDONLY | O_DIRECTORY);
  if (!parent_handle) return refuse(Error::Unsafe);
  const std::string name(posix::final_name(path));
  if (::mkdirat(parent_handle->get(), name.c_str(), 0700) != 0) {
    if (errno == EEXIST) return false;
    struct stat again {};
    if (::lstat(path.c_str(), &again) == 0 || errno != ENOENT) return refuse(Error::Unverified);
    if (posix::verify_ancestors(parent, false)) return refuse(Error::Io);
    return refuse(Error::Unverified);
  }
  struct stat before {};
  struct stat after {};
  const auto held = posix::fstat_handle(parent_handle->get());
  if (::lstat(parent.c_str(), &before) != 0 || !posix::is_trusted_ancestor(before) || !held ||
      !posix::is_trusted_ancestor(*held) || ::lstat(parent.c_str(), &after) != 0 ||
      !posix::is_trusted_ancestor(after) || posix::identity_of(before) != posix::identity_of(*held) ||
      posix::identity_of(after) != posix::identity_of(*held))
    return refuse(Error::Unverified);
  if (!posix::sync_directory(parent_handle->get())) return refuse(Error::Unverified);
  return true;
}

// "/" followed by the path's normal components: one spelling for every later comparison and reopen.
std::string normalized_root_path(std::string_view path) {
  std::string normalized;
  for (std::string_view part : posix::path_components(path)) normalized = posix::join_path(normalized, part);
  return normalized;
}

// Whether any entry other than "." and ".." is there; the caller's handle keeps its position.
corvane_base::Result<bool, Error> has_any_entry(int directory) {
  auto reopened = posix::open_no_follow(directory, ".", O_RDONLY | O_DIRECTORY);
  if (!reopened) return refuse(Error::Io);
  DIR* dir = ::fdopendir(reopened->get());
  if (dir == nullptr) return refuse(Error::Io);
  reopened->release();
  bool found = false;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int error = errno;
      ::closedir(dir);
      if (error != 0) return refuse(Error::Io);
      return found;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    found = true;
    ::closedir(dir);
    return true;
  }
}

}  // namespace

// ---- Opening ----------------------------------------------------------------------------------------------

corvane_base::Result<PrivateDirectory, PrivateFsError> LockedPrivateNamespace::open(std::string_view given,
                                                                                    bool create) {
  if (given.empty() || given.front() != '/' || posix::final_name(given).empty()) return refuse(Error::Unsafe);
  const std::string path = normalized_root_path(given);

  bool created_root = false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return refuse(Error::Io);
    if (!create) return refuse(Error::NotFound);
    created_root = TRY(create_root(path));
  }

  auto open_root = [&]() -> corvane_base::Result<OpenNode, Error> {
    TRY(posix::verify_ancestors(path, true));
    return posix::open_directory_path(path, false);
  };
  auto root = open_root();
  if (!root) return refuse(created_root ? Error::Unverified : root.error());

  // The two fixed names always validate.
  auto lock_name = PrivateComponent::create(lease::kLockName);
  auto staging_name = PrivateComponent::create(lease::kStagingName);
  if (!lock_name || !staging_name) return refuse(Error::Unsafe);

  const RootScope scope{path, root->identity, root->handle.get(), *lock_name, *staging_name};
  OpenNode lock;
  if (create) {
    lock = TRY(lock_file::acquire_lock(scope));
  } else {
    OpenNode existing = TRY(lock_file::open_lock_file(scope, *lock_name));
    lock = TRY(lock_file::adopt_lock(scope, std::move(existing)));
  }

  // A removal that died halfway may have left its entry under the root's removal staging name.
  const bool cleared = TRY(removal::clear_leftover(scope.handle));
  if (cleared && !verify_root_core(scope)) return refuse(Error::Unverified);

  auto authority_root = root->handle.duplicate();
  if (!authority_root) return refuse(Error::Unverified);

  auto state =
      std::make_shared<NamespaceState>(path, std::move(*lock_name), std::move(*staging_name), lock.identity,
                                       root->identity, std::move(lock.handle), std::move(*authority_root));
  return PrivateDirectory(RootOrigin{}, path, root->identity, std::move(root->handle), std::move(state),
                          false);
}

// ---- Proofs -----------------------------------------------------------------------------------------------

corvane_base::Result<void, PrivateFsError> verify_core_boundary(const PrivateDirectory& directory,
                                                                bool read_only) {
  const auto changed = refuse(Error::BoundaryChanged);
  const auto held = posix::fstat_handle(directory.handle_.get());
  if (!held || posix::identity_of(*held) != directory.identity_) return changed;

  const auto* child = std::get_if<ChildOrigin>(&directory.origin_);
  if (child == nullptr) {
    return verify_root_core(directory.path_, directory.identity_, directory.handle_.get(), read_only);
  }
  const auto parent_stat = posix::fstat_handle(child->parent_handle.get());
  if (!parent_stat || posix::identity_of(*parent_stat) != child->parent_identity) return changed;
  const auto parent = posix::open_directory_path(child->parent_path, false);
  if (!parent || parent->identity != child->parent_identity) return changed;

  const DirectoryMode mode = read_only ? DirectoryMode::ReadOnly : DirectoryMode::Private;
  if (!posix::is_private_directory(*held, mode) || !posix::has_no_extended_acl(directory.handle_.get()) ||
      !posix::verify_exact_name(directory.handle_.get(), child->name.as_str()))
    return changed;
  const auto reopened = posix::open_child_directory_at(child->parent_handle.get(), child->name, mode);
  if (!reopened || reopened->identity != directory.identity_ ||
      !posix::verify_exact_name(reopened->handle.get(), child->name.as_str()))
    return changed;
  if (!posix::same_components(posix::join_path(child->parent_path, child->name.as_str()), directory.path_))
    return changed;
  return {};
}

corvane_base::Result<void, PrivateFsError> PrivateDirectory::verify_boundary_unlocked() const {
  TRY(NamespaceLease::verify_authority(*state_));
  return verify_core_boundary(*this, false);
}

corvane_base::Result<void, PrivateFsError> PrivateDirectory::prove() const {
  auto proven = verify_boundary_unlocked();
  if (!proven && proven.error() == Error::BoundaryChanged) state_->mark_broken();
  return proven;
}

std::unexpected<PrivateFsError> PrivateDirectory::break_with(PrivateFsError error) const {
  state_->mark_broken();
  return std::unexpected(error);
}

corvane_base::Result<void, PrivateFsError> PrivateDirectory::check_no_path_users() const {
  if (state_->path_users.load(std::memory_order_acquire) != 0) return refuse(Error::InUse);
  return {};
}

corvane_base::Result<void, PrivateFsError> PrivateDirectory::reject_reserved_name(
    const PrivateComponent& name) const {
  if (is_child_) return {};
  if (same_ignoring_ascii_case(name.as_str(), state_->lock_name.as_str()) ||
      same_ignoring_ascii_case(name.as_str(), state_->staging_name.as_str()))
    return refuse(Error::ReservedName);
  return {};
}

// ---- Children ---------------------------------------------------------------------------------------------

corvane_base::Result<PrivateDirectory, PrivateFsError> PrivateDirectory::open_child_handle(
    const PrivateComponent& name, DirectoryMode mode) const {
  auto node = TRY(posix::open_child_directory_at(handle_.get(), name, mode));
  TRY(posix::verify_exact_name(node.handle.get(), name.as_str()));
  auto parent_copy = handle_.duplicate();
  if (!parent_copy) return refuse(Error::Io);
  return PrivateDirectory(ChildOrigin{name, path_, identity_, std::move(*parent_copy)},
                          posix::join_path(path_, name.as_str()), node.identity, std::move(node.handle),
                          state_, true);
}

corvane_base::Result<PrivateDirectory, PrivateFsError> PrivateDirectory::create_directory(
    const PrivateComponent& name, CreateMode mode) const {
  auto lease = TRY(NamespaceLease::begin(*state_));
  TRY(reject_reserved_name(name));

  if (mode == CreateMode::OpenExisting) {
    TRY(prove());
    auto child = open_child_handle(name, DirectoryMode::Private);
    if (!child) {
      if (child.error() == Error::BoundaryChanged) return break_with(Error::BoundaryChanged);
      return std::unexpected(child.error());
    }
    TRY(prove());
    return child;
  }

  TRY(check_no_path_users());
  TRY(prove());
  if (::mkdirat(handle_.get(), name.c_str(), 0700) == 0) {
    auto finish = [&]() -> corvane_base::Result<PrivateDirectory, Error> {
      TRY(posix::sync_directory(handle_.get()));
      auto child = TRY(open_child_handle(name, DirectoryMode::Private));
      TRY(verify_boundary_unlocked());
      return child;
    };
    auto child = finish();
    if (!child) return break_with(Error::Unverified);
    return child;
  }
  if (errno == EEXIST) {
    auto child = open_child_handle(name, DirectoryMode::Private);
    if (!child) {
      if (child.error() == Error::BoundaryChanged || child.error() == Error::NotFound)
        return break_with(Error::BoundaryChanged);
      return std::unexpected(child.error());
    }
    TRY(prove());
    if (mode == CreateMode::CreateNew) return refuse(Error::AlreadyExists);
    return child;
  }
  struct stat st {};
  if (::fstatat(handle_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    TRY(prove());
    return refuse(Error::Io);
  }
  return break_with(Error::Unverified);
}

// ---- Listing ----------------------------------------------------------------------------------------------

corvane_base::Result<std::vector<std::string>, PrivateFsError> PrivateDirectory::read_entry_names(
    std::size_t allowance) const {
  // A fresh open of "." gets its own position; a directory that no longer has a "." is read through a
  // duplicate of the handle, rewound.
  const int flags = ::fcntl(handle_.get(), F_GETFL);
  if (flags < 0) return refuse(Error::Io);
  auto reopened = posix::open_no_follow(handle_.get(), ".", (flags & O_ACCMODE) | O_DIRECTORY);
  if (!reopened) {
    if (reopened.error() != ENOENT) return refuse(Error::Io);
    auto copy = handle_.duplicate();
    if (!copy) return refuse(Error::Io);
    reopened = std::move(*copy);
  }
  DIR* dir = ::fdopendir(reopened->get());
  if (dir == nullptr) return refuse(Error::Io);
  reopened->release();
  ::rewinddir(dir);
  std::vector<std::string> names;
  corvane_base::Result<std::vector<std::string>, PrivateFsError> result;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      result = errno != 0 ? refuse(Error::Io)
                          : corvane_base::Result<std::vector<std::string>, Error>(std::move(names));
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (names.size() >= allowance) {
      result = refuse(Error::Limit);
      break;
    }
    if (!corvane_base::text::is_valid_utf8(name)) {
      result = refuse(Error::Unsafe);
      break;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  return result;
}

template <class Name, class Convert>
corvane_base::Result<std::vector<Name>, PrivateFsError> PrivateDirectory::list_as(std::size_t limit,
                                                                                  Convert convert) const {
  auto lease = TRY(NamespaceLease::begin(*state_));
  if (limit < 1 || limit > kMaxListLimit) return refuse(Error::Limit);
  TRY(prove());
  // The root may also hold its lock file and a staging file.
  const std::size_t allowance = is_child_ ? limit : limit + 2;
  std::vector<std::string> raw = TRY(read_entry_names(allowance));

  std::vector<Name> names;
  names.reserve(raw.size());
  for (std::string& text : raw) {
    auto name = convert(std::move(text));
    if (!name) return refuse(Error::Unsafe);
    names.push_back(std::move(*name));
  }
  if (!is_child_) {
    const std::string_view lock = state_->lock_name.as_str();
    const std::string_view staging = state_->staging_name.as_str();
    for (const Name& name : names) {
      if (same_ignoring_ascii_case(name.as_str(), staging)) return refuse(Error::Unsafe);
      if (same_ignoring_ascii_case(name.as_str(), lock) && name.as_str() != lock)
        return refuse(Error::Unsafe);
    }
    std::erase_if(names, [&](const Name& name) { return name.as_str() == lock; });
  }
  if (names.size() > limit) return refuse(Error::Limit);
  std::sort(names.begin(), names.end());
  TRY(prove());
  return names;
}

corvane_base::Result<std::vector<PrivateComponent>, PrivateFsError> PrivateDirectory::list_components(
    std::size_t limit) const {
  return list_as<PrivateComponent>(
      limit, [](std::string text) { return PrivateComponent::create(std::move(text)); });
}

corvane_base::Result<std::vector<PrivateEntryName>, PrivateFsError> PrivateDirectory::list_entry_names(
    std::size_t limit) const {
  return list_as<PrivateEntryName>(
      limit, [](std::string text) { return PrivateEntryName::create(std::move(text)); });
}

// ---- Files ------------------------------------------------------------------------------------------------

corvane_base::Result<std::optional<OpenNode>, PrivateFsError>
PrivateDirectory::open_optional_regular_unlocked(const PrivateComponent& name) const {
  auto opened = posix::open_child_regular(handle_.get(), name, false);
  if (!opened) {
    if (opened.error() == Error::NotFound) return std::optional<OpenNode>();
    if (opened.error() == Error::BoundaryChanged) state_->mark_broken();
    return std::unexpected(opened.error());
  }
  if (auto exact = posix::verify_exact_name(opened->handle.get(), name.as_str()); !exact) {
    if (exact.error() == Error::BoundaryChanged) state_->mark_broken();
    return std::unexpected(exact.error());
  }
  return std::optional<OpenNode>(std::move(*opened));
}

corvane_base::Result<NodeIdentity, PrivateFsError> PrivateDirectory::create_new_file(
    const PrivateComponent& name, std::string_view bytes, std::size_t max_bytes) const {
  auto lease = TRY(NamespaceLease::begin(*state_));
  TRY(check_no_path_users());
  TRY(reject_reserved_name(name));
  if (bytes.size() > max_bytes) return refuse(Error::Limit);
  TRY(prove());

  auto created = posix::create_new_regular(handle_.get(), name);
  if (created) {
    auto finish = [&]() -> corvane_base::Result<void, Error> {
      TRY(posix::verify_exact_name(created->handle.get(), name.as_str()));
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t wrote = ::write(created->handle.get(), bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
          if (errno == EINTR) continue;
          return refuse(Error::Io);
        }
        done += static_cast<std::size_t>(wrote);
      }
      TRY(posix::sync_handle(created->handle.get()));
      TRY(posix::revalidate_regular(handle_.get(), name, created->handle.get(), created->identity));
      TRY(posix::sync_directory(handle_.get()));
      TRY(verify_boundary_unlocked());
      return {};
    };
    // A partly written file stays where it is.
    if (!finish()) return break_with(Error::Unverified);
    return created->identity;
  }
  switch (created.error()) {
    case Error::AlreadyExists: {
      const auto there = posix::inspect_child(handle_.get(), name);
      if (!there) {
        if (there.error() == Error::BoundaryChanged) return break_with(Error::BoundaryChanged);
        return std::unexpected(there.error());
      }
      if (there->kind == posix::ChildKind::Absent) return break_with(Error::BoundaryChanged);
      TRY(prove());
      return refuse(Error::AlreadyExists);
    }
    case Error::Unverified:
      return break_with(Error::Unverified);
    default:
      TRY(prove());
      return std::unexpected(created.error());
  }
}

corvane_base::Result<std::optional<std::string>, PrivateFsError> PrivateDirectory::read_optional_regular(
    const PrivateComponent& name, std::size_t max_bytes) const {
  auto lease = TRY(NamespaceLease::begin(*state_));
  TRY(reject_reserved_name(name));
  TRY(prove());
  auto opened = TRY(open_optional_regular_unlocked(name));
  if (!opened) {
    TRY(prove());
    return std::optional<std::string>();
  }
  const auto st = posix::fstat_handle(opened->handle.get());
  if (!st) return refuse(Error::Io);
  const auto size = static_cast<std::uint64_t>(st->st_size);
  if (size > max_bytes) return refuse(Error::Limit);

  // Read to the end, but never more than one byte past the limit: a file that grew is caught by the size
  // comparison below without reading all of it.
  const std::size_t cap = max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t filled = 0;
  char spill[1];
  for (;;) {
    if (filled >= cap) break;
    char* target = filled < bytes.size() ? bytes.data() + filled : spill;
    const std::size_t room = filled < bytes.size() ? std::min(bytes.size() - filled, cap - filled) : 1;
    const ssize_t got = ::read(opened->handle.get(), target, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse(Error::Io);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled != size) return refuse(Error::Limit);

  if (!posix::revalidate_regular(handle_.get(), name, opened->handle.get(), opened->identity))
    return break_with(Error::BoundaryChanged);
  TRY(prove());
  return std::optional<std::string>(std::move(bytes));
}

corvane_base::Result<bool, PrivateFsError> PrivateDirectory::remove_regular(
    const PrivateComponent& name) const {
  auto lease = TRY(NamespaceLease::begin(*state_));
  TRY(check_no_path_users());
  TRY(reject_reserved_name(name));
  TRY(prove());
  auto opened = TRY(open_optional_regular_unlocked(name));
  if (!opened) {
    TRY(prove());
    return false;
  }
  const removal::CheckedNode checked{removal::Kind::Regular, opened->handle.get(), opened->identity};
  if (auto removed = removal::remove_checked(handle_.get(), name, checked); !removed) {
    switch (removed.error()) {
      case Error::Io:  // nothing was removed; the file is under its name again
        if (posix::revalidate_regular(handle_.get(), name, opened->handle.get(), opened->identity) &&
            verify_boundary_unlocked())
          return refuse(Error::Io);
        return break_with(Error::Unverified);
      case Error::Unsafe:  // a foreign entry holds the staging name; nothing was changed
        TRY(prove());
        return refuse(Error::Unsafe);
      default:
        return break_with(removed.error());
    }
  }
  opened->handle.reset();
  auto finish = [&]() -> corvane_base::Result<void, Error> {
    const auto again = posix::open_no_follow(handle_.get(), name.c_str(), O_RDONLY | O_NONBLOCK);
    if (again || again.error() != ENOENT) return refuse(Error::Unverified);
    TRY(verify_boundary_unlocked());
    return {};
  };
  if (!finish()) return break_with(Error::Unverified);
  return true;
}

corvane_base::Result<bool, PrivateFsError> PrivateDirectory::remove_directory(
    const PrivateComponent& name) const {
  auto lease = TRY(NamespaceLease::begin(*state_));
  TRY(check_no_path_users());
  TRY(reject_reserved_name(name));
  TRY(prove());

  bool read_only = false;
  auto child = open_child_handle(name, DirectoryMode::Private);
  if (!child) {
    switch (child.error()) {
      case Error::NotFound:
        TRY(prove());
        return false;
      case Error::BoundaryChanged:
        return break_with(Error::BoundaryChanged);
      case Error::Unsafe:
        child = open_child_handle(name, DirectoryMode::ReadOnly);
        if (!child) {
          if (child.error() == Error::BoundaryChanged) return break_with(Error::BoundaryChanged);
          return std::unexpected(child.error());
        }
        read_only = true;
        break;
      default:
        return std::unexpected(child.error());
    }
  }
  if (!NamespaceLease::verify_authority(*state_) || !verify_core_boundary(*child, read_only))
    return break_with(Error::BoundaryChanged);

  // A removal inside the child that died halfway left its entry under the staging name there. Cleared, it
  // does not keep the child from being removed; one that cannot be cleared counts as an entry.
  if (auto cleared = removal::clear_leftover(child->handle_.get());
      !cleared && cleared.error() == Error::Unverified)
    return break_with(Error::Unverified);

  auto reprove = [&]() { return verify_core_boundary(*child, read_only) && verify_boundary_unlocked(); };
  const auto occupied = has_any_entry(child->handle_.get());
  if (!occupied) {
    if (!reprove()) return break_with(Error::Unverified);
    return refuse(Error::Io);
  }
  if (*occupied) {
    if (!reprove()) return break_with(Error::BoundaryChanged);
    return refuse(Error::NotEmpty);
  }
  if (!reprove()) return break_with(Error::BoundaryChanged);

  // The child's handle stays open through the removal: it is how the removal proves what it removed.
  const removal::CheckedNode checked{removal::Kind::Directory, child->handle_.get(), child->identity_,
                                     read_only ? DirectoryMode::ReadOnly : DirectoryMode::Private};
  if (auto removed = removal::remove_checked(handle_.get(), name, checked); !removed) {
    switch (removed.error()) {
      case Error::Io:
      case Error::NotEmpty:  // nothing was removed; the directory is under its name again
        if (verify_boundary_unlocked()) return refuse(removed.error());
        return break_with(Error::Unverified);
      case Error::Unsafe:  // a foreign entry holds the staging name; nothing was changed
        TRY(prove());
        return refuse(Error::Unsafe);
      default:
        return break_with(removed.error());
    }
  }
  child = std::unexpected(Error::NotFound);  // closes the child's handles
  auto finish = [&]() -> corvane_base::Result<void, Error> {
    const auto there = TRY(posix::inspect_child(handle_.get(), name));
    if (there.kind != posix::ChildKind::Absent) return refuse(Error::Unverified);
    const auto held = posix::fstat_handle(handle_.get());
    if (!held || posix::identity_of(*held) != identity_) return refuse(Error::Unverified);
    const auto reopened = TRY(posix::open_directory_path(path_, false));
    if (reopened.identity != identity_) return refuse(Error::Unverified);
    TRY(NamespaceLease::verify_authority(*state_));
    return {};
  };
  if (!finish()) return break_with(Error::Unverified);
  return true;
}

// ---- Verified-path callbacks --------------------------------------------------------------------------

namespace detail {

corvane_base::Result<void, PrivateFsError> enter_verified_path(const PrivateDirectory& directory,
                                                               bool read_only) {
  NamespaceState& state = *directory.state_;
  auto lease = TRY(NamespaceLease::begin(state));
  if (!NamespaceLease::verify_authority(state) || !verify_core_boundary(directory, read_only))
    return directory.break_with(Error::BoundaryChanged);
  std::uint64_t users = state.path_users.load(std::memory_order_acquire);
  do {
    if (users == std::numeric_limits<std::uint64_t>::max()) return refuse(Error::InUse);
  } while (!state.path_users.compare_exchange_weak(users, users + 1));
  return {};  // the lease ends here; the callback runs without it
}

corvane_base::Result<void, PrivateFsError> leave_verified_path(const PrivateDirectory& directory,
                                                               bool read_only) {
  NamespaceState& state = *directory.state_;
  auto lower_users = [&state] {
    std::uint64_t users = state.path_users.load(std::memory_order_acquire);
    for (;;) {
      if (users == 0) {
        state.path_users.store(0);
        state.mark_broken();
        return;
      }
      if (state.path_users.compare_exchange_weak(users, users - 1)) return;
    }
  };
  auto lease = NamespaceLease::begin(state);
  if (!lease) {
    lower_users();
    return std::unexpected(lease.error());
  }
  const bool held = NamespaceLease::verify_authority(state) && verify_core_boundary(directory, read_only);
  if (!held) state.mark_broken();
  lower_users();
  if (!held) return refuse(Error::BoundaryChanged);
  return {};
}

}  // namespace detail

}  // namespace corvane_private_fs::private_namespace
