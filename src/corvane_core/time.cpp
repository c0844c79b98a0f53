#include "corvane_core/time.hpp"

#include <algorithm>
#include <limits>

#include "corvane_base/text.hpp"
#include "corvane_url/url.hpp"

namespace corvane_core::time {

namespace {

constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();

std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMaxMs : std::numeric_limits<std::int64_t>::min();
  return sum;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view without_trailing_dots(std::string_view host) {
  while (host.ends_with('.')) host.remove_suffix(1);
  return host;
}

void drop_expired(FocusSession& session, std::int64_t now_ms) {
  std::erase_if(session.allowances, [now_ms](const auto& a) { return std::get<1>(a) <= now_ms; });
}

std::int64_t phase_minutes(const FocusPlan& plan, FocusPhase phase) {
  switch (phase) {
    case FocusPhase::Focus:
      return plan.minutes;
    case FocusPhase::Break:
      return short_break_minutes(plan.minutes);
    case FocusPhase::LongBreak:
      return long_break_minutes(plan.minutes);
  }
  return plan.minutes;
}

}  // namespace

bool site_covers(std::string_view rule, std::string_view host) {
  if (host == rule) return true;
  return host.size() > rule.size() && host.ends_with(rule) && host[host.size() - rule.size() - 1] == '.';
}

std::optional<std::string> normalize_site(std::string_view text) {
  const std::string_view trimmed = corvane_base::text::trim_white_space(text);
  if (trimmed.empty() || trimmed.size() > 2048) return std::nullopt;
  std::string address;
  if (trimmed.find("://") == std::string_view::npos) address = "https://";
  address.append(trimmed);
  auto url = corvane_url::Url::parse(address);
  if (!url || (url->scheme() != "http" && url->scheme() != "https")) return std::nullopt;
  if (url->host_kind() != corvane_url::HostKind::Domain) return std::nullopt;
  std::string_view host = without_trailing_dots(url->hostname());
  if (host.starts_with("www.")) host.remove_prefix(4);
  if (host.empty() || host.size() > kMaxSiteBytes || host.find('.') == std::string_view::npos)
    return std::nullopt;
  return std::string(host);
}

bool FocusGate::blocks(std::string_view host, std::int64_t now_ms) const {
  const std::string name = ascii_lower(without_trailing_dots(host));
  const bool blocked_site = std::any_of(blocked.begin(), blocked.end(),
                                        [&](const std::string& rule) { return site_covers(rule, name); });
  if (!blocked_site) return false;
  return std::none_of(allowances.begin(), allowances.end(), [&](const FocusAllowance& allowance) {
    return site_covers(allowance.site, name) && allowance.until_ms > now_ms;
  });
}

std::int64_t short_break_minutes(std::uint16_t minutes) {
  return std::clamp<std::int64_t>(minutes / 5, 3, 20);
}

std::int64_t long_break_minutes(std::uint16_t minutes) {
  return std::min<std::int64_t>(3 * short_break_minutes(minutes), 30);
}

std::int64_t focused_ms(const FocusSession& session, std::int64_t now_ms) {
  if (session.phase != FocusPhase::Focus) return session.focused_ms;
  std::int64_t running = 0;
  if (__builtin_sub_overflow(std::min(session.phase_ends_ms, now_ms), session.phase_started_ms, &running)) {
    running = 0;
  }
  return add_saturating(session.focused_ms, std::max<std::int64_t>(0, running));
}

std::optional<FocusGate> gate(const FocusSession& session, const std::vector<std::string>& blocked,
                              std::int64_t now_ms) {
  if (session.phase != FocusPhase::Focus || now_ms >= session.phase_ends_ms || blocked.empty())
    return std::nullopt;
  FocusGate result;
  result.blocked = blocked;
  result.allowances.reserve(session.allowances.size());
  for (const auto& [site, until_ms] : session.allowances) result.allowances.push_back({site, until_ms});
  return result;
}

bool allow(FocusSession& session, std::string_view site, std::int64_t now_ms) {
  if (session.phase != FocusPhase::Focus) return false;
  drop_expired(session, now_ms);
  std::erase_if(session.allowances, [site](const auto& a) { return std::get<0>(a) == site; });
  if (session.allowances.size() >= kMaxAllowances) return false;
  session.allowances.emplace_back(std::string(site),
                                  std::min(session.phase_ends_ms, add_saturating(now_ms, kAllowanceMs)));
  return true;
}

FocusAdvance advance(FocusSession& session, std::int64_t now_ms) {
  FocusAdvance result;
  drop_expired(session, now_ms);
  while (now_ms >= session.phase_ends_ms) {
    FocusPhase next = FocusPhase::Focus;
    if (session.phase == FocusPhase::Focus) {
      if (session.rounds < std::numeric_limits<std::uint32_t>::max()) ++session.rounds;
      session.focused_ms =
          add_saturating(session.focused_ms, session.phase_ends_ms - session.phase_started_ms);
      if (!session.plan.breaks) {
        result.events.push_back({FocusEvent::Ended{}});
        result.summary =
            FocusSummary{session.started_ms, session.phase_ends_ms, session.focused_ms, session.rounds};
        return result;
      }
      next = session.rounds % 4 == 0 ? FocusPhase::LongBreak : FocusPhase::Break;
    }
    std::int64_t ends = 0;
    // A phase end past the end of time cannot come from a real clock; the session stays where it is.
    if (__builtin_add_overflow(session.phase_ends_ms, phase_minutes(session.plan, next) * kMsPerMinute,
                               &ends))
      break;
    const FocusPhase from = session.phase;
    session.phase_started_ms = session.phase_ends_ms;
    session.phase_ends_ms = ends;
    session.phase = next;
    result.events.push_back({FocusEvent::PhaseChange{from, next}});
    // A focus phase of zero minutes ends where it starts, so the walk goes on to the next break.
  }
  return result;
}

std::int64_t hour_of(std::int64_t time_ms) {
  std::int64_t hour = time_ms / kMsPerHour;
  if (time_ms % kMsPerHour < 0) --hour;
  return hour;
}

LedgerTotals* Ledger::slot(ProfileId profile, std::int64_t hour, const std::optional<std::string>& site) {
  Key key{profile, hour, !site.has_value(), site.value_or(std::string())};
  auto it = totals_.find(key);
  if (it != totals_.end()) return &it->second;
  if (totals_.size() >= kMaxLedgerKeys) return nullptr;
  return &totals_.emplace(std::move(key), LedgerTotals{}).first->second;
}

void Ledger::open(ProfileId profile, const std::optional<std::string>& site, std::int64_t at_ms) {
  if (LedgerTotals* totals = slot(profile, hour_of(at_ms), site)) {
    if (totals->visits < std::numeric_limits<std::uint32_t>::max()) ++totals->visits;
  }
}

void Ledger::spend(const TrackedInterval& interval) {
  std::int64_t remaining = interval.duration_ms;
  std::int64_t end = interval.end_ms;
  while (remaining > 0 && end > std::numeric_limits<std::int64_t>::min()) {
    const std::int64_t hour = hour_of(end - 1);
    const std::int64_t hour_start = hour * kMsPerHour;
    const std::int64_t part = std::min(end - hour_start, remaining);
    if (LedgerTotals* totals = slot(interval.profile, hour, interval.site)) {
      totals->spent_ms = add_saturating(totals->spent_ms, part);
    }
    remaining -= part;
    end = hour_start;
  }
}

void Ledger::restore(ProfileId profile, const std::vector<LedgerEntry>& entries) {
  for (const LedgerEntry& entry : entries) {
    if (LedgerTotals* totals = slot(profile, entry.hour, entry.site)) {
      totals->spent_ms = add_saturating(totals->spent_ms, entry.spent_ms);
      const std::uint64_t visits = std::uint64_t{totals->visits} + entry.visits;
      totals->visits = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(visits, std::numeric_limits<std::uint32_t>::max()));
    }
  }
}

