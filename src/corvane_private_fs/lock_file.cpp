#include "corvane_private_fs/lock_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/error.hpp"

namespace corvane_private_fs::lock_file {

namespace posix = platform::posix;
using lease::kLockContent;

namespace {

using Error = PrivateFsError;

std::unexpected<Error> refuse(Error error) {
  return std::unexpected(error);
}

// The content from offset 0, at most one byte more than the lock content, so a longer file compares unequal.
corvane_base::Result<std::string, Error> read_lock_content(int handle) {
  std::string content(kLockContent.size() + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t got =
        ::pread(handle, content.data() + filled, content.size() - filled, static_cast<off_t>(filled));
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse(Error::Io);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return content;
}

corvane_base::Result<void, Error> write_all_at_start(int handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote =
        ::pwrite(handle, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return refuse(Error::Io);
    }
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

corvane_base::Result<void, Error> revalidate(const RootScope& root, const PrivateComponent& name,
                                             const OpenNode& node) {
  return posix::revalidate_regular(root.handle, name, node.handle.get(), node.identity);
}

// A leftover staging file (a prefix of the lock content, or all of it) is removed once its flock is had.
corvane_base::Result<void, Error> clear_stale_staging(const RootScope& root, const OpenNode& lock) {
  auto staging = open_lock_file(root, root.staging_name);
  if (!staging) {
    if (staging.error() == Error::NotFound) return {};
    return std::unexpected(staging.error());
  }
  TRY(revalidate(root, root.staging_name, *staging));
  TRY(posix::lock_exclusive(staging->handle.get()));
  TRY(revalidate(root, root.staging_name, *staging));
  const std::string content = TRY(read_lock_content(staging->handle.get()));
  if (!kLockContent.starts_with(content)) return refuse(Error::Unsafe);

  if (::unlinkat(root.handle, root.staging_name.c_str(), 0) != 0) return refuse(Error::Unverified);
  if (!posix::sync_directory(root.handle)) return refuse(Error::Unverified);
  struct stat st {};
  if (::fstatat(root.handle, root.staging_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
    return refuse(Error::Unverified);
  if (!revalidate(root, root.lock_name, lock)) return refuse(Error::Unverified);
  const auto lock_content = read_lock_content(lock.handle.get());
  if (!lock_content || *lock_content != kLockContent) return refuse(Error::Unverified);
  if (!verify_root_core(root)) return refuse(Error::Unverified);
  return {};
}

corvane_base::Result<OpenNode, Error> adopt_if_present(const RootScope& root,
                                                       corvane_base::Result<OpenNode, Error> lock,
                                                       bool& absent) {
  absent = false;
  if (lock) return adopt_lock(root, std::move(*lock));
  absent = lock.error() == Error::NotFound;
  return std::unexpected(lock.error());
}

}  // namespace

corvane_base::Result<void, PrivateFsError> verify_root_core(const std::string& path, NodeIdentity identity,
                                                            int handle, bool read_only) {
  const auto held = posix::fstat_handle(handle);
  if (!held || posix::identity_of(*held) != identity) return refuse(Error::BoundaryChanged);
  const auto reopened = posix::open_directory_path(path, read_only);
  if (!reopened || reopened->identity != identity) return refuse(Error::BoundaryChanged);
  const auto reopened_stat = posix::fstat_handle(reopened->handle.get());
  if (!reopened_stat || posix::identity_of(*reopened_stat) != identity) return refuse(Error::BoundaryChanged);
  return {};
}

corvane_base::Result<void, PrivateFsError> verify_root_core(const RootScope& root) {
  return verify_root_core(root.path, root.identity, root.handle, false);
}

corvane_base::Result<OpenNode, PrivateFsError> open_lock_file(const RootScope& root,
                                                              const PrivateComponent& name) {
  auto opened = TRY(posix::open_child_regular(root.handle, name, true));
  TRY(posix::verify_exact_name(opened.handle.get(), name.as_str()));
  return opened;
}

corvane_base::Result<OpenNode, PrivateFsError> adopt_lock(const RootScope& root, OpenNode lock) {
  TRY(revalidate(root, root.lock_name, lock));
  TRY(posix::lock_exclusive(lock.handle.get()));
  TRY(revalidate(root, root.lock_name, lock));
  if (TRY(read_lock_content(lock.handle.get())) != kLockContent) return refuse(Error::Unsafe);
  TRY(revalidate(root, root.lock_name, lock));
  TRY(verify_root_core(root));
  TRY(clear_stale_staging(root, lock));
  if (TRY(read_lock_content(lock.handle.get())) != kLockContent) return refuse(Error::Unsafe);
  TRY(revalidate(root, root.lock_name, lock));
  return lock;
}

corvane_base::Result<OpenNode, PrivateFsError> acquire_lock(const RootScope& root) {
  bool absent = false;
  auto existing = adopt_if_present(root, open_lock_file(root, root.lock_name), absent);
  if (!absent) return existing;

  OpenNode staging;
  bool written_by_us = false;
  auto created = posix::create_new_regular(root.handle, root.staging_name);
  if (created) {
    if (!posix::verify_exact_name(created->handle.get(), root.staging_name.as_str()))
      return refuse(Error::Unverified);
    staging = std::move(*created);
    written_by_us = true;
  } else if (created.error() == Error::AlreadyExists) {
    // A staging file is left over, or another opener is midway.
    auto installed = adopt_if_present(root, open_lock_file(root, root.lock_name), absent);
    if (!absent) return installed;
    auto leftover = open_lock_file(root, root.staging_name);
    if (leftover) {
      staging = std::move(*leftover);
    } else if (leftover.error() != Error::NotFound) {
      return std::unexpected(leftover.error());
    } else {
      auto last = adopt_if_present(root, open_lock_file(root, root.lock_name), absent);
      if (!absent) return last;
      return refuse(Error::BoundaryChanged);
    }
  } else {
    return std::unexpected(created.error());
  }

  auto prepare = [&]() -> corvane_base::Result<void, PrivateFsError> {
    TRY(revalidate(root, root.staging_name, staging));
    TRY(posix::lock_exclusive(staging.handle.get()));
    TRY(revalidate(root, root.staging_name, staging));
    const std::string content = TRY(read_lock_content(staging.handle.get()));
    if (content != kLockContent) {
      if (!kLockContent.starts_with(content)) return refuse(Error::Unsafe);
      written_by_us = true;
      if (::ftruncate(staging.handle.get(), 0) != 0) return refuse(Error::Io);
      TRY(write_all_at_start(staging.handle.get(), kLockContent));
    }
    TRY(posix::sync_handle(staging.handle.get()));
    TRY(revalidate(root, root.staging_name, staging));
    if (TRY(read_lock_content(staging.handle.get())) != kLockContent) return refuse(Error::BoundaryChanged);
    TRY(verify_root_core(root));
    return {};
  };
  if (auto prepared = prepare(); !prepared) {
    return refuse(written_by_us ? Error::Unverified : prepared.error());
  }

  if (::renameat2(root.handle, root.staging_name.c_str(), root.handle, root.lock_name.c_str(),
                  RENAME_NOREPLACE) == 0) {
    auto prove_installed = [&]() -> corvane_base::Result<void, PrivateFsError> {
      TRY(revalidate(root, root.lock_name, staging));
      TRY(posix::sync_directory(root.handle));
      if (TRY(read_lock_content(staging.handle.get())) != kLockContent) return refuse(Error::Unverified);
      TRY(revalidate(root, root.lock_name, staging));
      TRY(verify_root_core(root));
      TRY(clear_stale_staging(root, staging));
      return {};
    };
    if (!prove_installed()) return refuse(Error::Unverified);
    return staging;  // it still holds the flock, now as the lock file's handle
  }
  if (errno == EEXIST && !written_by_us) {
    // Another opener installed the lock first.
    staging.handle.reset();
    auto winner = adopt_if_present(root, open_lock_file(root, root.lock_name), absent);
    if (absent) return refuse(Error::BoundaryChanged);
    return winner;
  }
  // The staging file stays in place; a later adopter clears it.
  return refuse(Error::Unverified);
}

}  // namespace corvane_private_fs::lock_file
