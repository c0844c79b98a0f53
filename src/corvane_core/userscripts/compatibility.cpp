#include "corvane_core/userscripts/compatibility.hpp"

#include <algorithm>

namespace corvane_core::userscripts {

namespace {

bool is_all_urls_or(const injection::MatchPattern& pattern, bool file_scheme) {
  if (pattern.is_all_urls()) return true;
  return (pattern.scheme() == injection::PatternScheme::File) == file_scheme;
}

}  // namespace

std::string_view to_string(UserscriptIssueKind kind) {
  switch (kind) {
    case UserscriptIssueKind::RuntimeNote:
      return "runtime note";
    case UserscriptIssueKind::UnsupportedKey:
      return "unsupported key";
    case UserscriptIssueKind::UnsupportedRunAt:
      return "unsupported run-at";
    case UserscriptIssueKind::DocumentIdle:
      return "document idle";
    case UserscriptIssueKind::GrantNone:
      return "grant none";
    case UserscriptIssueKind::UnsupportedGrant:
      return "unsupported grant";
    case UserscriptIssueKind::FileAccess:
      return "file access";
    case UserscriptIssueKind::FileOnly:
      return "file only";
    case UserscriptIssueKind::UnsupportedMatchOptions:
      return "unsupported match options";
  }
  return "unknown";
}

UserscriptEligibility assess_userscript_runtime_eligibility(const UserscriptMetadata& metadata) {
  using Kind = UserscriptIssueKind;
  UserscriptEligibility result;
  auto& issues = result.issues;
  for (const auto& other : metadata.other_keys) issues.push_back({Kind::UnsupportedKey, other.key});
  if (metadata.run_at && metadata.run_at->kind == RunAtKind::Other) {
    issues.push_back({Kind::UnsupportedRunAt, metadata.run_at->other});
  } else if (metadata.run_at && metadata.run_at->kind == RunAtKind::DocumentIdle) {
    issues.push_back({Kind::DocumentIdle, {}});
  }
  for (const auto& grant : metadata.grants) {
    issues.push_back(grant.is_none() ? UserscriptIssue{Kind::GrantNone, {}}
                                     : UserscriptIssue{Kind::UnsupportedGrant, grant.api});
  }
  const auto& matches = metadata.matches;
  if (matches.match_about_blank() || matches.match_origin_as_fallback()) {
    issues.push_back({Kind::UnsupportedMatchOptions, {}});
  }
  const auto includes = matches.includes();
  if (std::any_of(includes.begin(), includes.end(), [](const auto& p) { return is_all_urls_or(p, true); })) {
    issues.push_back({Kind::FileAccess, {}});
  }
  if (std::none_of(includes.begin(), includes.end(),
                   [](const auto& p) { return is_all_urls_or(p, false); })) {
    issues.push_back({Kind::FileOnly, {}});
  }
  result.eligible = std::all_of(issues.begin(), issues.end(),
                                [](const UserscriptIssue& issue) { return issue.allows_running(); });
  return result;
}

UserscriptCompatibility assess_userscript_compatibility(const UserscriptMetadata& metadata) {
  auto eligibility = assess_userscript_runtime_eligibility(metadata);
  UserscriptCompatibility report;
  report.notes.reserve(eligibility.issues.size() + 1);
  report.notes.push_back({UserscriptIssueKind::RuntimeNote, {}});
  for (auto& issue : eligibility.issues) report.notes.push_back(std::move(issue));
  report.eligible = eligibility.eligible;
  return report;
}

}  // namespace corvane_core::userscripts