std::vector<LedgerEntry> Ledger::take(ProfileId profile) {
  std::vector<LedgerEntry> entries;
  auto it = totals_.lower_bound(Key{profile, std::numeric_limits<std::int64_t>::min(), false, std::string()});
  while (it != totals_.end() && std::get<0>(it->first) == profile) {
    const auto& [key_profile, hour, no_site, site] = it->first;
    entries.push_back(LedgerEntry{no_site ? std::nullopt : std::optional<std::string>(site), hour,
                                  it->second.spent_ms, it->second.visits});
    it = totals_.erase(it);
  }
  return entries;
}

std::vector<ProfileId> Ledger::profiles() const {
  std::vector<ProfileId> out;
  for (const auto& [key, totals] : totals_) {
    if (out.empty() || out.back() != std::get<0>(key)) out.push_back(std::get<0>(key));
  }
  return out;
}

TrackerChange Tracker::set(const std::optional<TrackTarget>& target, Instant now, std::int64_t now_ms) {
  TrackerChange change;
  if (current_ == target) return change;
  if (current_) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - started_).count();
    if (elapsed > 0) change.closed = TrackedInterval{current_->profile, current_->site, now_ms, elapsed};
  }
  if (target && target->site) {
    auto [it, inserted] = last_site_.try_emplace(target->profile, *target->site);
    if (inserted || it->second != *target->site) {
      change.opened = std::make_pair(target->profile, *target->site);
      it->second = *target->site;
    }
  }
  current_ = target;
  started_ = now;
  return change;
}

void Tracker::forget(ProfileId profile) {
  last_site_.erase(profile);
  if (current_ && current_->profile == profile) current_.reset();
}

bool TimeQuery::valid() const {
  constexpr std::int64_t kMaxFromHour = (std::int64_t{1} << 40) - 1;
  if (bucket_hours != 1 && bucket_hours != 24) return false;
  if (buckets < 1 || buckets > 31) return false;
  if (from_hour < -kMaxFromHour || from_hour > kMaxFromHour) return false;
  return !site || (!site->empty() && site->size() <= kMaxSiteBytes);
}

}  // namespace corvane_core::time
