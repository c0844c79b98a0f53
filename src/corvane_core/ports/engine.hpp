#pragma once
// The records that cross the engine port and the one-shot completions through which the engine answers.
//
// Completions are built on corvane_base::Completion: the owned ones are moved into the engine call and
// consumed by finish; NativeTabAdoption is shared, its clones race to finish one slot. Each kind fixes the
// outcome its callback receives when it is dropped unfinished, so a requester is answered exactly once even
// when the engine discards the request or shuts down.
//
// UserContent is the whole set of user scripts and styles of a profile, priced by its retained budget before
// the engine keeps it; HistoryEntries are the back and forward lists the engine reports for a tab.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "corvane_base/completion.hpp"
#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/injection.hpp"

namespace corvane_core::ports::engine {

// --- Completions -----------------------------------------------------------------------------------------

// The code a content-rule validation answers when its completion is dropped unfinished.
inline constexpr std::uint8_t kContentRuleValidationAbandoned = 7;

// Answers a content-rule validation with its one-byte result code.
class ContentRuleValidationCompletion {
 public:
  using Callback = std::move_only_function<void(std::uint8_t)>;
  explicit ContentRuleValidationCompletion(Callback callback)
      : completion_(std::move(callback), kContentRuleValidationAbandoned) {}
  void finish(std::uint8_t code) && { std::move(completion_).finish(code); }
  bool is_pending() const noexcept { return completion_.is_pending(); }

 private:
  corvane_base::Completion<std::uint8_t> completion_;
};

// Answers whether the engine applied the prepared per-site blocker preferences; false when dropped.
class BlockerSiteCompletion {
 public:
  using Callback = std::move_only_function<void(bool)>;
  explicit BlockerSiteCompletion(Callback callback) : completion_(std::move(callback), false) {}
  void finish(bool applied) && { std::move(completion_).finish(applied); }
  bool is_pending() const noexcept { return completion_.is_pending(); }

 private:
  corvane_base::Completion<bool> completion_;
};

// Answers whether a native tab was adopted into the item tree. Copies share one slot: the first finish
// answers, later ones do nothing, and the last copy dropped unfinished answers false.
class NativeTabAdoption {
 public:
  using Callback = std::move_only_function<void(bool)>;
  explicit NativeTabAdoption(Callback callback) : completion_(std::move(callback), false) {}
  // Returns whether this call answered. Const: finishing touches only the shared slot, under its lock.
  bool finish(bool adopted) const { return completion_.finish(adopted); }
  bool is_pending() const { return completion_.is_pending(); }

 private:
  mutable corvane_base::SharedCompletion<bool> completion_;
};

// --- User content ----------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxUserScripts = 256;
inline constexpr std::size_t kMaxUserStyles = 256;
inline constexpr std::uint64_t kMaxScriptSourceBytes = 2'097'152;
inline constexpr std::uint64_t kMaxStyleCssBytes = 262'144;
inline constexpr std::uint64_t kMaxTotalSourceBytes = 16'777'216;
inline constexpr std::uint64_t kMaxTotalRetainedBytes = 33'554'432;
inline constexpr std::uint64_t kMaxScriptsPerOwner = 64;
inline constexpr std::uint64_t kMaxStylesPerOwner = 64;
inline constexpr std::uint64_t kMaxOwnerSourceBytes = 4'194'304;
inline constexpr std::uint64_t kMaxOwnerRetainedBytes = 16'777'216;

// Immutable text shared between the app and the engine; a null pointer reads as empty.
using SharedText = std::shared_ptr<const std::string>;

SharedText make_shared_text(std::string text);

struct ScriptPrincipal {
  struct Userscript {
    ids::UserscriptId id;
    friend bool operator==(const Userscript&, const Userscript&) = default;
    friend auto operator<=>(const Userscript&, const Userscript&) = default;
  };
  struct Extension {
    ids::ExtensionInstallId id;
    friend bool operator==(const Extension&, const Extension&) = default;
    friend auto operator<=>(const Extension&, const Extension&) = default;
  };
  std::variant<Userscript, Extension> value;
  friend bool operator==(const ScriptPrincipal&, const ScriptPrincipal&) = default;
  friend auto operator<=>(const ScriptPrincipal&, const ScriptPrincipal&) = default;
};

struct UserScriptOwner {
  struct Principal {
    ScriptPrincipal principal;
    friend bool operator==(const Principal&, const Principal&) = default;
    friend auto operator<=>(const Principal&, const Principal&) = default;
  };
  // The browser's own scripts.
  struct Builtin {
    friend bool operator==(const Builtin&, const Builtin&) = default;
    friend auto operator<=>(const Builtin&, const Builtin&) = default;
  };
  std::variant<Principal, Builtin> value;

