#include "corvane_core/ids.hpp"

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include <gtest/gtest.h>

#include "corvane_core/work/ids.hpp"

namespace corvane_core::ids {
namespace {

using work::ids::WorkId;
using work::ids::WorkStepId;

// Distinct kinds are distinct types: no conversion, construction or comparison between them.
static_assert(!std::is_convertible_v<ProfileId, SpaceId>);
static_assert(!std::is_constructible_v<SpaceId, ProfileId>);
static_assert(!std::is_convertible_v<ItemId, ResourceId>);
static_assert(!std::is_convertible_v<ProfileId, WorkId>);
static_assert(!std::is_convertible_v<WorkId, ProfileId>);
static_assert(!std::equality_comparable_with<ProfileId, SpaceId>);
static_assert(!std::is_convertible_v<unsigned __int128, ProfileId>);
static_assert(!std::is_convertible_v<Ulid, ProfileId>);
static_assert(std::is_trivially_copyable_v<ProfileId> && sizeof(ProfileId) == 16);

constexpr std::string_view kCanonical = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

std::string joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out.append(b);
  return out;
}

// Both readings over the edge cases, for a browser id (lenient `parse`, strict `parse_canonical`) and for a
// work id (whose `parse` is the strict rule). `reads_as` is the canonical text the lenient reading yields, or
// empty when it refuses; the canonical readings accept a text exactly when it equals `reads_as`.
TEST(IdentifierReadings, EdgeCases) {
  struct Case {
    std::string_view label;
    std::string text;
    std::string_view reads_as;
  };
  const std::array<Case, 27> cases = {{
      {"canonical", std::string(kCanonical), kCanonical},
      {"lower case", "01arz3ndektsv4rrffq69g5fav", kCanonical},
      {"mixed case", "01aRz3NdEkTsV4rRfFq69G5fAv", kCanonical},
      {"I", "01ARZ3NDEKTSV4RRFFQ69G5FAI", ""},
      {"i", "01ARZ3NDEKTSV4RRFFQ69G5FAi", ""},
      {"L", "01ARZ3NDEKTSV4RRFFQ69G5FAL", ""},
      {"l", "01ARZ3NDEKTSV4RRFFQ69G5FAl", ""},
      {"O", "O1ARZ3NDEKTSV4RRFFQ69G5FAV", ""},
      {"o", "o1ARZ3NDEKTSV4RRFFQ69G5FAV", ""},
      {"U", "01ARZ3NDEKUSV4RRFFQ69G5FAV", ""},
      {"u", "01ARZ3NDEKuSV4RRFFQ69G5FAV", ""},
      {"25 characters", std::string(kCanonical.substr(0, 25)), ""},
      {"27 characters", joined(kCanonical, "0"), ""},
      {"empty", "", ""},
      {"leading blank, 26 bytes", joined(" ", kCanonical.substr(1)), ""},
      {"trailing blank, 26 bytes", joined(kCanonical.substr(0, 25), " "), ""},
      {"leading blank, 27 bytes", joined(" ", kCanonical), ""},
      {"trailing line feed", joined(kCanonical, "\n"), ""},
      {"hyphen", "01ARZ3NDEK-SV4RRFFQ69G5FAV", ""},
      {"non-ASCII", "01ARZ3NDEKTSV4RRFFQ69G5F\xC3\x89", ""},
      {"NUL byte", std::string("01ARZ3NDEKTSV4RRFFQ69G5FA\0", 26), ""},
      {"first 8", "80000000000000000000000000", ""},
      {"first Z", "Z0000000000000000000000000", ""},
      {"first z", "z0000000000000000000000000", ""},
      {"8 then Z", "8ZZZZZZZZZZZZZZZZZZZZZZZZZ", ""},
      {"largest", "7ZZZZZZZZZZZZZZZZZZZZZZZZZ", "7ZZZZZZZZZZZZZZZZZZZZZZZZZ"},
      {"zero", "00000000000000000000000000", "00000000000000000000000000"},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool canonical = !c.reads_as.empty() && c.text == c.reads_as;

    const std::optional<ProfileId> lenient = ProfileId::parse(c.text);
    ASSERT_EQ(lenient.has_value(), !c.reads_as.empty());
    if (lenient) {
      EXPECT_EQ(lenient->to_string(), c.reads_as);
      EXPECT_EQ(lenient, ProfileId::parse(c.reads_as));
    }
    const std::optional<ProfileId> strict = ProfileId::parse_canonical(c.text);
    ASSERT_EQ(strict.has_value(), canonical);
    if (strict) {
      EXPECT_EQ(strict->to_string(), c.text);
    }

    const std::optional<WorkStepId> work = WorkStepId::parse(c.text);
    ASSERT_EQ(work.has_value(), canonical);
    if (work) {
      EXPECT_EQ(work->to_string(), c.text);
      EXPECT_EQ(work->value(), strict->value());
    }
  }
  EXPECT_EQ(ProfileId::parse("7ZZZZZZZZZZZZZZZZZZZZZZZZZ")->value(), ~static_cast<unsigned __int128>(0));
  EXPECT_EQ(WorkId::parse("00000000000000000000000000"), WorkId());
  EXPECT_EQ(ProfileId::invalid_message(), "invalid ProfileId");
  EXPECT_EQ(WorkStepId::invalid_message(), "invalid WorkStepId");
}

TEST(BrowserIds, KindsNamesAndJsonForms) {
  struct Expected {
    std::string_view name;
    bool json;
  };
  constexpr std::array<Expected, 10> expected = {{
      {"ProfileId", true},
      {"SpaceId", true},
      {"ItemId", true},
      {"ResourceId", true},
      {"DownloadId", true},
      {"ClosedSessionId", true},
      {"ExtensionInstallId", false},
      {"PagePermissionGrantId", false},
      {"UserscriptId", false},
      {"ScriptId", false},
  }};
  const auto kinds = all_kinds();
  ASSERT_EQ(kinds.size(), expected.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(kinds[i].name, expected[i].name);
    EXPECT_EQ(kinds[i].invalid_message, joined("invalid ", expected[i].name));
    EXPECT_EQ(kinds[i].json, expected[i].json ? IdJsonForm::ReadWrite : IdJsonForm::None);
    EXPECT_EQ(kinds[i].reading, IdReading::Lenient);
  }
  static_assert(DownloadId::has_reader() && DownloadId::has_writer());
  static_assert(!ScriptId::has_reader() && !ScriptId::has_writer());
}

TEST(BrowserIds, HashAndOrderFollowTheValue) {
  const auto early = SpaceId(Ulid::from_parts(1000, 0xFFFF, ~0ULL));
  const auto late = SpaceId(Ulid::from_parts(1001, 0, 0));
  EXPECT_LT(early, late);
  EXPECT_LT(early.to_string(), late.to_string());
  std::unordered_set<SpaceId> set = {early, late, SpaceId(late.value())};
  EXPECT_EQ(set.size(), 2U);
  EXPECT_EQ(fmt::format("{}", late), late.to_string());
}

}  // namespace
}  // namespace corvane_core::ids
