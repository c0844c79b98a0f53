#pragma once
// Which parts of a user script's metadata this browser does not support, and whether the script may run.
// Scripts run at document start or end in every frame of http, https and (with a note) file pages, without
// any privileged API, so every grant and every key we do not read makes a script ineligible.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_core/userscripts/metadata.hpp"

namespace corvane_core::userscripts {

enum class UserscriptIssueKind : std::uint8_t {
  // Every report begins with exactly one: scripts run in the browser's own user-script runtime.
  RuntimeNote,
  UnsupportedKey,
  UnsupportedRunAt,
  DocumentIdle,
  GrantNone,
  UnsupportedGrant,
  // The script may run on local files.
  FileAccess,
  // The script would run on local files only.
  FileOnly,
  UnsupportedMatchOptions,
};
std::string_view to_string(UserscriptIssueKind kind);

struct UserscriptIssue {
  UserscriptIssueKind kind = UserscriptIssueKind::RuntimeNote;
  // The key of UnsupportedKey, the value of UnsupportedRunAt, the API name of UnsupportedGrant; else empty.
  std::string detail;
  // Whether a script with this issue may still run.
  bool allows_running() const {
    return kind == UserscriptIssueKind::RuntimeNote || kind == UserscriptIssueKind::FileAccess;
  }
  friend bool operator==(const UserscriptIssue&, const UserscriptIssue&) = default;
};

struct UserscriptEligibility {
  std::vector<UserscriptIssue> issues;
  bool eligible = false;
  friend bool operator==(const UserscriptEligibility&, const UserscriptEligibility&) = default;
};

struct UserscriptCompatibility {
  // One RuntimeNote, then the issues of assess_userscript_runtime_eligibility.
  std::vector<UserscriptIssue> notes;
  bool eligible = false;
  friend bool operator==(const UserscriptCompatibility&, const UserscriptCompatibility&) = default;
};

UserscriptEligibility assess_userscript_runtime_eligibility(const UserscriptMetadata& metadata);
UserscriptCompatibility assess_userscript_compatibility(const UserscriptMetadata& metadata);

}  // namespace corvane_core::userscripts
