#include "corvane_core/blocker/failure.hpp"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::blocker {
namespace {

using Kind = ContentBlockerFailureKind;

ContentBlockerFailure plain(Kind kind) {
  return *ContentBlockerFailure::of(kind);
}

TEST(ContentBlockerFailure, EveryFailureItsFlatNameAndRetryRule) {
  const struct {
    ContentBlockerFailure failure;
    const char* flat;
    bool retryable;
  } rows[] = {
      {plain(Kind::SitePreferencesUnavailable), "site_preferences_unavailable", true},
      {plain(Kind::GenerationExhausted), "generation_exhausted", false},
      {plain(Kind::CompilerDispatchRejected), "compiler_dispatch_rejected", true},
      {plain(Kind::CompilerUnavailable), "compiler_unavailable", false},
      {ContentBlockerFailure::compile(CompileCause::SourceUnavailable), "compile_source_unavailable", true},
      {ContentBlockerFailure::compile(CompileCause::InvalidSource), "compile_invalid_source", false},
      {ContentBlockerFailure::compile(CompileCause::ResourceLimit), "compile_resource_limit", false},
      {ContentBlockerFailure::compile(CompileCause::Internal), "compile_internal", true},
      {plain(Kind::CompiledArtifactMismatch), "compiled_artifact_mismatch", false},
      {plain(Kind::NativeDispatchRejected), "native_dispatch_rejected", true},
      {plain(Kind::NativeUnsupported), "native_unsupported", false},
      {ContentBlockerFailure::native(NativeCause::UnsupportedArtifact), "native_unsupported_artifact", false},
      {ContentBlockerFailure::native(NativeCause::InvalidArtifact), "native_invalid_artifact", false},
      {ContentBlockerFailure::native(NativeCause::Compilation), "native_compilation", true},
      {ContentBlockerFailure::native(NativeCause::Installation), "native_installation", true},
      {ContentBlockerFailure::native(NativeCause::Cleanup), "native_cleanup", false},
      {ContentBlockerFailure::native(NativeCause::Superseded), "native_superseded", true},
      {plain(Kind::ContradictoryNativeSettlement), "contradictory_native_settlement", false},
  };
  ASSERT_EQ(std::size(rows), kBlockerFailureSpellings.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(retryable(row.failure), row.retryable) << row.flat;
    const BlockerFailure flat = flat_form(row.failure);
    EXPECT_EQ(static_cast<std::size_t>(flat), i) << row.flat;
    EXPECT_EQ(to_string(flat), row.flat);
    EXPECT_EQ(corvane_json::to_json(flat), "\"" + std::string(row.flat) + "\"");
    EXPECT_EQ(from_flat_form(flat), row.failure) << row.flat;
    auto read = corvane_json::from_text<BlockerFailure>("\"" + std::string(row.flat) + "\"");
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_EQ(*read, flat);
  }
}

TEST(ContentBlockerFailure, CauseBytesCountOnlyForCompileAndNative) {
  const struct {
    std::uint8_t kind;
    std::uint8_t cause;
    bool retryable;
  } cases[] = {
      // The cause byte of a kind without causes changes nothing.
      {0, 200, true},
      {1, 3, false},
      {2, 255, true},
      {6, 9, true},
      {9, 2, false},
      // Causes outside a kind's range are not retryable.
      {4, 3, true},
      {4, 4, false},
      {4, 255, false},
      {8, 5, true},
      {8, 6, false},
      {8, 200, false},
      // Kind bytes above 9 name no failure.
      {10, 0, false},
      {255, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(retryable(c.kind, c.cause), c.retryable) << int{c.kind} << "/" << int{c.cause};
  }
}

TEST(ContentBlockerFailure, KindsWithCausesAreMadeOnlyWithOne) {
  EXPECT_FALSE(ContentBlockerFailure::of(Kind::Compile));
  EXPECT_FALSE(ContentBlockerFailure::of(Kind::Native));
  const auto failure = ContentBlockerFailure::native(NativeCause::Cleanup);
  EXPECT_EQ(failure.kind_byte(), 8);
  EXPECT_EQ(failure.cause_byte(), 4);
  EXPECT_EQ(failure.native_cause(), NativeCause::Cleanup);
  EXPECT_FALSE(failure.compile_cause());
  EXPECT_EQ(plain(Kind::GenerationExhausted).cause_byte(), 0);
  auto read = corvane_json::from_text<BlockerFailure>("\"native\"");
  ASSERT_FALSE(read);
  EXPECT_TRUE(read.error().display().starts_with("unknown variant `native`, expected one of "));
}

}  // namespace
}  // namespace corvane_core::blocker
