#include "corvane_store/hub/userscripts/catalog.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/log.hpp"
#include "corvane_base/temp_dir.hpp"
#include "corvane_store/migrations/families.hpp"
#include "corvane_store/schema_test_support.hpp"

namespace corvane_store::hub::userscripts {
namespace {

namespace core = corvane_core::userscripts;
using core::UserscriptCatalogMutation;
using core::UserscriptMutationCode;
using corvane_core::ids::ProfileId;
using corvane_core::ids::UserscriptId;
using schema_test_support::exec_text;
using schema_test_support::failure_text;
using schema_test_support::query_int;

std::string script_source(std::string_view name, std::size_t padding = 0) {
  std::string source = "// ==UserScript==\n// @name " + std::string(name) +
                       "\n// @match https://*/*\n// ==/UserScript==\nrun();\n";
  if (padding > source.size()) source += "//" + std::string(padding - source.size() - 3, 'x') + "\n";
  return source;
}

UserscriptCatalogMutation create(UserscriptId id, std::string source, bool enabled = true) {
  return UserscriptCatalogMutation{UserscriptCatalogMutation::Create{id, enabled, std::move(source)}};
}

class StoredUserscriptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.emplace(schema_test_support::open_profile_file(dir_ / "profile.sqlite"));
    schema_test_support::build_to(*db_, migrations::profile_family(), migrations::kProfileVersion);
  }

  core::UserscriptMutationOutcome mutate(std::uint64_t expected, const UserscriptCatalogMutation& mutation) {
    return mutate_catalog(*db_, profile_, expected, mutation);
  }

  // The stored catalog; every step of a test keeps it loadable.
  core::UserscriptCatalog catalog() {
    auto loaded = read_catalog(*db_);
    EXPECT_TRUE(loaded.has_value()) << failure_text(loaded);
    if (!loaded) std::abort();
    return std::move(*loaded);
  }

  // `count` scripts of the source, as earlier mutations would have stored them.
  void put_scripts(std::size_t count, const std::string& source) {
    const auto digest = core::UserscriptSourceDigest::for_source(source);
    auto insert = db_->prepare(
        "INSERT INTO userscripts(id, revision, enabled, metadata_format, source, source_sha256_v1) "
        "VALUES (?1, 1, 1, 1, ?2, ?3)");
    ASSERT_TRUE(insert.has_value());
    for (std::size_t i = 0; i < count; ++i) {
      insert->reset();
      ASSERT_TRUE(insert->bind_text(1, UserscriptId::generate().to_string()));
      ASSERT_TRUE(insert->bind_text(2, source));
      ASSERT_TRUE(insert->bind_blob(3, std::as_bytes(std::span(digest.bytes))));
      ASSERT_TRUE(insert->run());
    }
  }

  // A row written past the table's own checks, as a damaged or foreign database could hold it.
  void raw(std::string_view sql) {
    ASSERT_EQ(exec_text(*db_, "PRAGMA ignore_check_constraints = ON"), "(success)");
    ASSERT_EQ(exec_text(*db_, sql), "(success)") << sql;
    ASSERT_EQ(exec_text(*db_, "PRAGMA ignore_check_constraints = OFF"), "(success)");
  }

  corvane_base::TempDir dir_{"stored-userscripts"};
  std::optional<corvane_sqlite::Database> db_;
  ProfileId profile_ = ProfileId::generate();
};

