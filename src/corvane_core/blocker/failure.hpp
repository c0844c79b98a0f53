#pragma once
// Why the content blocker could not bring its rules into effect, and whether trying again can help. The shell
// keeps the failure, shows it in the blocker's status in its flat form (BlockerFailure) and retries only what
// retryable allows.

#include <cstdint>
#include <optional>

#include "corvane_core/blocker/failure.records.hpp"

namespace corvane_core::blocker {

// Why the compiler failed (the cause of ContentBlockerFailureKind::Compile).
enum class CompileCause : std::uint8_t { SourceUnavailable, InvalidSource, ResourceLimit, Internal };
// Why the engine's native rule store failed (the cause of ContentBlockerFailureKind::Native).
enum class NativeCause : std::uint8_t {
  UnsupportedArtifact,
  InvalidArtifact,
  Compilation,
  Installation,
  Cleanup,
  Superseded,
};

enum class ContentBlockerFailureKind : std::uint8_t {
  SitePreferencesUnavailable,
  GenerationExhausted,
  CompilerDispatchRejected,
  CompilerUnavailable,
  Compile,
  CompiledArtifactMismatch,
  NativeDispatchRejected,
  NativeUnsupported,
  Native,
  ContradictoryNativeSettlement,
};

// One failure: its kind and, for Compile and Native, the cause byte (a CompileCause or NativeCause). Other
// kinds carry cause 0. Made only through the factories, so the cause always names a cause of its kind.
class ContentBlockerFailure {
 public:
  // A kind without a cause; none for Compile and Native, which need one.
  static std::optional<ContentBlockerFailure> of(ContentBlockerFailureKind kind);
  static ContentBlockerFailure compile(CompileCause cause);
  static ContentBlockerFailure native(NativeCause cause);

  ContentBlockerFailureKind kind() const { return kind_; }
  std::uint8_t kind_byte() const { return static_cast<std::uint8_t>(kind_); }
  std::uint8_t cause_byte() const { return cause_; }
  std::optional<CompileCause> compile_cause() const;
  std::optional<NativeCause> native_cause() const;

  friend bool operator==(const ContentBlockerFailure&, const ContentBlockerFailure&) = default;

 private:
  ContentBlockerFailure(ContentBlockerFailureKind kind, std::uint8_t cause) : kind_(kind), cause_(cause) {}
  ContentBlockerFailureKind kind_;
  std::uint8_t cause_;
};

// Whether trying again can help, over the kind byte and the cause byte (which counts only for Compile and
// Native): true for SitePreferencesUnavailable, CompilerDispatchRejected and NativeDispatchRejected, for
// Compile with SourceUnavailable or Internal, and for Native with Compilation, Installation or Superseded;
// false for everything else, unknown kinds and causes included.
bool retryable(std::uint8_t kind, std::uint8_t cause);
bool retryable(const ContentBlockerFailure& failure);

// The flat name of a failure, numbered 0 to 17 in the order of the kinds and their causes.
BlockerFailure flat_form(const ContentBlockerFailure& failure);
// The failure a flat name stands for.
ContentBlockerFailure from_flat_form(BlockerFailure flat);

}  // namespace corvane_core::blocker
