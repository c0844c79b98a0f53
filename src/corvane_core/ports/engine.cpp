#include "corvane_core/ports/engine.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "corvane_base/text.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::ports::engine {
namespace {

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

std::string_view text_of(const SharedText& text) {
  return text ? std::string_view(*text) : std::string_view();
}

struct OwnerUsage {
  std::uint64_t scripts = 0;
  std::uint64_t styles = 0;
  std::uint64_t bytes = 0;
  std::uint64_t budget = 0;
};

// The running sums of one validation. A sum that overflows fails at once with its error.
struct Tally {
  std::uint64_t total_bytes = 0;
  std::uint64_t total_budget = 0;
  std::map<UserScriptOwner, OwnerUsage> owners;

  corvane_base::Result<void, UserContentErrorKind> add(const UserScriptOwner& owner, std::uint64_t bytes,
                                                       std::optional<std::uint64_t> budget, bool is_script) {
    const auto total = checked_add(total_bytes, bytes);
    if (!total) return std::unexpected(UserContentErrorKind::TotalSourceTooLarge);
    total_bytes = *total;
    if (!budget) return std::unexpected(UserContentErrorKind::TotalRetainedTooLarge);
    const auto total_retained = checked_add(total_budget, *budget);
    if (!total_retained) return std::unexpected(UserContentErrorKind::TotalRetainedTooLarge);
    total_budget = *total_retained;
    OwnerUsage& usage = owners[owner];
    std::uint64_t& count = is_script ? usage.scripts : usage.styles;
    if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
    const auto owner_bytes = checked_add(usage.bytes, bytes);
    const auto owner_budget = checked_add(usage.budget, *budget);
    if (!owner_bytes || !owner_budget) return std::unexpected(UserContentErrorKind::OwnerBudgetExceeded);
    usage.bytes = *owner_bytes;
    usage.budget = *owner_budget;
    return {};
  }
};

std::optional<UserScriptRefusalReason> source_refusal(std::string_view text, std::uint64_t max_bytes) {
  if (text.empty()) return UserScriptRefusalReason::EmptySource;
  if (text.size() > max_bytes) return UserScriptRefusalReason::SourceTooLarge;
  if (text.find('\0') != std::string_view::npos) return UserScriptRefusalReason::EmbeddedNul;
  return std::nullopt;
}

std::optional<HistoryEntry> map_entry(const SessionEntry& entry, std::int64_t offset) {
  auto url = corvane_url::Url::parse(entry.url);
  if (!url) return std::nullopt;
  if (url->scheme() != "http" && url->scheme() != "https") return std::nullopt;
  if (!navigation::is_allowed(*url)) return std::nullopt;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  return HistoryEntry{
      .title = std::string(
          corvane_base::text::cut_to_chars(item::sanitize_page_title(entry.title), kMaxHistoryTitleChars)),
      .url = entry.url,
      .offset = static_cast<std::int32_t>(std::clamp(offset, -kLimit, kLimit)),
  };
}

}  // namespace

