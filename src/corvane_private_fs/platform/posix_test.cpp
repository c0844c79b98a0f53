#include "corvane_private_fs/platform/posix.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "corvane_private_fs/test_support.hpp"

namespace corvane_private_fs::platform::posix {
namespace {

namespace ts = test_support;

PrivateComponent component(const char* text) {
  return *PrivateComponent::create(text);
}

Fd open_dir(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The chain from "/" down to a directory whose parent has the given owner and mode.
struct AncestorCase {
  const char* label;
  uid_t owner;
  mode_t mode;
  bool trusted;
  friend void PrintTo(const AncestorCase& c, std::ostream* os) { *os << c.label; }
};

class AncestorRules : public ::testing::TestWithParam<AncestorCase> {};

TEST_P(AncestorRules, TrustsOnlySafeAncestors) {
  const AncestorCase& c = GetParam();
  if (!ts::running_as_root()) GTEST_SKIP() << "giving a directory to another owner needs root";
  ts::TempDir base;
  const std::string parent = base / "parent";
  ts::make_dir(parent, c.mode);
  ASSERT_EQ(::chown(parent.c_str(), c.owner, 0), 0);
  ASSERT_EQ(::chmod(parent.c_str(), c.mode), 0);
  const std::string self = parent + "/self";
  ts::make_dir(self);
  EXPECT_EQ(verify_ancestors(self, true).has_value(), c.trusted) << c.label;
  EXPECT_EQ(verify_ancestors(parent, false).has_value(), c.trusted) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, AncestorRules,
                         ::testing::Values(AncestorCase{"root 1777 sticky", 0, 01777, true},
                                           AncestorCase{"root 0755", 0, 0755, true},
                                           AncestorCase{"root 0777 without sticky", 0, 0777, false},
                                           AncestorCase{"root 0775 group-writable", 0, 0775, false},
                                           AncestorCase{"another user 0755", ts::kNobody, 0755, false},
                                           AncestorCase{"another user 1777", ts::kNobody, 01777, false}));

TEST(VerifyAncestors, RefusesRelativePathsLinksAndAWrongSelf) {
  ts::TempDir base;
  EXPECT_EQ(verify_ancestors("relative/path", false).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(verify_ancestors("", false).error(), PrivateFsError::Unsafe);
  ts::make_dir(base / "real");
  ts::make_dir(base / "real/ns");
  ASSERT_EQ(::symlink((base / "real").c_str(), (base / "link").c_str()), 0);
  EXPECT_EQ(verify_ancestors(base / "link/ns", true).error(), PrivateFsError::Unsafe);
  EXPECT_TRUE(verify_ancestors(base / "real/ns", true));
  ASSERT_EQ(::chmod((base / "real/ns").c_str(), 0750), 0);
  EXPECT_EQ(verify_ancestors(base / "real/ns", true).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(verify_ancestors(base / "missing", false).error(), PrivateFsError::Unsafe);
}

TEST(OpenDirectoryPath, ProvesAPrivateDirectoryAndRefusesOthers) {
  ts::TempDir base;
  const std::string dir = base / "d";
  ts::make_dir(dir);
  auto opened = open_directory_path(dir, false);
  ASSERT_TRUE(opened);
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(opened->identity, identity_of(st));

  EXPECT_EQ(open_directory_path(dir, true).error(), PrivateFsError::Unsafe) << "0700 is not the 0500 variant";
  for (mode_t mode : {mode_t{0750}, mode_t{0755}, mode_t{0500}}) {
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
    EXPECT_EQ(open_directory_path(dir, false).error(), PrivateFsError::Unsafe) << std::oct << mode;
  }
  ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
  EXPECT_TRUE(open_directory_path(dir, true));
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);

  ASSERT_TRUE(ts::set_extended_acl(dir, "system.posix_acl_access"));
  EXPECT_EQ(open_directory_path(dir, false).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(open_directory_path(base / "missing", false).error(), PrivateFsError::Unsafe);
}

TEST(HasNoExtendedAcl, SeesAccessAndDefaultLists) {
  ts::TempDir base;
  ts::make_dir(base / "plain");
  ts::make_dir(base / "access");
  ts::make_dir(base / "inherit");
  ASSERT_TRUE(ts::set_extended_acl(base / "access", "system.posix_acl_access"));
  ASSERT_TRUE(ts::set_extended_acl(base / "inherit", "system.posix_acl_default"));
  struct stat st {};
  ASSERT_EQ(::stat((base / "access").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "the list alone differs, not the mode";
  EXPECT_TRUE(has_no_extended_acl(open_dir(base / "plain").get()));
  EXPECT_FALSE(has_no_extended_acl(open_dir(base / "access").get()));
  EXPECT_FALSE(has_no_extended_acl(open_dir(base / "inherit").get()));
}

TEST(OpenChildRegular, RefusesLinksModesAndAbsentNames) {
  ts::TempDir base;
  const Fd dir = open_dir(base.path());
  ts::write_file(base / "ok", "x");
  ts::write_file(base / "wide", "x", 0644);
  ts::write_file(base / "linked", "x");
  ASSERT_EQ(::link((base / "linked").c_str(), (base / "second").c_str()), 0);
  ts::write_file(base / "readonly", "x", 0400);
  ts::make_dir(base / "dir");
  ASSERT_EQ(::symlink((base / "ok").c_str(), (base / "symlink").c_str()), 0);

  EXPECT_TRUE(open_child_regular(dir.get(), component("ok"), true));
  EXPECT_EQ(open_child_regular(dir.get(), component("wide"), false).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(open_child_regular(dir.get(), component("linked"), false).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(open_child_regular(dir.get(), component("missing"), false).error(), PrivateFsError::NotFound);
  EXPECT_EQ(open_child_regular(dir.get(), component("dir"), false).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(open_child_regular(dir.get(), component("symlink"), false).error(), PrivateFsError::Unsafe);
  EXPECT_TRUE(open_child_regular(dir.get(), component("readonly"), false));
  // Root could open it for writing; the explicit mode check refuses as the kernel would for its owner.
  EXPECT_EQ(open_child_regular(dir.get(), component("readonly"), true).error(), PrivateFsError::Unsafe);
}

TEST(CreateNewRegular, CreatesAPrivateFileAndLeavesAnExistingOneUntouched) {
  ts::TempDir base;
  const Fd dir = open_dir(base.path());
  auto created = create_new_regular(dir.get(), component("fresh"));
  ASSERT_TRUE(created);
  struct stat st {};
  ASSERT_EQ(::stat((base / "fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(created->identity, identity_of(st));

  ts::write_file(base / "taken", "keep");
  EXPECT_EQ(create_new_regular(dir.get(), component("taken")).error(), PrivateFsError::AlreadyExists);
  EXPECT_EQ(ts::read_file(base / "taken"), "keep");
  ASSERT_EQ(::symlink("/nonexistent", (base / "dangling").c_str()), 0);
  EXPECT_EQ(create_new_regular(dir.get(), component("dangling")).error(), PrivateFsError::AlreadyExists);
  EXPECT_FALSE(ts::exists("/nonexistent"));
}

TEST(VerifyExactName, FollowsTheNodeNotTheName) {
  ts::TempDir base;
  const Fd dir = open_dir(base.path());
  ts::write_file(base / "lock", "x");
  auto opened = open_child_regular(dir.get(), component("lock"), false);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(verify_exact_name(opened->handle.get(), "lock"));
  EXPECT_EQ(verify_exact_name(opened->handle.get(), "LOCK").error(), PrivateFsError::Unsafe);
  ASSERT_EQ(::rename((base / "lock").c_str(), (base / "moved").c_str()), 0);
  EXPECT_EQ(verify_exact_name(opened->handle.get(), "lock").error(), PrivateFsError::Unsafe);
  EXPECT_TRUE(verify_exact_name(opened->handle.get(), "moved"));
  ASSERT_EQ(::unlink((base / "moved").c_str()), 0);
  EXPECT_FALSE(verify_exact_name(opened->handle.get(), "moved"));
}

TEST(RevalidateRegular, NoticesAReplacedFile) {
  ts::TempDir base;
  const Fd dir = open_dir(base.path());
  ts::write_file(base / "f", "one");
  auto opened = open_child_regular(dir.get(), component("f"), false);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(revalidate_regular(dir.get(), component("f"), opened->handle.get(), opened->identity));
  ts::write_file(base / "f", "two");  // a new inode under the same name
  EXPECT_EQ(revalidate_regular(dir.get(), component("f"), opened->handle.get(), opened->identity).error(),
            PrivateFsError::BoundaryChanged);
}

TEST(LockExclusive, ASecondOpenFileOfTheSameProcessIsBusyAtOnce) {
  ts::TempDir base;
  ts::write_file(base / "lock", "x");
  const Fd first(::open((base / "lock").c_str(), O_RDWR | O_CLOEXEC));
  const Fd second(::open((base / "lock").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(lock_exclusive(first.get()));
  EXPECT_EQ(lock_exclusive(second.get()).error(), PrivateFsError::Busy);
}

TEST(InspectChild, ReportsKindsAndRefusesLinks) {
  ts::TempDir base;
  const Fd dir = open_dir(base.path());
  ts::write_file(base / "file", "x");
  ts::make_dir(base / "sub");
  ts::make_dir(base / "ro", 0500);
  ASSERT_EQ(::symlink((base / "sub").c_str(), (base / "link").c_str()), 0);
  ASSERT_EQ(::mkfifo((base / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(inspect_child(dir.get(), component("file"))->kind, ChildKind::Regular);
  EXPECT_EQ(inspect_child(dir.get(), component("sub"))->kind, ChildKind::Directory);
  EXPECT_EQ(inspect_child(dir.get(), component("ro"))->kind, ChildKind::Directory);
  EXPECT_EQ(inspect_child(dir.get(), component("missing"))->kind, ChildKind::Absent);
  EXPECT_EQ(inspect_child(dir.get(), component("link")).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(inspect_child(dir.get(), component("fifo")).error(), PrivateFsError::Unsafe);
}

TEST(PathHelpers, SplitAndJoin) {
  EXPECT_EQ(final_name("/a/b/"), "b");
  EXPECT_EQ(final_name("/"), "");
  EXPECT_EQ(final_name("/a/.."), "");
  EXPECT_EQ(*parent_path("/a"), "/");
  EXPECT_EQ(*parent_path("/a//b/./c"), "/a/b");
  EXPECT_FALSE(parent_path("/"));
  EXPECT_TRUE(same_components("/a//b/", "/a/b"));
  EXPECT_FALSE(same_components("/a/b", "/a/c"));
}

}  // namespace
}  // namespace corvane_private_fs::platform::posix
