#include "corvane_core/blocker/failure.hpp"

namespace corvane_core::blocker {

namespace {

constexpr auto kCompile = static_cast<std::uint8_t>(ContentBlockerFailureKind::Compile);
constexpr auto kNative = static_cast<std::uint8_t>(ContentBlockerFailureKind::Native);
constexpr std::uint8_t kCompileCauses = 4;
constexpr std::uint8_t kNativeCauses = 6;

}  // namespace

std::optional<ContentBlockerFailure> ContentBlockerFailure::of(ContentBlockerFailureKind kind) {
  if (kind == ContentBlockerFailureKind::Compile || kind == ContentBlockerFailureKind::Native)
    return std::nullopt;
  return ContentBlockerFailure(kind, 0);
}

ContentBlockerFailure ContentBlockerFailure::compile(CompileCause cause) {
  return ContentBlockerFailure(ContentBlockerFailureKind::Compile, static_cast<std::uint8_t>(cause));
}

ContentBlockerFailure ContentBlockerFailure::native(NativeCause cause) {
  return ContentBlockerFailure(ContentBlockerFailureKind::Native, static_cast<std::uint8_t>(cause));
}

std::optional<CompileCause> ContentBlockerFailure::compile_cause() const {
  if (kind_ != ContentBlockerFailureKind::Compile) return std::nullopt;
  return static_cast<CompileCause>(cause_);
}

std::optional<NativeCause> ContentBlockerFailure::native_cause() const {
  if (kind_ != ContentBlockerFailureKind::Native) return std::nullopt;
  return static_cast<NativeCause>(cause_);
}

bool retryable(std::uint8_t kind, std::uint8_t cause) {
  switch (kind) {
    case static_cast<std::uint8_t>(ContentBlockerFailureKind::SitePreferencesUnavailable):
    case static_cast<std::uint8_t>(ContentBlockerFailureKind::CompilerDispatchRejected):
    case static_cast<std::uint8_t>(ContentBlockerFailureKind::NativeDispatchRejected):
      return true;
    case kCompile:
      return cause == static_cast<std::uint8_t>(CompileCause::SourceUnavailable) ||
             cause == static_cast<std::uint8_t>(CompileCause::Internal);
    case kNative:
      return cause == static_cast<std::uint8_t>(NativeCause::Compilation) ||
             cause == static_cast<std::uint8_t>(NativeCause::Installation) ||
             cause == static_cast<std::uint8_t>(NativeCause::Superseded);
    default:
      return false;
  }
}

bool retryable(const ContentBlockerFailure& failure) {
  return retryable(failure.kind_byte(), failure.cause_byte());
}

// The flat names run through the kinds in order, a kind with causes taking one name per cause: the names
// before Compile are the kinds 0 to 3, Compile's four causes follow, then kinds 5 to 7, Native's six causes
// and the last kind.
BlockerFailure flat_form(const ContentBlockerFailure& failure) {
  const std::uint8_t kind = failure.kind_byte();
  std::uint8_t index = kind;
  if (kind == kCompile) {
    index = static_cast<std::uint8_t>(kCompile + failure.cause_byte());
  } else if (kind > kCompile && kind < kNative) {
    index = static_cast<std::uint8_t>(kind + kCompileCauses - 1);
  } else if (kind == kNative) {
    index = static_cast<std::uint8_t>(kNative + kCompileCauses - 1 + failure.cause_byte());
  } else if (kind > kNative) {
    index = static_cast<std::uint8_t>(kind + kCompileCauses - 1 + kNativeCauses - 1);
  }
  return static_cast<BlockerFailure>(index);
}

ContentBlockerFailure from_flat_form(BlockerFailure flat) {
  const auto index = static_cast<std::uint8_t>(flat);
  constexpr std::uint8_t kFirstAfterCompile = kCompile + kCompileCauses;
  constexpr std::uint8_t kFirstNative = kNative + kCompileCauses - 1;
  if (index < kCompile) return *ContentBlockerFailure::of(static_cast<ContentBlockerFailureKind>(index));
  if (index < kFirstAfterCompile)
    return ContentBlockerFailure::compile(static_cast<CompileCause>(index - kCompile));
  if (index < kFirstNative) {
    return *ContentBlockerFailure::of(static_cast<ContentBlockerFailureKind>(index - kCompileCauses + 1));
  }
  if (index < kFirstNative + kNativeCauses) {
    return ContentBlockerFailure::native(static_cast<NativeCause>(index - kFirstNative));
  }
  return *ContentBlockerFailure::of(ContentBlockerFailureKind::ContradictoryNativeSettlement);
}

}  // namespace corvane_core::blocker