SharedText make_shared_text(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

std::optional<std::uint64_t> UserScriptRegistration::retained_budget_bytes() const {
  const auto with_matches = checked_add(text_of(source).size(), matches.retained_budget_bytes());
  if (!with_matches) return std::nullopt;
  return checked_add(*with_matches, 256);
}

std::optional<std::uint64_t> UserStyleRegistration::retained_budget_bytes() const {
  std::uint64_t sixfold = 0;
  if (__builtin_mul_overflow(std::uint64_t{text_of(css).size()}, std::uint64_t{6}, &sixfold))
    return std::nullopt;
  const auto with_matches = checked_add(sixfold, matches.retained_budget_bytes());
  if (!with_matches) return std::nullopt;
  return checked_add(*with_matches, 512 + 256);
}

std::string_view to_string(UserScriptRefusalReason reason) {
  switch (reason) {
    case UserScriptRefusalReason::EmptySource:
      return "empty source";
    case UserScriptRefusalReason::SourceTooLarge:
      return "source too large";
    case UserScriptRefusalReason::EmbeddedNul:
      return "embedded nul";
    case UserScriptRefusalReason::OwnerWorldMismatch:
      return "owner world mismatch";
    case UserScriptRefusalReason::DuplicateId:
      return "duplicate id";
    case UserScriptRefusalReason::UnsupportedFrameTarget:
      return "unsupported frame target";
    case UserScriptRefusalReason::UnsupportedMatchSet:
      return "unsupported match set";
    case UserScriptRefusalReason::HostOnly:
      return "host only";
    case UserScriptRefusalReason::OwnerProtected:
      return "owner protected";
    case UserScriptRefusalReason::Registration:
      return "registration";
  }
  return "registration";
}

std::string_view to_string(UserContentErrorKind kind) {
  switch (kind) {
    case UserContentErrorKind::StaleGeneration:
      return "stale generation";
    case UserContentErrorKind::TooManyScripts:
      return "too many scripts";
    case UserContentErrorKind::TooManyStyles:
      return "too many styles";
    case UserContentErrorKind::TooManyScopes:
      return "too many scopes";
    case UserContentErrorKind::ReservedScope:
      return "reserved scope";
    case UserContentErrorKind::TotalSourceTooLarge:
      return "total source too large";
    case UserContentErrorKind::TotalRetainedTooLarge:
      return "total retained too large";
    case UserContentErrorKind::OwnerBudgetExceeded:
      return "owner budget exceeded";
    case UserContentErrorKind::ProcessBudgetExceeded:
      return "process budget exceeded";
    case UserContentErrorKind::Scripts:
      return "scripts";
    case UserContentErrorKind::NativeInstallation:
      return "native installation";
    case UserContentErrorKind::NativeCleanup:
      return "native cleanup";
    case UserContentErrorKind::UnsupportedPlatform:
      return "unsupported platform";
  }
  return "unsupported platform";
}

corvane_base::Result<void, UserContentError> UserContent::validate() const {
  const auto fail = [](UserContentErrorKind kind) { return std::unexpected(UserContentError{kind}); };
  if (scripts.size() > kMaxUserScripts) return fail(UserContentErrorKind::TooManyScripts);
  if (styles.size() > kMaxUserStyles) return fail(UserContentErrorKind::TooManyStyles);

  Tally tally;
  std::vector<UserScriptRefusal> refusals;
  std::set<UserScriptKey> seen;  // scripts and styles share one key space
  const auto refuse_duplicate = [&](const UserScriptKey& key) {
    if (!seen.insert(key).second) refusals.push_back({key, UserScriptRefusalReason::DuplicateId});
  };

  for (const UserScriptRegistration& script : scripts) {
    const std::string_view source = text_of(script.source);
    if (auto added = tally.add(script.owner, source.size(), script.retained_budget_bytes(), true); !added) {
      return fail(added.error());
    }
    const UserScriptKey key = script.key();
    if (auto reason = source_refusal(source, kMaxScriptSourceBytes)) refusals.push_back({key, *reason});
    if (script.owner != script.world) refusals.push_back({key, UserScriptRefusalReason::OwnerWorldMismatch});
    refuse_duplicate(key);
  }
  for (const UserStyleRegistration& style : styles) {
    const std::string_view css = text_of(style.css);
    if (auto added = tally.add(style.owner, css.size(), style.retained_budget_bytes(), false); !added) {
      return fail(added.error());
    }
    const UserScriptKey key = style.key();
    if (auto reason = source_refusal(css, kMaxStyleCssBytes)) refusals.push_back({key, *reason});
    refuse_duplicate(key);
  }

  if (tally.total_bytes > kMaxTotalSourceBytes) return fail(UserContentErrorKind::TotalSourceTooLarge);
  if (tally.total_budget > kMaxTotalRetainedBytes) return fail(UserContentErrorKind::TotalRetainedTooLarge);
  for (const auto& [owner, usage] : tally.owners) {
    if (usage.scripts > kMaxScriptsPerOwner || usage.styles > kMaxStylesPerOwner ||
        usage.bytes > kMaxOwnerSourceBytes || usage.budget > kMaxOwnerRetainedBytes) {
      return fail(UserContentErrorKind::OwnerBudgetExceeded);
    }
  }
  if (!refusals.empty())
    return std::unexpected(UserContentError{UserContentErrorKind::Scripts, std::move(refusals)});
  return {};
}

HistoryEntries HistoryEntries::from_session(std::span<const SessionEntry> entries, std::size_t current) {
  HistoryEntries result;
  if (current >= entries.size()) return result;
  // Offsets are computed in 64 bits before the clamp; a session longer than that is not a real one.
  const auto offset_of = [current](std::size_t index) {
    return static_cast<std::int64_t>(index) - static_cast<std::int64_t>(current);
  };
  for (std::size_t i = current; i-- > 0 && result.back.size() < kMaxHistoryEntries;) {
    if (auto entry = map_entry(entries[i], offset_of(i))) result.back.push_back(std::move(*entry));
  }
  for (std::size_t i = current + 1; i < entries.size() && result.forward.size() < kMaxHistoryEntries; ++i) {
    if (auto entry = map_entry(entries[i], offset_of(i))) result.forward.push_back(std::move(*entry));
  }
  return result;
}

}  // namespace corvane_core::ports::engine
