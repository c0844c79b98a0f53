#pragma once
// The media blobs of the profiles: each kept once, under the lower-case hexadecimal SHA-256 of its bytes, at
// <root>/<profile id>/<digest>. The path is the blob's identity, so writing the same bytes twice finds the
// file already there; a write goes to a temporary file renamed into place, so the final name only ever
// holds a complete blob. Blobs are never deleted here: they go with the profile's folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_store/error.hpp"

namespace corvane_store::hub::media {

class MediaStore {
 public:
  explicit MediaStore(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }

  // Nothing unless the digest is 64 hexadecimal digits (either case; the path uses lower case).
  std::optional<std::filesystem::path> blob_path(const corvane_core::ids::ProfileId& profile,
                                                 std::string_view digest) const;
  // The blob's path once it is in place: "invalid digest", or the file system's failure.
  corvane_base::Result<std::filesystem::path, StoreError> put(const corvane_core::ids::ProfileId& profile,
                                                              std::string_view digest,
                                                              std::span<const std::uint8_t> bytes) const;
  // The blob's bytes; nothing when it is missing, not a regular file, larger than `max_bytes` or unreadable.
  std::optional<std::vector<std::uint8_t>> read(const corvane_core::ids::ProfileId& profile,
                                                std::string_view digest, std::uint64_t max_bytes) const;

 private:
  std::filesystem::path root_;
};

}  // namespace corvane_store::hub::media