TEST_F(StoredUserscriptsTest, EveryMutationRaisesTheCatalogAndTheScriptRevision) {
  EXPECT_EQ(catalog().revision(), 1U);
  EXPECT_TRUE(catalog().scripts().empty());
  const UserscriptId id = UserscriptId::generate();

  auto created = mutate(1, create(id, script_source("First")));
  ASSERT_EQ(created.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(created.catalog_revision, 2U);
  ASSERT_TRUE(created.script.has_value());
  EXPECT_EQ(created.script->revision, 1U);
  EXPECT_EQ(created.script->metadata.name, "First");
  ASSERT_NE(catalog().get(id), nullptr);
  EXPECT_EQ(catalog().get(id)->digest, core::UserscriptSourceDigest::for_source(script_source("First")));

  auto replaced = mutate(
      2, UserscriptCatalogMutation{UserscriptCatalogMutation::ReplaceSource{id, 1, script_source("Second")}});
  ASSERT_EQ(replaced.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(replaced.catalog_revision, 3U);
  EXPECT_EQ(replaced.script->revision, 2U);
  EXPECT_TRUE(replaced.script->enabled);
  EXPECT_EQ(*catalog().get(id)->source, script_source("Second"));

  auto disabled = mutate(3, UserscriptCatalogMutation{UserscriptCatalogMutation::SetEnabled{id, 2, false}});
  ASSERT_EQ(disabled.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(disabled.catalog_revision, 4U);
  EXPECT_EQ(disabled.script->revision, 3U);
  EXPECT_FALSE(catalog().get(id)->enabled);

  // The same value again changes nothing, not even a revision.
  auto again = mutate(4, UserscriptCatalogMutation{UserscriptCatalogMutation::SetEnabled{id, 3, false}});
  ASSERT_EQ(again.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(again.catalog_revision, 4U);
  EXPECT_EQ(again.script->revision, 3U);
  EXPECT_EQ(catalog().revision(), 4U);

  auto deleted = mutate(4, UserscriptCatalogMutation{UserscriptCatalogMutation::Delete{id, 3}});
  ASSERT_EQ(deleted.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(deleted.catalog_revision, 5U);
  EXPECT_FALSE(deleted.script.has_value());
  EXPECT_TRUE(catalog().scripts().empty());
  EXPECT_EQ(catalog().revision(), 5U);
}

TEST_F(StoredUserscriptsTest, AStaleCatalogRevisionAnswersTheStoredOneAndChangesNothing) {
  const UserscriptId id = UserscriptId::generate();
  ASSERT_EQ(mutate(1, create(id, script_source("Kept"))).code, UserscriptMutationCode::Applied);
  for (const auto& mutation :
       {create(UserscriptId::generate(), script_source("Late")),
        UserscriptCatalogMutation{UserscriptCatalogMutation::Delete{id, 1}},
        UserscriptCatalogMutation{UserscriptCatalogMutation::SetEnabled{id, 1, true}}}) {
    auto outcome = mutate(1, mutation);
    EXPECT_EQ(outcome.code, UserscriptMutationCode::Stale);
    EXPECT_EQ(outcome.catalog_revision, 2U);
    EXPECT_FALSE(outcome.script.has_value());
  }
  EXPECT_EQ(catalog().revision(), 2U);
  EXPECT_EQ(catalog().scripts().size(), 1U);
  EXPECT_EQ(catalog().get(id)->revision, 1U);
}

TEST_F(StoredUserscriptsTest, MutationsThatDoNotFitAreRejectedAndWriteNothing) {
  const UserscriptId id = UserscriptId::generate();
  ASSERT_EQ(mutate(1, create(id, script_source("Kept"))).code, UserscriptMutationCode::Applied);
  const UserscriptId absent = UserscriptId::generate();
  const struct {
    const char* name;
    UserscriptCatalogMutation mutation;
  } cases[] = {
      {"create of an id in the catalog", create(id, script_source("Again"))},
      {"create without a metadata block", create(absent, "run();\n")},
      {"replace of another revision",
       UserscriptCatalogMutation{UserscriptCatalogMutation::ReplaceSource{id, 2, script_source("New")}}},
      {"replace of an absent script",
       UserscriptCatalogMutation{UserscriptCatalogMutation::ReplaceSource{absent, 1, script_source("New")}}},
      {"toggle of another revision",
       UserscriptCatalogMutation{UserscriptCatalogMutation::SetEnabled{id, 7, false}}},
      {"toggle of an absent script",
       UserscriptCatalogMutation{UserscriptCatalogMutation::SetEnabled{absent, 1, true}}},
      {"delete of another revision", UserscriptCatalogMutation{UserscriptCatalogMutation::Delete{id, 2}}},
      {"delete of an absent script", UserscriptCatalogMutation{UserscriptCatalogMutation::Delete{absent, 1}}},
  };
  for (const auto& c : cases) {
    auto outcome = mutate(2, c.mutation);
    EXPECT_EQ(outcome.code, UserscriptMutationCode::Rejected) << c.name;
    EXPECT_EQ(outcome.catalog_revision, 0U) << c.name;
  }
  EXPECT_EQ(catalog().revision(), 2U);
  ASSERT_EQ(catalog().scripts().size(), 1U);
  EXPECT_EQ(catalog().get(id)->revision, 1U);
}

TEST_F(StoredUserscriptsTest, TheCatalogHoldsAtMost64ScriptsAnd16MiBOfSource) {
  // Eight sources of 2 MiB fill the 16 MiB exactly; a small one more is refused.
  const std::string big = script_source("Big", kMaxStoredSourceBytes);
  ASSERT_EQ(big.size(), kMaxStoredSourceBytes);
  put_scripts(7, big);
  auto eighth = mutate(1, create(UserscriptId::generate(), big));
  ASSERT_EQ(eighth.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(catalog().source_bytes(), core::kMaxCatalogBytes);
  EXPECT_EQ(mutate(2, create(UserscriptId::generate(), script_source("Tiny"))).code,
            UserscriptMutationCode::Rejected);
  // A replacement of the same size still fits.
  const UserscriptId first = catalog().scripts()[0].id;
  EXPECT_EQ(mutate(2, UserscriptCatalogMutation{UserscriptCatalogMutation::ReplaceSource{
                          first, 1, script_source("Other", kMaxStoredSourceBytes)}})
                .code,
            UserscriptMutationCode::Applied);
  ASSERT_EQ(exec_text(*db_, "DELETE FROM userscripts"), "(success)");

  put_scripts(core::kMaxScripts - 1, script_source("Small"));
  auto last = mutate(3, create(UserscriptId::generate(), script_source("Last")));
  ASSERT_EQ(last.code, UserscriptMutationCode::Applied);
  EXPECT_EQ(mutate(4, create(UserscriptId::generate(), script_source("Small"))).code,
            UserscriptMutationCode::Rejected);
  EXPECT_EQ(catalog().scripts().size(), core::kMaxScripts);
  EXPECT_EQ(catalog().revision(), 4U);
}

TEST_F(StoredUserscriptsTest, RevisionsThatCannotGrowAreExhausted) {
  const UserscriptId id = UserscriptId::generate();
  ASSERT_EQ(mutate(1, create(id, script_source("Old"))).code, UserscriptMutationCode::Applied);
  ASSERT_EQ(exec_text(*db_, "UPDATE userscripts SET revision = 9223372036854775807"), "(success)");
  EXPECT_EQ(
      mutate(2, UserscriptCatalogMutation{UserscriptCatalogMutation::SetEnabled{id, kMaxRevision, false}})
          .code,
      UserscriptMutationCode::Exhausted);
  EXPECT_EQ(mutate(2, UserscriptCatalogMutation{UserscriptCatalogMutation::ReplaceSource{
                          id, kMaxRevision, script_source("New")}})
                .code,
            UserscriptMutationCode::Exhausted);
  // A delete needs no new row revision.
  ASSERT_EQ(exec_text(*db_, "UPDATE userscript_catalog SET revision = 9223372036854775807"), "(success)");
  EXPECT_EQ(
      mutate(kMaxRevision, UserscriptCatalogMutation{UserscriptCatalogMutation::Delete{id, kMaxRevision}})
          .code,
      UserscriptMutationCode::Exhausted);
  EXPECT_EQ(catalog().get(id)->revision, kMaxRevision);
}

TEST_F(StoredUserscriptsTest, AFailureBeforeTheCommitIsLoggedAndLeavesNothingWritten) {
  // The catalog row refuses to move, as if another writer had moved it first.
  ASSERT_EQ(exec_text(*db_,
                      "CREATE TEMP TRIGGER hold_catalog BEFORE UPDATE ON main.userscript_catalog "
                      "BEGIN SELECT RAISE(IGNORE); END"),
            "(success)");
  corvane_base::log::Capture capture;
  auto outcome = mutate(1, create(UserscriptId::generate(), script_source("Lost")));
  EXPECT_EQ(outcome.code, UserscriptMutationCode::Failed);
  EXPECT_EQ(query_int(*db_, "SELECT count(*) FROM userscripts"), 0);
  const auto events = capture.events("userscript catalog mutation failed");
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].target, "store");
  EXPECT_EQ(events[0].field("profile"), profile_.to_string());
  EXPECT_EQ(events[0].field("error"), "userscript catalog changed during compare-and-swap");
}

TEST_F(StoredUserscriptsTest, AFailedCommitIsUncertain) {
  // A deferred foreign key that the catalog's update breaks makes the COMMIT itself fail.
  ASSERT_EQ(exec_text(*db_,
                      "CREATE TEMP TABLE commit_parent(id INTEGER PRIMARY KEY);"
                      "CREATE TEMP TABLE commit_child(parent INTEGER REFERENCES commit_parent(id) "
                      "DEFERRABLE INITIALLY DEFERRED);"
                      "CREATE TEMP TRIGGER break_commit AFTER UPDATE ON main.userscript_catalog "
                      "BEGIN INSERT INTO commit_child(parent) VALUES (7); END"),
            "(success)");
  corvane_base::log::Capture capture;
  auto outcome = mutate(1, create(UserscriptId::generate(), script_source("Unknown")));
  EXPECT_EQ(outcome.code, UserscriptMutationCode::Uncertain);
  const auto events = capture.events("userscript catalog commit outcome is unknown");
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].field("profile"), profile_.to_string());
  EXPECT_TRUE(capture.events("userscript catalog mutation failed").empty());
}

TEST_F(StoredUserscriptsTest, TheLoadRefusesWhatBreaksARule) {
  const std::string digest = schema_test_support::blob_literal(32);
  const std::string row_head =
      "INSERT INTO userscripts(id, revision, enabled, metadata_format, source, source_sha256_v1) ";
  const std::string good_source = script_source("Stored");
  const auto good_digest = core::UserscriptSourceDigest::for_source(good_source);
  const std::string good_digest_literal = schema_test_support::blob_literal(
      32, 0, std::string_view(reinterpret_cast<const char*>(good_digest.bytes.data()), 32));
  const std::string good = "'" + good_source + "', " + good_digest_literal;
  const struct {
    std::string sql;
    std::string_view message;
  } cases[] = {
      {"DELETE FROM userscript_catalog", "userscript catalog has no unique revision authority"},
      {"INSERT INTO userscript_catalog(id, revision) VALUES (2, 1)",
       "userscript catalog has no unique revision authority"},
      {"UPDATE userscript_catalog SET revision = 0", "userscript catalog revision is invalid"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAVX', 1, 1, 1, " + good + ")",
       "userscript id exceeds limit"},
      {row_head + "VALUES ('01arz3ndektsv4rrffq69g5fav', 1, 1, 1, " + good + ")",
       "userscript id is not canonical"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 0, 1, 1, " + good + ")",
       "userscript revision is invalid"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 2, 1, " + good + ")",
       "userscript enabled value is invalid"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 1, 0, " + good + ")",
       "userscript metadata format is invalid"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 1, 1, '" +
           std::string(kMaxStoredSourceBytes + 1, 'x') + "', " + digest + ")",
       "userscript source exceeds limit"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 1, 1, '" + good_source + "', " +
           schema_test_support::blob_literal(31) + ")",
       "userscript digest is invalid"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 1, 1, 'run();', " + digest + ")",
       "userscript source authority is invalid"},
      {row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 1, 1, 2, " + good + ")",
       "userscript source authority is invalid"},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65) " + row_head +
           "SELECT printf('01ARZ3NDEKTSV4RRFFQ69G%04d', i), 1, 1, 1, 'x', " + digest + " FROM n",
       "userscript catalog exceeds script limit"},
      {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9) " + row_head +
           "SELECT printf('01ARZ3NDEKTSV4RRFFQ69G%04d', i), 1, 1, 1, "
           "hex(zeroblob(1048576)), " +
           digest + " FROM n",
       "userscript catalog exceeds source-byte limit"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(exec_text(*db_, "SAVEPOINT damaged"), "(success)");
    raw(c.sql);
    EXPECT_EQ(failure_text(load_catalog(*db_)), c.message) << c.sql.substr(0, 120);
    ASSERT_EQ(exec_text(*db_, "ROLLBACK TO damaged; RELEASE damaged"), "(success)");
  }
  raw(row_head + "VALUES ('01ARZ3NDEKTSV4RRFFQ69G5FAV', 4, 0, 1, " + good + ")");
  const auto loaded = catalog();
  ASSERT_EQ(loaded.scripts().size(), 1U);
  EXPECT_EQ(loaded.scripts()[0].revision, 4U);
  EXPECT_FALSE(loaded.scripts()[0].enabled);
}

TEST_F(StoredUserscriptsTest, AFailedLoadIsLoggedAndAnsweredFailed) {
  ASSERT_EQ(exec_text(*db_, "DELETE FROM userscript_catalog"), "(success)");
  corvane_base::log::Capture capture;
  auto loaded = serve_load(*db_, profile_);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), core::UserscriptLoadFailure::Failed);
  const auto events = capture.events("userscript catalog load failed");
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].field("error"), "userscript catalog has no unique revision authority");
}

}  // namespace
}  // namespace corvane_store::hub::userscripts
