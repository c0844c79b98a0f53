#include "corvane_store/hub/page_permissions/catalog.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::page_permissions {
namespace {

namespace page = corvane_core::permissions::page;
using corvane_core::ids::PagePermissionGrantId;
using corvane_core::ids::ProfileId;
using page::PagePermissionChange;
using page::PagePermissionKind;
using page::PagePermissionMutationCode;
using page::RememberedPagePermission;
using schema_test_support::exec_text;
using schema_test_support::failure_text;
using schema_test_support::query_int;

page::PageOrigin origin(std::string_view text) {
  auto parsed = page::PageOrigin::parse_exact(text);
  if (!parsed) std::abort();
  return *parsed;
}

page::PagePermissionPatch patch(std::vector<PagePermissionChange> changes) {
  auto made = page::PagePermissionPatch::create(std::move(changes));
  if (!made) std::abort();
  return std::move(*made);
}

PagePermissionChange insert(PagePermissionGrantId id, std::string_view site, PagePermissionKind kind,
                            RememberedPagePermission decision = RememberedPagePermission::Allow) {
  return PagePermissionChange{PagePermissionChange::Insert{id, origin(site), kind, decision}};
}

PagePermissionChange update(PagePermissionGrantId id, std::uint64_t revision,
                            RememberedPagePermission decision) {
  return PagePermissionChange{PagePermissionChange::Update{id, revision, decision}};
}

PagePermissionChange remove(PagePermissionGrantId id, std::uint64_t revision) {
  return PagePermissionChange{PagePermissionChange::Remove{id, revision}};
}

class StoredPagePermissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(schema_test_support::open_profile_file(dir_ / "profile.sqlite"));
    schema_test_support::build_to(*db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  page::PagePermissionMutationOutcome mutate(std::uint64_t expected,
                                             std::vector<PagePermissionChange> changes) {
    return mutate_catalog(*db_, profile_, expected, patch(std::move(changes)));
  }

  // The stored catalog; every step of a test keeps it loadable.
  page::PagePermissionCatalog catalog() {
    auto loaded = read_catalog(*db_);
    EXPECT_TRUE(loaded.has_value()) << failure_text(loaded);
    if (!loaded) std::abort();
    return std::move(*loaded);
  }

  // Rows written past the table's own checks, as a damaged or foreign database could hold them.
  void raw(std::string_view sql) {
    ASSERT_EQ(exec_text(*db_, "PRAGMA ignore_check_constraints = ON"), "(success)");
    ASSERT_EQ(exec_text(*db_, sql), "(success)") << sql;
    ASSERT_EQ(exec_text(*db_, "PRAGMA ignore_check_constraints = OFF"), "(success)");
  }

  corvane_base::TempDir dir_{"stored-page-permissions"};
  std::optional<corvane_sqlite::Database> db_;
  ProfileId profile_ = ProfileId::generate();
};

TEST_F(StoredPagePermissionsTest, PatchesCreateChangeAndRemoveGrants) {
  EXPECT_EQ(catalog().revision(), 1U);
  EXPECT_TRUE(catalog().grants().empty());
  const auto camera = PagePermissionGrantId::generate();
  const auto location = PagePermissionGrantId::generate();

  auto created = mutate(1, {insert(camera, "https://meet.example", PagePermissionKind::Camera),
                            insert(location, "https://maps.example:8443", PagePermissionKind::Geolocation,
                                   RememberedPagePermission::Deny)});
  ASSERT_EQ(created.code, PagePermissionMutationCode::Applied);
  EXPECT_EQ(created.catalog_revision, 2U);
  ASSERT_EQ(created.grants.size(), 2U);
  EXPECT_EQ(created.grants[0].id, camera);
  ASSERT_TRUE(created.grants[0].grant.has_value());
  EXPECT_EQ(created.grants[0].grant->revision, 1U);
  EXPECT_EQ(query_int(*db_,
                      "SELECT count(*) FROM page_permission_grants WHERE kind = 'geolocation' AND "
                      "decision = 'deny' AND origin = 'https://maps.example:8443'"),
            1);
  EXPECT_EQ(catalog().grants().size(), 2U);

  auto changed = mutate(2, {update(camera, 1, RememberedPagePermission::Deny)});
  ASSERT_EQ(changed.code, PagePermissionMutationCode::Applied);
  EXPECT_EQ(changed.catalog_revision, 3U);
  EXPECT_EQ(catalog().get(camera)->revision, 2U);
  EXPECT_EQ(catalog().get(camera)->decision, RememberedPagePermission::Deny);

  // The decision a grant already has changes nothing, not even a revision.
  auto same = mutate(3, {update(camera, 2, RememberedPagePermission::Deny)});
  ASSERT_EQ(same.code, PagePermissionMutationCode::Applied);
  EXPECT_EQ(same.catalog_revision, 3U);
  EXPECT_EQ(catalog().revision(), 3U);
  EXPECT_EQ(catalog().get(camera)->revision, 2U);

  // A removal and a new grant of the same origin and kind in one patch: the removal is written first.
  const auto replacement = PagePermissionGrantId::generate();
  auto replaced =
      mutate(3, {insert(replacement, "https://meet.example", PagePermissionKind::Camera), remove(camera, 2)});
  ASSERT_EQ(replaced.code, PagePermissionMutationCode::Applied);
  EXPECT_EQ(replaced.catalog_revision, 4U);
  ASSERT_EQ(replaced.grants.size(), 2U);
  EXPECT_FALSE(replaced.grants[1].grant.has_value());
  EXPECT_EQ(catalog().get(camera), nullptr);
  ASSERT_NE(catalog().get(replacement), nullptr);
  EXPECT_EQ(catalog().grants().size(), 2U);
}

TEST_F(StoredPagePermissionsTest, RefusedPatchesAnswerTheirCodeAndWriteNothing) {
  const auto grant = PagePermissionGrantId::generate();
  ASSERT_EQ(mutate(1, {insert(grant, "https://a.example", PagePermissionKind::Microphone)}).code,
            PagePermissionMutationCode::Applied);

  auto stale = mutate(1, {update(grant, 1, RememberedPagePermission::Deny)});
  EXPECT_EQ(stale.code, PagePermissionMutationCode::Stale);
  EXPECT_EQ(stale.catalog_revision, 2U);

  const struct {
    const char* name;
    std::vector<PagePermissionChange> changes;
    PagePermissionMutationCode code;
  } cases[] = {
      {"a created id that exists",
       {insert(grant, "https://b.example", PagePermissionKind::Camera)},
       PagePermissionMutationCode::Conflict},
      {"a second grant of one origin and kind",
       {insert(PagePermissionGrantId::generate(), "https://a.example", PagePermissionKind::Microphone)},
       PagePermissionMutationCode::Conflict},
      {"an update of another revision",
       {update(grant, 5, RememberedPagePermission::Deny)},
       PagePermissionMutationCode::Conflict},
      {"a removal of an absent grant",
       {remove(PagePermissionGrantId::generate(), 1)},
       PagePermissionMutationCode::Conflict},
  };
  for (const auto& c : cases) {
    auto outcome = mutate(2, c.changes);
    EXPECT_EQ(outcome.code, c.code) << c.name;
    EXPECT_TRUE(outcome.grants.empty()) << c.name;
  }

  ASSERT_EQ(exec_text(*db_, "UPDATE page_permission_grants SET revision = 9223372036854775807"), "(success)");
  EXPECT_EQ(mutate(2, {update(grant, page::kMaxRevision, RememberedPagePermission::Deny)}).code,
            PagePermissionMutationCode::Exhausted);
  EXPECT_EQ(catalog().revision(), 2U);
  EXPECT_EQ(catalog().get(grant)->decision, RememberedPagePermission::Allow);
}

TEST_F(StoredPagePermissionsTest, TheCatalogHoldsAtMost512Grants) {
  ASSERT_EQ(exec_text(*db_,
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 512) "
                      "INSERT INTO page_permission_grants(id, revision, origin, kind, decision) "
                      "SELECT printf('01ARZ3NDEKTSV4RRFFQ69G%04d', i), 1, printf('https://s%d.example', i), "
                      "'camera', 'allow' FROM n"),
            "(success)");
  EXPECT_EQ(catalog().grants().size(), 512U);
  auto outcome = mutate(
      1, {insert(PagePermissionGrantId::generate(), "https://one-more.example", PagePermissionKind::Camera)});
  EXPECT_EQ(outcome.code, PagePermissionMutationCode::Invalid);
  EXPECT_EQ(query_int(*db_, "SELECT count(*) FROM page_permission_grants"), 512);

