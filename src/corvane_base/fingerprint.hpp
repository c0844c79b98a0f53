#pragma once
// Domain-separated SHA-256 fingerprints. Every fingerprint starts with a label naming the record and the
// version of its encoding, so digests of different records never collide by construction. The encodings
// differ between records, so the builder has no implicit framing: each field writer names exactly the
// bytes it adds, and a record's fingerprint function states its framing field by field:
//
//   Digest d = Fingerprint("corvane.example-record.v1").u128_be(id).text_be(title).u64_be(when).finish();

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX, kept out of this header

namespace corvane_base::fingerprint {

using Digest = std::array<std::uint8_t, 32>;

// 64 lower-case hexadecimal digits.
std::string to_hex(const Digest& digest);

// The plain SHA-256 digest of bytes, without any label.
Digest sha256(std::string_view bytes);

namespace detail {
// Not constexpr: a Label that breaks its rule calls it during constant evaluation, which stops the
// compilation at this name.
void fingerprint_label_must_be_printable_ascii_ending_in_a_version_digit();
}  // namespace detail

// The name and version of an encoding, checked at compile time: printable ASCII (0x20 to 0x7E), not empty,
// and ending in a digit, its version number ("CORVANE-AGENT-AUDIT-EVENT-1", "corvane.example.v1").
class Label {
 public:
  template <std::size_t N>
  consteval Label(const char (&text)[N]) : text_(text, N - 1) {  // NOLINT(google-explicit-constructor)
    bool valid = N >= 2 && text[N - 1] == '\0' && text[N - 2] >= '0' && text[N - 2] <= '9';
    for (std::size_t i = 0; i + 1 < N; ++i) valid = valid && text[i] >= 0x20 && text[i] <= 0x7E;
    if (!valid) detail::fingerprint_label_must_be_printable_ascii_ending_in_a_version_digit();
  }

  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// A SHA-256 digest built field by field. The field writers never allocate; the builder holds one OpenSSL
// digest context (reused from a per-thread spare when one is free). Move-only.
class Fingerprint {
 public:
  // Starts with the label followed by one zero byte, the usual framing.
  explicit Fingerprint(Label label);
  // Starts with the bare label and no terminator, for the records whose encoding hashes it that way.
  static Fingerprint without_label_terminator(Label label);

  Fingerprint(Fingerprint&& other) noexcept;
  Fingerprint& operator=(Fingerprint&& other) noexcept;
  Fingerprint(const Fingerprint&) = delete;
  Fingerprint& operator=(const Fingerprint&) = delete;
  ~Fingerprint();

  // Each writer has an overload for a temporary builder, so that a fingerprint can be one expression ending
  // in finish(); a named builder is finished with std::move(builder).finish().

  // Raw bytes, with no length.
  Fingerprint& bytes(std::span<const std::uint8_t> data) &;
  Fingerprint& bytes(std::string_view data) &;
  // One byte.
  Fingerprint& u8(std::uint8_t value) &;
  Fingerprint& u16_be(std::uint16_t value) &;
  Fingerprint& u16_le(std::uint16_t value) &;
  Fingerprint& u32_be(std::uint32_t value) &;
  Fingerprint& u32_le(std::uint32_t value) &;
  Fingerprint& u64_be(std::uint64_t value) &;
  Fingerprint& u64_le(std::uint64_t value) &;
  // A 128-bit identifier as 16 bytes, most significant first.
  Fingerprint& u128_be(unsigned __int128 value) &;
  // Absent: one 0 byte. Present: one 1 byte, then the 16 bytes of u128_be.
  Fingerprint& optional_u128_be(const std::optional<unsigned __int128>& value) &;
  // The byte length as u64_be, then the bytes.
  Fingerprint& text_be(std::string_view text) &;
  // The byte length as u64_le, then the bytes.
  Fingerprint& text_le(std::string_view text) &;
  // Another digest's 32 bytes.
  Fingerprint& digest(const Digest& value) &;

  Fingerprint&& bytes(std::span<const std::uint8_t> data) && { return std::move(bytes(data)); }
  Fingerprint&& bytes(std::string_view data) && { return std::move(bytes(data)); }
  Fingerprint&& u8(std::uint8_t value) && { return std::move(u8(value)); }
  Fingerprint&& u16_be(std::uint16_t value) && { return std::move(u16_be(value)); }
  Fingerprint&& u16_le(std::uint16_t value) && { return std::move(u16_le(value)); }
  Fingerprint&& u32_be(std::uint32_t value) && { return std::move(u32_be(value)); }
  Fingerprint&& u32_le(std::uint32_t value) && { return std::move(u32_le(value)); }
  Fingerprint&& u64_be(std::uint64_t value) && { return std::move(u64_be(value)); }
  Fingerprint&& u64_le(std::uint64_t value) && { return std::move(u64_le(value)); }
  Fingerprint&& u128_be(unsigned __int128 value) && { return std::move(u128_be(value)); }
  Fingerprint&& optional_u128_be(const std::optional<unsigned __int128>& value) && {
    return std::move(optional_u128_be(value));
  }
  Fingerprint&& text_be(std::string_view text) && { return std::move(text_be(text)); }
  Fingerprint&& text_le(std::string_view text) && { return std::move(text_le(text)); }
  Fingerprint&& digest(const Digest& value) && { return std::move(digest(value)); }

  Digest finish() &&;

 private:
  struct NoTerminator {};
  Fingerprint(Label label, NoTerminator);
  void update(const void* data, std::size_t size);

  evp_md_ctx_st* context_;
};

}  // namespace corvane_base::fingerprint
