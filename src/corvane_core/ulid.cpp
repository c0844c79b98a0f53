#include "corvane_core/ulid.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <openssl/rand.h>
#include <pthread.h>
#include <sys/random.h>

namespace corvane_core {
namespace {

// Each identifier takes 10 random bytes: 2 for bits 79..64, 8 for bits 63..0. A thread refills its pool from
// getrandom(2) (the kernel's CSPRNG) once every kIdsPerFill identifiers, so generation costs a system call
// only now and then and no lock is ever shared between threads.
constexpr std::size_t kRandomBytesPerId = 10;
constexpr std::size_t kIdsPerFill = 48;

struct RandomPool {
  std::array<unsigned char, kRandomBytesPerId * kIdsPerFill> bytes{};
  std::size_t next = kRandomBytesPerId * kIdsPerFill;  // empty until the first fill
};

constinit thread_local RandomPool t_random_pool{};

// A forked child starts with a copy of the forking thread's pool; using it would hand out the parent's next
// identifiers a second time. The child handler runs on that (only surviving) thread and throws the copy away.
void discard_pool_after_fork() noexcept {
  RandomPool& pool = t_random_pool;
  std::memset(pool.bytes.data(), 0, pool.bytes.size());
  pool.next = pool.bytes.size();
}

void register_fork_handler_once() noexcept {
  static const bool registered = [] {
    if (pthread_atfork(nullptr, nullptr, &discard_pool_after_fork) != 0) {
      std::fputs("corvane: cannot register the identifier generator's fork handler\n", stderr);
      std::abort();
    }
    return true;
  }();
  static_cast<void>(registered);
}

void fill_from_os(unsigned char* out, std::size_t size) noexcept {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(out + done, size - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if (done == size) return;
  // getrandom is missing or broken: OpenSSL's DRBG, itself seeded from the operating system, is the fallback.
  // An identifier without secure randomness is never made.
  if (RAND_bytes(out, static_cast<int>(size)) != 1) {
    std::fputs("corvane: no secure random source for identifiers\n", stderr);
    std::abort();
  }
}

}  // namespace

Ulid Ulid::generate() noexcept {
  return generate_at(std::chrono::system_clock::now());
}

Ulid Ulid::generate_at(std::chrono::system_clock::time_point now) noexcept {
  RandomPool& pool = t_random_pool;
  if (pool.next == pool.bytes.size()) [[unlikely]] {
    register_fork_handler_once();
    fill_from_os(pool.bytes.data(), pool.bytes.size());
    pool.next = 0;
  }
  const unsigned char* random = pool.bytes.data() + pool.next;
  std::uint16_t high = 0;
  std::uint64_t low = 0;
  std::memcpy(&high, random, sizeof high);
  std::memcpy(&low, random + sizeof high, sizeof low);
  // Used bytes are cleared so the pool never holds an identifier's randomness after it was handed out.
  std::memset(pool.bytes.data() + pool.next, 0, kRandomBytesPerId);
  pool.next += kRandomBytesPerId;
  return from_parts(millis_since_epoch(now), high, low);
}

}  // namespace corvane_core
