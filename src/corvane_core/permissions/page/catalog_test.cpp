#include "corvane_core/permissions/page/catalog.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace corvane_core::permissions::page {
namespace {

using Kind = PagePermissionKind;
using Decision = RememberedPagePermission;
using Change = PagePermissionChange;
using Failure = PagePermissionPatchFailure;
using PatchError = PagePermissionPatchError;
using CatalogError = PagePermissionCatalogError;

PagePermissionGrantId id(unsigned n) {
  return PagePermissionGrantId(static_cast<unsigned __int128>(n) << 64 | 0x1234);
}

PageOrigin origin(unsigned n) {
  auto parsed = PageOrigin::parse_exact("https://site" + std::to_string(n) + ".example");
  EXPECT_TRUE(parsed.has_value());
  return *parsed;
}

PagePermissionGrant grant(unsigned n, unsigned site, Kind kind, Decision decision,
                          std::uint64_t revision = 1) {
  return PagePermissionGrant{
      .id = id(n), .origin = origin(site), .revision = revision, .kind = kind, .decision = decision};
}

Change insert(unsigned n, unsigned site, Kind kind, Decision decision) {
  return Change{Change::Insert{.id = id(n), .origin = origin(site), .kind = kind, .decision = decision}};
}
Change update(unsigned n, std::uint64_t expected_revision, Decision decision) {
  return Change{Change::Update{.id = id(n), .expected_revision = expected_revision, .decision = decision}};
}
Change remove(unsigned n, std::uint64_t expected_revision) {
  return Change{Change::Remove{.id = id(n), .expected_revision = expected_revision}};
}

PagePermissionPatch patch(std::vector<Change> changes) {
  auto made = PagePermissionPatch::create(std::move(changes));
  EXPECT_TRUE(made.has_value()) << (made ? "" : to_string(made.error()));
  return *made;
}

PagePermissionCatalog catalog(std::uint64_t revision, std::vector<PagePermissionGrant> grants) {
  auto made = PagePermissionCatalog::create(revision, std::move(grants));
  EXPECT_TRUE(made.has_value()) << (made ? "" : to_string(made.error()));
  return *made;
}

// A catalog's invariants: at most kMaxGrants grants, strictly sorted by id, no (origin, kind) twice, every
// revision from 1 to kMaxRevision, and get finds each grant.
void expect_invariants(const PagePermissionCatalog& c) {
  EXPECT_GE(c.revision(), 1u);
  EXPECT_LE(c.revision(), kMaxRevision);
  const auto grants = c.grants();
  EXPECT_LE(grants.size(), kMaxGrants);
  std::set<std::pair<std::string, Kind>> pairs;
  for (std::size_t i = 0; i < grants.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(grants[i - 1].id, grants[i].id);
    }
    EXPECT_TRUE(pairs.emplace(std::string(grants[i].origin.as_str()), grants[i].kind).second);
    EXPECT_GE(grants[i].revision, 1u);
    EXPECT_LE(grants[i].revision, kMaxRevision);
    EXPECT_EQ(c.get(grants[i].id), &grants[i]);
  }
}

TEST(PagePermissionTexts, PersistedForms) {
  const std::pair<Kind, const char*> kinds[] = {{Kind::Geolocation, "geolocation"},
                                                {Kind::Camera, "camera"},
                                                {Kind::Microphone, "microphone"},
                                                {Kind::Notifications, "notifications"},
                                                {Kind::ClipboardRead, "clipboard_read"}};
  for (const auto& [kind, text] : kinds) {
    EXPECT_EQ(to_string(kind), text);
    EXPECT_EQ(from_persisted<Kind>(text), kind);
  }
  EXPECT_EQ(to_string(Decision::Allow), "allow");
  EXPECT_EQ(to_string(Decision::Deny), "deny");
  EXPECT_EQ(from_persisted<Decision>("allow"), Decision::Allow);
  EXPECT_EQ(from_persisted<Decision>("deny"), Decision::Deny);
  for (const char* text : {"", "Camera", "CAMERA", "clipboard-read", "clipboardRead", " camera", "allow"}) {
    EXPECT_EQ(from_persisted<Kind>(text), std::nullopt) << text;
  }
  for (const char* text : {"", "Allow", "block", "deny ", "camera"}) {
    EXPECT_EQ(from_persisted<Decision>(text), std::nullopt) << text;
  }
}