  ASSERT_EQ(exec_text(*db_,
                      "INSERT INTO page_permission_grants(id, revision, origin, kind, decision) VALUES "
                      "('01ARZ3NDEKTSV4RRFFQ69G9999', 1, 'https://s1.example', 'microphone', 'deny')"),
            "(success)");
  EXPECT_EQ(failure_text(read_catalog(*db_)), "page-permission catalog exceeds grant limit");
}

TEST_F(StoredPagePermissionsTest, TheLoadRefusesWhatBreaksARule) {
  const std::string head = "INSERT INTO page_permission_grants(id, revision, origin, kind, decision) VALUES ";
  const struct {
    std::string sql;
    std::string_view message;
  } cases[] = {
      {"DELETE FROM page_permission_catalog", "page-permission catalog has no unique revision authority"},
      {"INSERT INTO page_permission_catalog(id, revision) VALUES (2, 1)",
       "page-permission catalog has no unique revision authority"},
      {"UPDATE page_permission_catalog SET revision = -1", "page-permission catalog revision is invalid"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAVX', 1, 'https://a.example', 'camera', 'allow')",
       "page-permission id exceeds limit"},
      {head + "('01arz3ndektsv4rrffq69g5fav', 1, 'https://a.example', 'camera', 'allow')",
       "page-permission id is not canonical"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 0, 'https://a.example', 'camera', 'allow')",
       "page-permission row revision is invalid"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 'https://" + std::string(510, 'a') + "', 'camera', 'allow')",
       "page-permission origin exceeds limit"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 'https://a.example/', 'camera', 'allow')",
       "page-permission origin is not canonical"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 'https://A.example', 'camera', 'allow')",
       "page-permission origin is not canonical"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 'https://a.example', 'Camera', 'allow')",
       "page-permission kind is invalid"},
      {head + "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 'https://a.example', 'camera', 'ask')",
       "page-permission decision is invalid"},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2) INSERT INTO "
       "page_permission_grants(id, revision, origin, kind, decision) SELECT "
       "printf('01ARZ3NDEKTSV4RRFFQ69G%04d', "
       "i), 1, 'https://a.example', printf('k%d', i), 'allow' FROM n",
       "page-permission kind is invalid"},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) INSERT INTO "
       "page_permission_grants(id, revision, origin, kind, decision) SELECT "
       "printf('01ARZ3NDEKTSV4RRFFQ69G%04d', "
       "i), 1, printf('https://%s%d', hex(zeroblob(1000)), i), 'camera', 'allow' FROM n",
       "page-permission catalog exceeds origin-byte limit"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(exec_text(*db_, "SAVEPOINT damaged"), "(success)");
    raw(c.sql);
    EXPECT_EQ(failure_text(load_catalog(*db_)), c.message) << c.sql.substr(0, 120);
    ASSERT_EQ(exec_text(*db_, "ROLLBACK TO damaged; RELEASE damaged"), "(success)");
  }
  EXPECT_TRUE(catalog().grants().empty());
}

