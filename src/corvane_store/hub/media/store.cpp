#include "corvane_store/hub/media/store.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/unique_fd.hpp"
#include "corvane_core/resources/media.hpp"
#include "corvane_store/hub/files.hpp"

namespace corvane_store::hub::media {

namespace {

bool media_is_regular(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

corvane_base::Result<void, StoreError> media_write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_failure("cannot write media blob", errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> MediaStore::blob_path(const corvane_core::ids::ProfileId& profile,
                                                           std::string_view digest) const {
  auto name = corvane_core::resources::media_blob_name(digest);
  if (!name) return std::nullopt;
  return root_ / profile.to_string() / *name;
}

corvane_base::Result<std::filesystem::path, StoreError> MediaStore::put(
    const corvane_core::ids::ProfileId& profile, std::string_view digest,
    std::span<const std::uint8_t> bytes) const {
  auto path = blob_path(profile, digest);
  if (!path) return std::unexpected(StoreError::message("invalid digest"));
  if (media_is_regular(*path)) return *path;
  if (!path->has_parent_path()) return std::unexpected(StoreError::message("no parent"));
  const std::filesystem::path folder = path->parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(StoreError::message("cannot create media folder: " + error.message()));
  for (const auto& owned : {root_, folder}) {
    if (::chmod(owned.c_str(), 0700) != 0) {
      return std::unexpected(io_failure("cannot protect media folder", errno));
    }
  }
  const std::filesystem::path temporary =
      folder / ("." + path->filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  {
    corvane_base::UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return std::unexpected(io_failure("cannot create media blob", errno));
    auto written = media_write_all(fd.get(), bytes);
    if (written && ::fsync(fd.get()) != 0)
      written = std::unexpected(io_failure("cannot sync media blob", errno));
    if (!written) {
      ::unlink(temporary.c_str());
      return std::unexpected(written.error());
    }
  }
  if (::rename(temporary.c_str(), path->c_str()) != 0) {
    const int rename_error = errno;
    ::unlink(temporary.c_str());
    // Another writer of the same bytes may have put the blob in place meanwhile.
    if (media_is_regular(*path)) return *path;
    return std::unexpected(io_failure("cannot place media blob", rename_error));
  }
  return *path;
}

std::optional<std::vector<std::uint8_t>> MediaStore::read(const corvane_core::ids::ProfileId& profile,
                                                          std::string_view digest,
                                                          std::uint64_t max_bytes) const {
  auto path = blob_path(profile, digest);
  if (!path) return std::nullopt;
  corvane_base::UniqueFd fd(::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > max_bytes) return std::nullopt;
  bytes.resize(filled);
  return bytes;
}

}  // namespace corvane_store::hub::media