TEST(PagePermissionPatch, Create) {
  struct Case {
    const char* what;
    std::vector<Change> changes;
    std::optional<PatchError> error;
  };
  const Case cases[] = {
      {"empty", {}, PatchError{PatchError::Empty{}}},
      {"five changes",
       {insert(1, 1, Kind::Camera, Decision::Allow), insert(2, 2, Kind::Camera, Decision::Allow),
        insert(3, 3, Kind::Camera, Decision::Allow), insert(4, 4, Kind::Camera, Decision::Allow),
        insert(5, 5, Kind::Camera, Decision::Allow)},
       PatchError{PatchError::TooMany{5, 4}}},
      {"four changes",
       {insert(1, 1, Kind::Camera, Decision::Allow), update(2, 1, Decision::Deny), remove(3, 7),
        insert(4, 1, Kind::Microphone, Decision::Deny)},
       std::nullopt},
      {"an id twice",
       {update(2, 1, Decision::Deny), remove(2, 1)},
       PatchError{PatchError::DuplicateId{id(2)}}},
      {"two inserts of one origin and kind",
       {insert(1, 7, Kind::Notifications, Decision::Allow),
        insert(2, 7, Kind::Notifications, Decision::Deny)},
       PatchError{PatchError::DuplicateOrigin{Kind::Notifications, origin(7)}}},
      {"the id is checked first",
       {insert(1, 7, Kind::Camera, Decision::Allow), insert(1, 7, Kind::Camera, Decision::Allow)},
       PatchError{PatchError::DuplicateId{id(1)}}},
      {"one origin, two kinds",
       {insert(1, 7, Kind::Camera, Decision::Allow), insert(2, 7, Kind::Microphone, Decision::Allow)},
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto made = PagePermissionPatch::create(c.changes);
    if (c.error) {
      ASSERT_FALSE(made.has_value()) << c.what;
      EXPECT_EQ(made.error(), *c.error) << c.what;
    } else {
      ASSERT_TRUE(made.has_value()) << c.what;
      EXPECT_TRUE(std::ranges::equal(made->changes(), c.changes)) << c.what;
    }
  }
  EXPECT_EQ(to_string(PatchError{PatchError::TooMany{5, 4}}), "too many");
}

TEST(PagePermissionCatalog, CreateSortsAndRefuses) {
  const auto made =
      catalog(3, {grant(9, 1, Kind::Camera, Decision::Allow), grant(2, 1, Kind::Microphone, Decision::Deny),
                  grant(5, 2, Kind::Camera, Decision::Deny, 4)});
  expect_invariants(made);
  EXPECT_EQ(made.revision(), 3u);
  ASSERT_EQ(made.grants().size(), 3u);
  EXPECT_EQ(made.grants()[0].id, id(2));
  EXPECT_EQ(made.grants()[1].id, id(5));
  EXPECT_EQ(made.grants()[2].id, id(9));
  EXPECT_EQ(*made.get(id(5)), grant(5, 2, Kind::Camera, Decision::Deny, 4));
  EXPECT_EQ(made.get(id(6)), nullptr);
  EXPECT_EQ(made.get(id(1)), nullptr);
  EXPECT_EQ(made.get(id(10)), nullptr);

  const auto duplicate_id = PagePermissionCatalog::create(
      1, {grant(4, 1, Kind::Camera, Decision::Allow), grant(4, 2, Kind::Camera, Decision::Allow)});
  EXPECT_EQ(duplicate_id.error(), CatalogError{CatalogError::DuplicateId{id(4)}});
  const auto duplicate_origin = PagePermissionCatalog::create(
      1, {grant(8, 1, Kind::Camera, Decision::Allow), grant(3, 1, Kind::Camera, Decision::Deny)});
  EXPECT_EQ(duplicate_origin.error(), (CatalogError{CatalogError::DuplicateOrigin{Kind::Camera, origin(1)}}));
  EXPECT_EQ(to_string(duplicate_origin.error()), "duplicate origin");
}

// kMaxGrants grants on distinct origins, ids 1 and up.
std::vector<PagePermissionGrant> full_grants() {
  std::vector<PagePermissionGrant> grants;
  for (unsigned n = 1; n <= kMaxGrants; ++n)
    grants.push_back(grant(n, n, Kind::Notifications, Decision::Deny));
  return grants;
}

TEST(PagePermissionCatalog, GrantLimit) {
  const auto full = catalog(1, full_grants());
  expect_invariants(full);
  auto over = full_grants();
  over.push_back(grant(kMaxGrants + 1, 0, Kind::Notifications, Decision::Deny));
  EXPECT_EQ(PagePermissionCatalog::create(1, over).error(), (CatalogError{CatalogError::TooMany{513, 512}}));

  const auto one_more =
      PagePermissionCatalog(full).apply_patch(patch({insert(9999, 0, Kind::Camera, Decision::Allow)}));
  EXPECT_EQ(one_more.error(), Failure::Limit);
  // A removal in the same patch makes room.
  const auto swapped = PagePermissionCatalog(full).apply_patch(
      patch({remove(7, 1), insert(9999, 0, Kind::Camera, Decision::Allow)}));
  ASSERT_TRUE(swapped.has_value());
  expect_invariants(swapped->catalog);
  EXPECT_EQ(swapped->catalog.grants().size(), kMaxGrants);
}

// A run of patches on one catalog. After every step the invariants hold; a refused patch leaves the
// catalog as it was (the step applies a copy, as a caller that keeps its catalog does).
TEST(PagePermissionCatalog, ApplyPatchSequence) {
  struct Step {
    const char* what;
    std::vector<Change> changes;
    std::optional<Failure> failure;
    std::uint64_t revision;  // the catalog's revision after the step
    std::vector<std::optional<PagePermissionGrant>> results;
  };
  const Step steps[] = {
      {"insert",
       {insert(1, 1, Kind::Camera, Decision::Allow)},
       std::nullopt,
       2,
       {grant(1, 1, Kind::Camera, Decision::Allow, 1)}},
      {"insert of an existing id", {insert(1, 2, Kind::Camera, Decision::Allow)}, Failure::Conflict, 2, {}},
      {"insert of a held origin and kind",
       {insert(2, 1, Kind::Camera, Decision::Deny)},
       Failure::Conflict,
       2,
       {}},
      {"update to the same decision",
       {update(1, 1, Decision::Allow)},
       std::nullopt,
       2,
       {grant(1, 1, Kind::Camera, Decision::Allow, 1)}},
      {"update to another decision",
       {update(1, 1, Decision::Deny)},
       std::nullopt,
       3,
       {grant(1, 1, Kind::Camera, Decision::Deny, 2)}},
      {"stale update", {update(1, 1, Decision::Allow)}, Failure::Conflict, 3, {}},
      {"stale update among good changes",
       {insert(3, 3, Kind::Geolocation, Decision::Allow), update(1, 1, Decision::Allow)},
       Failure::Conflict,
       3,
       {}},
      {"update of a missing grant", {update(9, 1, Decision::Allow)}, Failure::Conflict, 3, {}},
      {"several changes",
       {insert(3, 3, Kind::Geolocation, Decision::Allow), update(1, 2, Decision::Deny),
        insert(4, 1, Kind::Microphone, Decision::Deny)},
       std::nullopt,
       4,
       {grant(3, 3, Kind::Geolocation, Decision::Allow, 1), grant(1, 1, Kind::Camera, Decision::Deny, 2),
        grant(4, 1, Kind::Microphone, Decision::Deny, 1)}},
      {"stale removal", {remove(1, 1)}, Failure::Conflict, 4, {}},
      {"removal of a missing grant", {remove(8, 1)}, Failure::Conflict, 4, {}},
      {"removal", {remove(1, 2)}, std::nullopt, 5, {std::nullopt}},
      {"the removed origin and kind taken again at once",
       {remove(4, 1), insert(5, 1, Kind::Microphone, Decision::Allow)},
       std::nullopt,
       6,
       {std::nullopt, grant(5, 1, Kind::Microphone, Decision::Allow, 1)}},
      {"a same-decision update beside a real change",
       {update(5, 1, Decision::Allow), update(3, 1, Decision::Deny)},
       std::nullopt,
       7,
       {grant(5, 1, Kind::Microphone, Decision::Allow, 1),
        grant(3, 3, Kind::Geolocation, Decision::Deny, 2)}},
  };

  auto current = catalog(1, {});
  expect_invariants(current);
  for (const auto& step : steps) {
    const auto before = current;
    auto outcome = PagePermissionCatalog(current).apply_patch(patch(step.changes));
    if (step.failure) {
      ASSERT_FALSE(outcome.has_value()) << step.what;
      EXPECT_EQ(outcome.error(), *step.failure) << step.what;
      EXPECT_EQ(current, before) << step.what;
    } else {
      ASSERT_TRUE(outcome.has_value()) << step.what << ": " << to_string(outcome.error());
      EXPECT_EQ(outcome->revision_raised, step.revision != before.revision()) << step.what;
      ASSERT_EQ(outcome->changes.size(), step.changes.size()) << step.what;
      for (std::size_t i = 0; i < step.changes.size(); ++i) {
        EXPECT_EQ(outcome->changes[i].id, step.changes[i].id()) << step.what << " " << i;
        EXPECT_EQ(outcome->changes[i].grant, step.results[i]) << step.what << " " << i;
      }
      current = std::move(outcome->catalog);
    }
    expect_invariants(current);
    EXPECT_EQ(current.revision(), step.revision) << step.what;
  }
  EXPECT_EQ(current.grants().size(), 2u);
}

TEST(PagePermissionCatalog, RevisionOverflow) {
  const auto at_max = catalog(kMaxRevision, {grant(1, 1, Kind::Camera, Decision::Allow)});
  EXPECT_EQ(PagePermissionCatalog(at_max).apply_patch(patch({update(1, 1, Decision::Deny)})).error(),
            Failure::Overflow);
  EXPECT_EQ(PagePermissionCatalog(at_max).apply_patch(patch({remove(1, 1)})).error(), Failure::Overflow);
  // Nothing changes, so nothing is raised.
  const auto same = PagePermissionCatalog(at_max).apply_patch(patch({update(1, 1, Decision::Allow)}));
  ASSERT_TRUE(same.has_value());
  EXPECT_FALSE(same->revision_raised);
  EXPECT_EQ(same->catalog, at_max);

  const auto grant_at_max = catalog(5, {grant(1, 1, Kind::Camera, Decision::Allow, kMaxRevision)});
  EXPECT_EQ(PagePermissionCatalog(grant_at_max)
                .apply_patch(patch({update(1, kMaxRevision, Decision::Deny)}))
                .error(),
            Failure::Overflow);
  const auto removed = PagePermissionCatalog(grant_at_max).apply_patch(patch({remove(1, kMaxRevision)}));
  ASSERT_TRUE(removed.has_value());
  EXPECT_TRUE(removed->catalog.grants().empty());
  EXPECT_EQ(to_string(Failure::Overflow), "overflow");
}

}  // namespace
}  // namespace corvane_core::permissions::page
