#include "corvane_base/fingerprint.hpp"

#include <new>
#include <utility>

#include <openssl/evp.h>

namespace corvane_base::fingerprint {

namespace detail {
void fingerprint_label_must_be_printable_ascii_ending_in_a_version_digit() {}
}  // namespace detail

namespace {

// With the SHA-256 method fetched and a context initialised, OpenSSL's digest calls can only fail for lack
// of memory, which throws like any allocation.
[[noreturn]] void throw_digest_failure() {
  throw std::bad_alloc();
}

// Fetched once: fetching looks the algorithm up in the provider tables on every call.
const EVP_MD* sha256_method() {
  static const EVP_MD* const method = [] {
    EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) throw_digest_failure();
    return fetched;
  }();
  return method;
}

// One digest context per thread is kept for the next fingerprint: creating a context with its provider
// state adds about a quarter to the cost of hashing a short record.
struct SpareDigestContext {
  EVP_MD_CTX* context = nullptr;
  SpareDigestContext() = default;
  SpareDigestContext(const SpareDigestContext&) = delete;
  SpareDigestContext& operator=(const SpareDigestContext&) = delete;
  ~SpareDigestContext() { EVP_MD_CTX_free(context); }
};
thread_local SpareDigestContext spare_digest_context;

EVP_MD_CTX* acquire_context() {
  EVP_MD_CTX* context = std::exchange(spare_digest_context.context, nullptr);
  if (context == nullptr) {
    context = EVP_MD_CTX_new();
    if (context == nullptr) throw_digest_failure();
  }
  if (EVP_DigestInit_ex2(context, sha256_method(), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    throw_digest_failure();
  }
  return context;
}

void release_context(EVP_MD_CTX* context) {
  if (context == nullptr) return;
  if (spare_digest_context.context == nullptr) {
    spare_digest_context.context = context;
  } else {
    EVP_MD_CTX_free(context);
  }
}

}  // namespace

std::string to_hex(const Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(digest.size() * 2, '\0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return hex;
}

Digest sha256(std::string_view bytes) {
  EVP_MD_CTX* context = acquire_context();
  Digest digest;
  const bool done = EVP_DigestUpdate(context, bytes.data(), bytes.size()) == 1 &&
                    EVP_DigestFinal_ex(context, digest.data(), nullptr) == 1;
  release_context(context);
  if (!done) throw_digest_failure();
  return digest;
}

Fingerprint::Fingerprint(Label label) : Fingerprint(label, NoTerminator{}) {
  u8(0);
}

Fingerprint::Fingerprint(Label label, NoTerminator) : context_(acquire_context()) {
  bytes(label.text());
}

Fingerprint Fingerprint::without_label_terminator(Label label) {
  return Fingerprint(label, NoTerminator{});
}

Fingerprint::Fingerprint(Fingerprint&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}

Fingerprint& Fingerprint::operator=(Fingerprint&& other) noexcept {
  if (this != &other) {
    release_context(context_);
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

// An unfinished context is fine as a spare: taking it re-initialises it.
Fingerprint::~Fingerprint() {
  release_context(context_);
}

void Fingerprint::update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(context_, data, size) != 1) throw_digest_failure();
}

Fingerprint& Fingerprint::bytes(std::span<const std::uint8_t> data) & {
  update(data.data(), data.size());
  return *this;
}

Fingerprint& Fingerprint::bytes(std::string_view data) & {
  update(data.data(), data.size());
  return *this;
}

Fingerprint& Fingerprint::u8(std::uint8_t value) & {
  update(&value, 1);
  return *this;
}

namespace {

template <std::size_t N, class T>
std::array<std::uint8_t, N> big_endian(T value) {
  std::array<std::uint8_t, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * (N - 1 - i)));
  return out;
}

template <std::size_t N, class T>
std::array<std::uint8_t, N> little_endian(T value) {
  std::array<std::uint8_t, N> out;
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return out;
}

}  // namespace

Fingerprint& Fingerprint::u16_be(std::uint16_t value) & {
  return bytes(big_endian<2>(value));
}
Fingerprint& Fingerprint::u16_le(std::uint16_t value) & {
  return bytes(little_endian<2>(value));
}
Fingerprint& Fingerprint::u32_be(std::uint32_t value) & {
  return bytes(big_endian<4>(value));
}
Fingerprint& Fingerprint::u32_le(std::uint32_t value) & {
  return bytes(little_endian<4>(value));
}
Fingerprint& Fingerprint::u64_be(std::uint64_t value) & {
  return bytes(big_endian<8>(value));
}
Fingerprint& Fingerprint::u64_le(std::uint64_t value) & {
  return bytes(little_endian<8>(value));
}
Fingerprint& Fingerprint::u128_be(unsigned __int128 value) & {
  return bytes(big_endian<16>(value));
}

Fingerprint& Fingerprint::optional_u128_be(const std::optional<unsigned __int128>& value) & {
  if (!value) return u8(0);
  return u8(1).u128_be(*value);
}

Fingerprint& Fingerprint::text_be(std::string_view text) & {
  return u64_be(text.size()).bytes(text);
}
Fingerprint& Fingerprint::text_le(std::string_view text) & {
  return u64_le(text.size()).bytes(text);
}

Fingerprint& Fingerprint::digest(const Digest& value) & {
  return bytes(value);
}

Digest Fingerprint::finish() && {
  Digest digest;
  const bool done = EVP_DigestFinal_ex(context_, digest.data(), nullptr) == 1;
  release_context(std::exchange(context_, nullptr));
  if (!done) throw_digest_failure();
  return digest;
}

}  // namespace corvane_base::fingerprint