  static UserScriptOwner builtin() { return UserScriptOwner{Builtin{}}; }
  static UserScriptOwner userscript(ids::UserscriptId id) {
    return UserScriptOwner{Principal{ScriptPrincipal{ScriptPrincipal::Userscript{id}}}};
  }
  static UserScriptOwner extension(ids::ExtensionInstallId id) {
    return UserScriptOwner{Principal{ScriptPrincipal{ScriptPrincipal::Extension{id}}}};
  }

  friend bool operator==(const UserScriptOwner&, const UserScriptOwner&) = default;
  friend auto operator<=>(const UserScriptOwner&, const UserScriptOwner&) = default;
};

// Names one registration.
struct UserScriptKey {
  UserScriptOwner owner;
  ids::ScriptId id;
  friend bool operator==(const UserScriptKey&, const UserScriptKey&) = default;
  friend auto operator<=>(const UserScriptKey&, const UserScriptKey&) = default;
};

// When a script runs.
enum class RunAt : std::uint8_t { DocumentStart = 0, DocumentEnd = 1, DocumentIdle = 2 };

struct UserScriptRegistration {
  UserScriptOwner owner;
  // The principal of the content world the script runs in; must be the owner.
  UserScriptOwner world;
  SharedText source;
  ids::ScriptId id;
  injection::MatchSet matches;
  // False: the main frame only.
  bool all_frames = false;
  RunAt run_at = RunAt::DocumentStart;

  UserScriptKey key() const { return UserScriptKey{owner, id}; }
  // Source bytes + the match set's budget + 256; absent on overflow.
  std::optional<std::uint64_t> retained_budget_bytes() const;
};

struct UserStyleRegistration {
  UserScriptOwner owner;
  SharedText css;
  ids::ScriptId id;
  injection::MatchSet matches;

  UserScriptKey key() const { return UserScriptKey{owner, id}; }
  // 6 x css bytes + the match set's budget + 512 + 256; absent on overflow.
  std::optional<std::uint64_t> retained_budget_bytes() const;
};

// Validation gives the first five; the engine gives the others when it installs scripts.
enum class UserScriptRefusalReason : std::uint8_t {
  EmptySource,
  SourceTooLarge,
  EmbeddedNul,
  OwnerWorldMismatch,
  DuplicateId,
  UnsupportedFrameTarget,
  UnsupportedMatchSet,
  HostOnly,
  OwnerProtected,
  Registration,
};
std::string_view to_string(UserScriptRefusalReason reason);

struct UserScriptRefusal {
  UserScriptKey registration;
  UserScriptRefusalReason reason;
  friend bool operator==(const UserScriptRefusal&, const UserScriptRefusal&) = default;
};

enum class UserContentErrorKind : std::uint8_t {
  StaleGeneration,
  TooManyScripts,
  TooManyStyles,
  TooManyScopes,
  ReservedScope,
  TotalSourceTooLarge,
  TotalRetainedTooLarge,
  OwnerBudgetExceeded,
  ProcessBudgetExceeded,
  Scripts,
  NativeInstallation,
  NativeCleanup,
  UnsupportedPlatform,
};
std::string_view to_string(UserContentErrorKind kind);

struct UserContentError {
  UserContentErrorKind kind;
  // Scripts: every refusal, in the order found.
  std::vector<UserScriptRefusal> refusals = {};
  friend bool operator==(const UserContentError&, const UserContentError&) = default;
};

// The whole user content of a profile, replaced as a unit.
struct UserContent {
  std::vector<UserScriptRegistration> scripts;
  std::vector<UserStyleRegistration> styles;

  // Success, or the first limit broken; registrations' own faults are collected into one Scripts error.
  corvane_base::Result<void, UserContentError> validate() const;
};

// --- Session history -------------------------------------------------------------------------------------

inline constexpr std::size_t kMaxHistoryEntries = 50;
inline constexpr std::size_t kMaxHistoryTitleChars = 200;

// One entry of a tab's session history as the engine read it.
struct SessionEntry {
  std::string title;
  std::string url;
};

struct HistoryEntry {
  // Sanitized and cut to 200 characters.
  std::string title;
  // The address as the engine reported it.
  std::string url;
  // Distance from the current entry: negative going back, positive going forward.
  std::int32_t offset = 0;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

struct HistoryEntries {
  // Nearest first.
  std::vector<HistoryEntry> back;
  std::vector<HistoryEntry> forward;

  // Keeps only http and https entries the navigation rules allow, at most 50 each way; both lists are
  // empty when `current` is not an index of `entries`.
  static HistoryEntries from_session(std::span<const SessionEntry> entries, std::size_t current);

  friend bool operator==(const HistoryEntries&, const HistoryEntries&) = default;
};

}  // namespace corvane_core::ports::engine
