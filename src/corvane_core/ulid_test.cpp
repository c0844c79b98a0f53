#include "corvane_core/ulid.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane_core {
namespace {

using u128 = unsigned __int128;
using std::chrono::milliseconds;
using std::chrono::system_clock;

constexpr std::string_view kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// The plain textbook encoder: 26 digits, lowest 5 bits last. The production writer takes a faster path.
std::string reference_text(u128 value) {
  std::string out(26, '?');
  for (int i = 25; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kCrockford[static_cast<std::size_t>(value & 31)];
    value >>= 5;
  }
  return out;
}

u128 random_u128(std::mt19937_64& rng) {
  return (static_cast<u128>(rng()) << 64) | rng();
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Reads base-32 digits (upper case) as a number, for checking the time prefix independently.
std::uint64_t base32_prefix_value(std::string_view digits) {
  std::uint64_t value = 0;
  for (const char c : digits) value = value * 32 + kCrockford.find(c);
  return value;
}

TEST(Ulid, KnownValuesAndTexts) {
  struct Case {
    u128 value;
    std::string_view text;
  };
  const std::array<Case, 11> cases = {{
      {0, "00000000000000000000000000"},
      {1, "00000000000000000000000001"},
      {31, "0000000000000000000000000Z"},
      {32, "00000000000000000000000010"},
      {u128{1} << 59, "00000000000000G00000000000"},
      {u128{1} << 60, "00000000000001000000000000"},
      {u128{1} << 64, "0000000000000G000000000000"},
      {u128{1} << 120, "01000000000000000000000000"},
      {u128{1} << 127, "40000000000000000000000000"},
      {~u128{0}, "7ZZZZZZZZZZZZZZZZZZZZZZZZZ"},
      {(u128{0x0123456789ABCDEFULL} << 64) | 0xFEDCBA9876543210ULL, "014D2PF2DBSQQZXQ5TK1V58CGG"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Ulid id(c.value);
    EXPECT_EQ(id.text().view(), c.text);
    EXPECT_EQ(id.to_string(), c.text);
    EXPECT_EQ(fmt::format("{}", id), c.text);
    EXPECT_EQ(Ulid::parse_canonical(c.text), id);
    EXPECT_EQ(Ulid::parse_lenient(lower(c.text)), id);
  }
}

TEST(Ulid, RandomValuesRoundTripAndSortLikeTheirTexts) {
  std::mt19937_64 rng(20240611);
  std::vector<Ulid> ids;
  for (int i = 0; i < 2000; ++i) ids.emplace_back(random_u128(rng));
  for (const Ulid& id : ids) {
    const std::string text = id.to_string();
    ASSERT_EQ(text, reference_text(id.value()));
    ASSERT_EQ(Ulid::parse_canonical(text), id) << text;
    ASSERT_EQ(Ulid::parse_lenient(text), id) << text;
    ASSERT_EQ(Ulid::parse_lenient(lower(text)), id) << text;
    ASSERT_EQ(Ulid::parse_lenient(lower(text))->to_string(), text);
  }
  auto by_text = ids;
  std::sort(ids.begin(), ids.end());
  std::sort(by_text.begin(), by_text.end(),
            [](const Ulid& a, const Ulid& b) { return a.text().view() < b.text().view(); });
  EXPECT_EQ(ids, by_text);
}

// The canonical reading is implemented with its own table; it must accept exactly the texts that the lenient
// reading accepts and that write back to themselves.
TEST(Ulid, CanonicalReadingIsLenientReadingThenWriteBack) {
  constexpr std::string_view kBytes =
      "0123456789ABCDEFGHJKMNPQRSTVWXYZabcdefghjkmnpqrstvwxyzILOUilou-_ \xC3\xA9";
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, kBytes.size() - 1);
  std::uniform_int_distribution<int> mutations(0, 2);
  int accepted_canonical = 0;
  for (int i = 0; i < 20000; ++i) {
    // Mostly canonical texts with a few bytes changed, so every branch of both readings is exercised.
    std::string text = Ulid(random_u128(rng)).to_string();
    for (int m = mutations(rng); m > 0; --m) text[pick(rng) % text.size()] = kBytes[pick(rng)];
    const auto lenient = Ulid::parse_lenient(text);
    const bool writes_back = lenient && lenient->text().view() == text;
    ASSERT_EQ(Ulid::parse_canonical(text).has_value(), writes_back) << text;
    if (writes_back) ++accepted_canonical;
  }
  EXPECT_GT(accepted_canonical, 1000);
}

TEST(Ulid, GenerationPutsWallClockMillisecondsOnTop) {
  struct Case {
    system_clock::time_point now;
    std::uint64_t time_ms;
  };
  const system_clock::time_point epoch{};
  const std::array<Case, 5> cases = {{
      {epoch + milliseconds(1469918176385), 1469918176385},
      {epoch + std::chrono::microseconds(1999), 1},  // whole milliseconds, cut down
      {epoch, 0},
      {epoch - milliseconds(1), 0},  // before the epoch
      {epoch - std::chrono::hours(24), 0},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time_ms);
    const Ulid id = Ulid::generate_at(c.now);
    EXPECT_EQ(id.time_ms(), c.time_ms);
    EXPECT_EQ(static_cast<std::uint64_t>(id.value() >> 80), c.time_ms);
    // 10 characters hold 3 + 9 * 5 = 48 bits: exactly the time part.
    EXPECT_EQ(base32_prefix_value(id.text().view().substr(0, 10)), c.time_ms);
  }
  EXPECT_EQ(Ulid::generate_at(epoch + milliseconds(1469918176385)).text().view().substr(0, 10), "01ARYZ6S41");
  // Only the low 48 bits of the time are kept (system_clock cannot reach 2^48 ms, so this goes by parts).
  EXPECT_EQ(Ulid::from_parts((std::uint64_t{1} << 48) + 5, 0xFFFF, ~0ULL).time_ms(), 5U);
}

TEST(Ulid, GenerateReadsTheWallClock) {
  const std::uint64_t before = Ulid::millis_since_epoch(system_clock::now());
  const Ulid id = Ulid::generate();
  const std::uint64_t after = Ulid::millis_since_epoch(system_clock::now());
  EXPECT_GE(id.time_ms(), before);
  EXPECT_LE(id.time_ms(), after);
}

TEST(Ulid, GeneratedIdsAreDistinctAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<Ulid>> made(kThreads);
  {
    std::vector<std::jthread> threads;
    for (auto& out : made) {
      threads.emplace_back([&out] {
        const auto now = system_clock::now();  // one millisecond for all: only the random bits differ
        for (int i = 0; i < kPerThread; ++i) out.push_back(Ulid::generate_at(now));
      });
    }
  }
  std::set<Ulid> all;
  for (const auto& out : made) all.insert(out.begin(), out.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

// A forked child must not hand out the identifiers its parent is about to hand out.
TEST(Ulid, ForkedChildDoesNotRepeatParentIds) {
  constexpr int kCount = 8;
  const auto now = system_clock::now();
  static_cast<void>(Ulid::generate_at(now));  // the parent's pool is now filled
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::array<Ulid, kCount> ids;
    for (auto& id : ids) id = Ulid::generate_at(now);
    const ssize_t written = write(fds[1], ids.data(), sizeof ids);
    _exit(written == static_cast<ssize_t>(sizeof ids) ? 0 : 1);
  }
  close(fds[1]);
  std::array<Ulid, kCount> parent_ids;
  for (auto& id : parent_ids) id = Ulid::generate_at(now);
  std::array<Ulid, kCount> child_ids;
  std::size_t got = 0;
  while (got < sizeof child_ids) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(child_ids.data()) + got, sizeof child_ids - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(got, sizeof child_ids);
  std::set<Ulid> all(parent_ids.begin(), parent_ids.end());
  all.insert(child_ids.begin(), child_ids.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * kCount));
}

}  // namespace
}  // namespace corvane_core
