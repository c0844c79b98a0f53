#pragma once
// UniqueFd: an owned file descriptor, closed when it goes. Move-only; -1 means none.

#include <utility>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "corvane_base/error.hpp"

namespace corvane_base {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  // Closes the descriptor held (a failed close is not reported: the descriptor is gone either way) and
  // takes `fd`.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives up ownership, e.g. to fdopendir, which closes it with closedir.
  int release() noexcept { return std::exchange(fd_, -1); }
  // A second descriptor of the same open file, close-on-exec; the errno on failure.
  Result<UniqueFd, int> duplicate() const {
    const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::unexpected(errno);
    return UniqueFd(copy);
  }

 private:
  int fd_ = -1;
};

}  // namespace corvane_base
