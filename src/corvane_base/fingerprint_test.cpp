#include "corvane_base/fingerprint.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_base::fingerprint {
namespace {

// Labels are checked when the program is compiled: one that is empty, holds a byte outside printable ASCII
// or does not end in a digit does not compile.
static_assert(Label("CORVANE-AGENT-AUDIT-EVENT-1").text() == "CORVANE-AGENT-AUDIT-EVENT-1");
static_assert(Label("corvane.exact-navigation-target.v1").text().size() == 34);
static_assert(Label("corvane-element-selection-v1").text().back() == '1');

constexpr std::string_view kLabel = "corvane.test-record.v1";

std::string framed(std::string_view fields) {
  std::string bytes(kLabel);
  bytes += '\0';
  bytes += fields;
  return bytes;
}

TEST(Fingerprint, Sha256PublishedVectors) {
  EXPECT_EQ(to_hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(to_hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Fingerprint, ToHexIsLowerCaseTwoDigitsPerByte) {
  Digest digest{};
  digest[0] = 0x00;
  digest[1] = 0x0F;
  digest[2] = 0xA0;
  digest[31] = 0xFF;
  EXPECT_EQ(to_hex(digest), "000fa0" + std::string(56, '0') + "ff");
}

// Each writer adds exactly the bytes it names after the label and its zero byte.
TEST(Fingerprint, EachWriterAddsItsBytes) {
  const Digest abc = sha256("abc");
  const std::string abc_bytes(abc.begin(), abc.end());
  const unsigned __int128 id =
      (static_cast<unsigned __int128>(0x0102030405060708) << 64) | 0x090A0B0C0D0E0F10;
  const std::string id_bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10";
  const std::uint8_t raw[] = {0x00, 0xFF, 0x7F};
  struct Case {
    std::string_view name;
    std::function<void(Fingerprint&)> write;
    std::string bytes;
  };
  const Case cases[] = {
      {"bytes string_view", [](Fingerprint& f) { f.bytes("xyz"); }, "xyz"},
      {"bytes span", [&](Fingerprint& f) { f.bytes(raw); }, std::string("\x00\xFF\x7F", 3)},
      {"u8", [](Fingerprint& f) { f.u8(0xAB); }, "\xAB"},
      {"u16_be", [](Fingerprint& f) { f.u16_be(0x0102); }, "\x01\x02"},
      {"u16_le", [](Fingerprint& f) { f.u16_le(0x0102); }, "\x02\x01"},
      {"u32_be", [](Fingerprint& f) { f.u32_be(0x01020304); }, "\x01\x02\x03\x04"},
      {"u32_le", [](Fingerprint& f) { f.u32_le(0x01020304); }, "\x04\x03\x02\x01"},
      {"u64_be", [](Fingerprint& f) { f.u64_be(0x0102030405060708); }, "\x01\x02\x03\x04\x05\x06\x07\x08"},
      {"u64_le", [](Fingerprint& f) { f.u64_le(0x0102030405060708); }, "\x08\x07\x06\x05\x04\x03\x02\x01"},
      {"u128_be", [&](Fingerprint& f) { f.u128_be(id); }, id_bytes},
      {"optional_u128_be absent", [](Fingerprint& f) { f.optional_u128_be(std::nullopt); },
       std::string(1, '\0')},
      {"optional_u128_be present", [&](Fingerprint& f) { f.optional_u128_be(id); }, "\x01" + id_bytes},
      {"text_be", [](Fingerprint& f) { f.text_be("h\u00E9"); }, std::string(7, '\0') + "\x03h\u00E9"},
      {"text_le", [](Fingerprint& f) { f.text_le("h\u00E9"); }, "\x03" + std::string(7, '\0') + "h\u00E9"},
      {"text_be empty", [](Fingerprint& f) { f.text_be(""); }, std::string(8, '\0')},
      {"digest", [&](Fingerprint& f) { f.digest(abc); }, abc_bytes},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Fingerprint fingerprint("corvane.test-record.v1");
    test.write(fingerprint);
    EXPECT_EQ(to_hex(std::move(fingerprint).finish()), to_hex(sha256(framed(test.bytes))));
  }
}

TEST(Fingerprint, ChainedFieldsFollowOneAnother) {
  const Digest digest = Fingerprint("corvane.test-record.v1").u8(7).text_be("ab").u32_le(1).finish();
  EXPECT_EQ(digest, sha256(framed(std::string("\x07", 1) + std::string(7, '\0') +
                                  "\x02"
                                  "ab" +
                                  std::string("\x01\0\0\0", 4))));
}

TEST(Fingerprint, LabelTerminatorIsPartOfTheDigest) {
  const Digest terminated = Fingerprint("corvane.test-record.v1").finish();
  const Digest bare = Fingerprint::without_label_terminator("corvane.test-record.v1").finish();
  EXPECT_NE(terminated, bare);
  EXPECT_EQ(terminated, sha256(framed("")));
  EXPECT_EQ(bare, sha256(kLabel));
  // Different labels, same fields: different digests.
  EXPECT_NE(Fingerprint("corvane.test-record.v1").u8(1).finish(),
            Fingerprint("corvane.test-record.v2").u8(1).finish());
}

TEST(Fingerprint, LengthPrefixesSeparateTexts) {
  for (const bool big_endian : {true, false}) {
    const auto two_texts = [&](std::string_view a, std::string_view b) {
      Fingerprint fingerprint("corvane.test-record.v1");
      if (big_endian) {
        fingerprint.text_be(a).text_be(b);
      } else {
        fingerprint.text_le(a).text_le(b);
      }
      return std::move(fingerprint).finish();
    };
    EXPECT_NE(two_texts("ab", "c"), two_texts("a", "bc"));
    EXPECT_NE(two_texts("", "abc"), two_texts("abc", ""));
  }
  // Raw bytes carry no framing of their own.
  EXPECT_EQ(Fingerprint("corvane.test-record.v1").bytes("ab").bytes("c").finish(),
            Fingerprint("corvane.test-record.v1").bytes("a").bytes("bc").finish());
}

// Builders share per-thread contexts; nested, moved, abandoned and concurrent builders stay independent.
TEST(Fingerprint, BuildersAreIndependent) {
  const Digest expected = sha256(framed("payload"));
  {
    Fingerprint abandoned("corvane.test-record.v1");
    abandoned.bytes("half written");
  }
  Fingerprint outer("corvane.test-record.v1");
  outer.bytes("pay");
  const Digest inner = Fingerprint("corvane.test-record.v1").bytes("payload").finish();
  Fingerprint moved = std::move(outer);
  moved.bytes("load");
  EXPECT_EQ(std::move(moved).finish(), expected);
  EXPECT_EQ(inner, expected);

  std::vector<Digest> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&results, i] {
      for (int round = 0; round < 100; ++round) {
        results[i] = Fingerprint("corvane.test-record.v1").bytes("payload").finish();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const Digest& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace corvane_base::fingerprint