TEST_F(StoredPagePermissionsTest, FailuresAreLoggedAndAFailedCommitIsUncertain) {
  ASSERT_EQ(exec_text(*db_,
                      "CREATE TEMP TRIGGER hold_grant BEFORE UPDATE ON main.page_permission_grants "
                      "BEGIN SELECT RAISE(IGNORE); END"),
            "(success)");
  const auto grant = PagePermissionGrantId::generate();
  ASSERT_EQ(mutate(1, {insert(grant, "https://a.example", PagePermissionKind::Notifications)}).code,
            PagePermissionMutationCode::Applied);
  {
    corvane_base::log::Capture capture;
    EXPECT_EQ(mutate(2, {update(grant, 1, RememberedPagePermission::Deny),
                         insert(PagePermissionGrantId::generate(), "https://b.example",
                                PagePermissionKind::Camera)})
                  .code,
              PagePermissionMutationCode::Failed);
    const auto events = capture.events("page-permission catalog mutation failed");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].target, "store");
    EXPECT_EQ(events[0].field("profile"), profile_.to_string());
    EXPECT_EQ(events[0].field("error"), "page-permission row changed during update compare-and-swap");
  }
  EXPECT_EQ(catalog().revision(), 2U);
  EXPECT_EQ(catalog().grants().size(), 1U);

  ASSERT_EQ(exec_text(*db_,
                      "DROP TRIGGER temp.hold_grant;"
                      "CREATE TEMP TABLE commit_parent(id INTEGER PRIMARY KEY);"
                      "CREATE TEMP TABLE commit_child(parent INTEGER REFERENCES commit_parent(id) "
                      "DEFERRABLE INITIALLY DEFERRED);"
                      "CREATE TEMP TRIGGER break_commit AFTER UPDATE ON main.page_permission_catalog "
                      "BEGIN INSERT INTO commit_child(parent) VALUES (7); END"),
            "(success)");
  corvane_base::log::Capture capture;
  EXPECT_EQ(mutate(2, {remove(grant, 1)}).code, PagePermissionMutationCode::Uncertain);
  EXPECT_EQ(capture.events("page-permission catalog commit outcome is unknown").size(), 1U);
  EXPECT_TRUE(capture.events("page-permission catalog mutation failed").empty());
}

TEST_F(StoredPagePermissionsTest, AFailedLoadIsLoggedAndAnsweredFailed) {
  ASSERT_EQ(exec_text(*db_, "UPDATE page_permission_grants SET revision = 1"), "(success)");
  raw("INSERT INTO page_permission_grants(id, revision, origin, kind, decision) VALUES "
      "('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 'https://a.example:443', 'camera', 'allow')");
  corvane_base::log::Capture capture;
  auto loaded = serve_load(*db_, profile_);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), page::PagePermissionLoadFailure::Failed);
  const auto events = capture.events("page-permission catalog load failed");
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].field("error"), "page-permission origin is not canonical");
}

}  // namespace
}  // namespace corvane_store::hub::page_permissions
