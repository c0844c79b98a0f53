#include "corvane_private_fs/private_namespace.hpp"

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"
#include "corvane_private_fs/test_support.hpp"

namespace corvane_private_fs::private_namespace {
namespace {

namespace ts = test_support;

const std::string kLock(lease::kLockName);
const std::string kStaging(lease::kStagingName);
const std::string kContent(lease::kLockContent);

PrivateComponent name(const std::string& text) {
  auto built = PrivateComponent::create(text);
  if (!built) std::abort();
  return *built;
}

class Namespace : public ::testing::Test {
 protected:
  PrivateDirectory open_root(bool create = true) {
    auto opened = LockedPrivateNamespace::open(root_, create);
    if (!opened) ADD_FAILURE() << "open: " << to_string(opened.error());
    return std::move(*opened);
  }
  PrivateFsError open_error(bool create) {
    auto opened = LockedPrivateNamespace::open(root_, create);
    if (opened) {
      ADD_FAILURE() << "open succeeded";
      return PrivateFsError::Io;
    }
    return opened.error();
  }
  // A root with a lock file of the given content and mode, made by hand.
  void make_root_with_lock(const std::string& content, mode_t mode = 0600) {
    ts::make_dir(root_);
    ts::write_file(root_ + "/" + kLock, content, mode);
  }
  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  ts::TempDir base_;
  std::string root_ = base_ / "ns";
};

// ---- Opening --------------------------------------------------------------------------------------------

TEST_F(Namespace, OpenRefusesPathsWithoutAnAbsoluteFinalName) {
  for (const char* path : {"", "relative/ns", "ns", "/", "//", "/tmp/.."}) {
    for (bool create : {false, true}) {
      const auto opened = LockedPrivateNamespace::open(path, create);
      ASSERT_FALSE(opened) << path;
      EXPECT_EQ(opened.error(), PrivateFsError::Unsafe) << path;
    }
  }
}

TEST_F(Namespace, CreatesTheRootAndTheLockFileThenAdoptsThem) {
  EXPECT_EQ(open_error(false), PrivateFsError::NotFound) << "missing root without create";
  {
    const PrivateDirectory root = open_root(true);
    EXPECT_EQ(root.path(), root_);
    EXPECT_FALSE(root.is_child());
  }
  struct stat st {};
  ASSERT_EQ(::lstat(root_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(at(kLock).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ts::read_file(at(kLock)), kContent);
  EXPECT_EQ(kContent.size(), 33u);
  EXPECT_FALSE(ts::exists(at(kStaging)));
  // Released with the last handle: opening again, with or without create, adopts the same file.
  open_root(false);
  open_root(true);
  // A root spelled with doubled and trailing separators is the same namespace.
  auto spelled = LockedPrivateNamespace::open(base_.path() + "//ns/", false);
  ASSERT_TRUE(spelled);
  EXPECT_EQ(spelled->path(), root_);
}

TEST_F(Namespace, ARootWithoutLockFileIsNotFoundWithoutCreate) {
  ts::make_dir(root_);
  EXPECT_EQ(open_error(false), PrivateFsError::NotFound);
  open_root(true);
  EXPECT_EQ(ts::read_file(at(kLock)), kContent);
}

TEST_F(Namespace, ASecondOpenIsBusyWhileAnyHandleLives) {
  std::optional<PrivateDirectory> root(open_root());
  EXPECT_EQ(open_error(false), PrivateFsError::Busy);
  EXPECT_EQ(open_error(true), PrivateFsError::Busy);
  auto child = root->create_directory(name("child"), CreateMode::CreateNew);
  ASSERT_TRUE(child);
  root.reset();
  EXPECT_EQ(open_error(false), PrivateFsError::Busy) << "a child keeps the namespace locked";
  child = std::unexpected(PrivateFsError::Io);
  open_root(false);
}

TEST_F(Namespace, ASecondProcessIsBusyToo) {
  const PrivateDirectory root = open_root();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto opened = LockedPrivateNamespace::open(root_, false);
    ::_exit(!opened && opened.error() == PrivateFsError::Busy ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
}

struct RootCase {
  const char* label;
  void (*prepare)(const std::string& base, const std::string& root);
  friend void PrintTo(const RootCase& c, std::ostream* os) { *os << c.label; }
};

class RootRefusals : public Namespace, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootRefusals, AreUnsafe) {
  GetParam().prepare(base_.path(), root_);
  EXPECT_EQ(open_error(false), PrivateFsError::Unsafe) << GetParam().label;
  EXPECT_EQ(open_error(true), PrivateFsError::Unsafe) << GetParam().label;
}

void lock_content_into(const std::string& root) {
  ts::write_file(root + "/" + kLock, kContent);
}

INSTANTIATE_TEST_SUITE_P(Table, RootRefusals,
                         ::testing::Values(RootCase{"mode 0750",
                                                    [](const std::string&, const std::string& root) {
                                                      ts::make_dir(root, 0750);
                                                      lock_content_into(root);
                                                    }},
                                           RootCase{"mode 0755",
                                                    [](const std::string&, const std::string& root) {
                                                      ts::make_dir(root, 0755);
                                                      lock_content_into(root);
                                                    }},
                                           RootCase{"extended access list",
                                                    [](const std::string&, const std::string& root) {
                                                      ts::make_dir(root);
                                                      lock_content_into(root);
                                                      if (!ts::set_extended_acl(root,
                                                                                "system.posix_acl_access"))
                                                        std::abort();
                                                    }},
                                           RootCase{"the root is a symbolic link",
                                                    [](const std::string& base, const std::string& root) {
                                                      ts::make_dir(base + "/real");
                                                      lock_content_into(base + "/real");
                                                      if (::symlink((base + "/real").c_str(), root.c_str()) !=
                                                          0)
                                                        std::abort();
                                                    }}));

TEST_F(Namespace, ARootBelowALinkedAncestorIsUnsafe) {
  ts::make_dir(base_ / "real");
  ts::make_dir(base_ / "real/ns");
  lock_content_into(base_ / "real/ns");
  ASSERT_EQ(::symlink((base_ / "real").c_str(), (base_ / "link").c_str()), 0);
  for (bool create : {false, true}) {
    const auto opened = LockedPrivateNamespace::open(base_ / "link/ns", create);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), PrivateFsError::Unsafe);
  }
}

struct LockCase {
  const char* label;
  std::string content;
  mode_t mode;
  bool second_link;
  friend void PrintTo(const LockCase& c, std::ostream* os) { *os << c.label; }
};

class LockFileRefusals : public Namespace, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockFileRefusals, AreUnsafeWhenAdopted) {
  const LockCase& c = GetParam();
  make_root_with_lock(c.content, c.mode);
  if (c.second_link) {
    ASSERT_EQ(::link(at(kLock).c_str(), (base_ / "elsewhere").c_str()), 0);
  }
  EXPECT_EQ(open_error(false), PrivateFsError::Unsafe) << c.label;
  EXPECT_EQ(open_error(true), PrivateFsError::Unsafe) << c.label;
  EXPECT_EQ(ts::read_file(at(kLock)), c.content) << "left as it was";
}

std::string with_changed_byte() {
  std::string changed = kContent;
  changed[5] = 'X';
  return changed;
}

INSTANTIATE_TEST_SUITE_P(Table, LockFileRefusals,
                         ::testing::Values(LockCase{"a strict prefix", "corvane-private-fs\n", 0600, false},
                                           LockCase{"empty", "", 0600, false},
                                           LockCase{"34 bytes", kContent + "x", 0600, false},
                                           LockCase{"one changed byte", with_changed_byte(), 0600, false},
                                           LockCase{"mode 0400", kContent, 0400, false},
                                           LockCase{"mode 0644", kContent, 0644, false},
                                           LockCase{"a second hard link", kContent, 0600, true}));

TEST_F(Namespace, ALeftoverStagingPrefixIsCompletedAndInstalled) {
  for (const std::string& leftover : {std::string("corvane-private-fs\n"), std::string(), kContent}) {
    ts::TempDir fresh;
    const std::string root = fresh / "ns";
    ts::make_dir(root);
    ts::write_file(root + "/" + kStaging, leftover);
    ASSERT_TRUE(LockedPrivateNamespace::open(root, true)) << leftover;
    EXPECT_EQ(ts::read_file(root + "/" + kLock), kContent);
    EXPECT_FALSE(ts::exists(root + "/" + kStaging));
  }
}

TEST_F(Namespace, ALeftoverStagingBesideTheLockIsCleared) {
  make_root_with_lock(kContent);
  ts::write_file(at(kStaging), "corvane-private");
  open_root(false);
  EXPECT_FALSE(ts::exists(at(kStaging)));
}

TEST_F(Namespace, AForeignStagingFileBlocksCreationAndStays) {
  ts::make_dir(root_);
  ts::write_file(at(kStaging), "something else");
  EXPECT_EQ(open_error(true), PrivateFsError::Unsafe);
  EXPECT_EQ(ts::read_file(at(kStaging)), "something else");
  EXPECT_FALSE(ts::exists(at(kLock)));
}

TEST_F(Namespace, ConcurrentCreatorsNeverShareTheNamespace) {
  // Threads race to create the same namespace and hold what they got until all are done: at most one holds
  // it. A loser is Busy or Unverified, or it met the winner's staging file midway (renamed under it: Unsafe
  // or BoundaryChanged). Whatever happened, a later open adopts one valid lock file and clears any leftover.
  for (int round = 0; round < 20; ++round) {
    ts::TempDir fresh;
    const std::string root = fresh / "ns";
    std::vector<std::optional<corvane_base::Result<PrivateDirectory, PrivateFsError>>> results(6);
    std::vector<std::thread> threads;
    std::promise<void> start;
    std::shared_future<void> go = start.get_future().share();
    for (std::size_t i = 0; i < results.size(); ++i) {
      threads.emplace_back([&, i] {
        go.wait();
        results[i] = LockedPrivateNamespace::open(root, true);
      });
    }
    start.set_value();
    for (auto& t : threads) t.join();
    int holders = 0;
    for (const auto& result : results) {
      if (*result) {
        ++holders;
        continue;
      }
      const PrivateFsError e = result->error();
      EXPECT_TRUE(e == PrivateFsError::Busy || e == PrivateFsError::Unverified ||
                  e == PrivateFsError::Unsafe || e == PrivateFsError::BoundaryChanged)
          << to_string(e);
    }
    EXPECT_LE(holders, 1);
    results.clear();
    ASSERT_TRUE(LockedPrivateNamespace::open(root, false) || LockedPrivateNamespace::open(root, true));
    EXPECT_EQ(ts::read_file(root + "/" + kLock), kContent);
    EXPECT_FALSE(ts::exists(root + "/" + kStaging));
  }
}

// ---- Operations ----------------------------------------------------------------------------------------

TEST_F(Namespace, CreateDirectoryModes) {
  const PrivateDirectory root = open_root();
  EXPECT_EQ(root.create_directory(name("missing"), CreateMode::OpenExisting).error(),
            PrivateFsError::NotFound);
  EXPECT_FALSE(ts::exists(at("missing"))) << "OpenExisting creates nothing";

  auto made = root.create_directory(name("a"), CreateMode::CreateNew);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->is_child());
  EXPECT_EQ(made->path(), at("a"));
  struct stat st {};
  ASSERT_EQ(::lstat(at("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(made->identity(), platform::posix::identity_of(st));

  EXPECT_EQ(root.create_directory(name("a"), CreateMode::CreateNew).error(), PrivateFsError::AlreadyExists);
  auto again = root.create_directory(name("a"), CreateMode::OpenOrCreate);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->identity(), made->identity());
  EXPECT_TRUE(root.open_child_directory(name("a")));
  ASSERT_TRUE(root.create_directory(name("b"), CreateMode::OpenOrCreate));
  EXPECT_TRUE(ts::exists(at("b")));

  // Grandchildren, and a child outliving its parent handle.
  auto grand = made->create_directory(name("c"), CreateMode::CreateNew);
  ASSERT_TRUE(grand);
  EXPECT_EQ(grand->path(), at("a/c"));
  made = std::unexpected(PrivateFsError::Io);
  EXPECT_TRUE(grand->create_new_file(name("f"), "x", 1));

  ts::make_dir(at("wide"), 0755);
  EXPECT_EQ(root.create_directory(name("wide"), CreateMode::CreateNew).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(root.create_directory(name("wide"), CreateMode::OpenExisting).error(), PrivateFsError::Unsafe);
  ts::write_file(at("file"), "x");
  EXPECT_EQ(root.create_directory(name("file"), CreateMode::OpenOrCreate).error(), PrivateFsError::Unsafe);
  EXPECT_TRUE(root.create_new_file(name("still-healthy"), "", 0)) << "plain refusals leave it healthy";
}

TEST_F(Namespace, TheRootRefusesItsReservedNamesInAnyCase) {
  const PrivateDirectory root = open_root();
  auto child = root.create_directory(name("child"), CreateMode::CreateNew);
  ASSERT_TRUE(child);
  for (const std::string& reserved : {kLock, kStaging}) {
    const PrivateComponent exact = name(reserved);
    EXPECT_EQ(root.reject_reserved_name(exact).error(), PrivateFsError::ReservedName);
    EXPECT_EQ(root.create_directory(exact, CreateMode::OpenOrCreate).error(), PrivateFsError::ReservedName);
    EXPECT_EQ(root.create_new_file(exact, "x", 10).error(), PrivateFsError::ReservedName);
    EXPECT_EQ(root.read_optional_regular(exact, 100).error(), PrivateFsError::ReservedName);
    EXPECT_EQ(root.remove_regular(exact).error(), PrivateFsError::ReservedName);
    EXPECT_EQ(root.remove_directory(exact).error(), PrivateFsError::ReservedName);
    // In a child directory they are ordinary names.
    EXPECT_TRUE(child->create_new_file(exact, "x", 10));
    EXPECT_EQ(*child->read_optional_regular(exact, 10), std::optional<std::string>("x"));
    EXPECT_TRUE(*child->remove_regular(exact));
  }
  EXPECT_EQ(ts::read_file(at(kLock)), kContent);
  EXPECT_TRUE(root.create_new_file(name("ok"), "x", 1));
}

TEST_F(Namespace, ReservedNameComparisonIgnoresAsciiCase) {
  // Components are lower case, so the case variants reach the check only through entry names on disk; the
  // comparison itself is what the listing relies on, exercised below.
  const PrivateDirectory root = open_root();
  ts::write_file(at(".CORVANE-private-fs-lock-v1"), kContent);
  EXPECT_EQ(root.list_entry_names(10).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(root.list_components(10).error(), PrivateFsError::Unsafe);
}

TEST_F(Namespace, ListingsHideTheLockFileSortAndKeepTheirLimits) {
  const PrivateDirectory root = open_root();
  EXPECT_TRUE(root.list_components(1)->empty());
  for (const char* entry : {"b", "a-1", "a.1", "a_1"}) ASSERT_TRUE(root.create_new_file(name(entry), "", 0));
  auto listed = root.list_components(4);
  ASSERT_TRUE(listed);
  std::vector<std::string> texts;
  for (const auto& c : *listed) texts.emplace_back(c.as_str());
  EXPECT_EQ(texts, (std::vector<std::string>{"a-1", "a.1", "a_1", "b"}))
      << "exactly the limit, lock file hidden";
  EXPECT_EQ(root.list_components(3).error(), PrivateFsError::Limit);
  EXPECT_EQ(root.list_components(0).error(), PrivateFsError::Limit);
  EXPECT_EQ(root.list_components(4097).error(), PrivateFsError::Limit);
  EXPECT_EQ(root.list_entry_names(0).error(), PrivateFsError::Limit);

  ts::write_file(at("Readme.txt"), "x");
  EXPECT_EQ(root.list_components(10).error(), PrivateFsError::Unsafe);
  auto names = root.list_entry_names(10);
  ASSERT_TRUE(names);
  ASSERT_EQ(names->size(), 5u);
  EXPECT_EQ(names->front().as_str(), "Readme.txt");
  ts::write_file(at("bad:name"), "x");
  EXPECT_EQ(root.list_entry_names(10).error(), PrivateFsError::Unsafe);
  ::unlink(at("bad:name").c_str());
  ts::write_file(at(kStaging), "");
  EXPECT_EQ(root.list_entry_names(10).error(), PrivateFsError::Unsafe) << "a staging file in the root";
  ::unlink(at(kStaging).c_str());

  auto child = root.create_directory(name("child"), CreateMode::CreateNew);
  ASSERT_TRUE(child);
  for (const char* entry : {"x", "y"}) ASSERT_TRUE(child->create_new_file(name(entry), "", 0));
  EXPECT_EQ(child->list_components(1).error(), PrivateFsError::Limit) << "no allowance beyond the limit";
  EXPECT_EQ(child->list_components(2)->size(), 2u);
}

TEST_F(Namespace, CreateNewFileWritesExactlyOnce) {
  const PrivateDirectory root = open_root();
  EXPECT_EQ(root.create_new_file(name("big"), "abc", 2).error(), PrivateFsError::Limit);
  EXPECT_FALSE(ts::exists(at("big")));

  const std::string bytes("line one\n\0binary", 16);
  auto identity = root.create_new_file(name("record"), bytes, 0x4000);
  ASSERT_TRUE(identity);
  struct stat st {};
  ASSERT_EQ(::lstat(at("record").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(*identity, platform::posix::identity_of(st));
  EXPECT_EQ(ts::read_file(at("record")), bytes);

  EXPECT_EQ(root.create_new_file(name("record"), "other", 0x4000).error(), PrivateFsError::AlreadyExists);
  EXPECT_EQ(ts::read_file(at("record")), bytes) << "untouched";
  ts::make_dir(at("dir"));
  EXPECT_EQ(root.create_new_file(name("dir"), "x", 10).error(), PrivateFsError::AlreadyExists);
  ASSERT_EQ(::symlink("/tmp", at("link").c_str()), 0);
  EXPECT_EQ(root.create_new_file(name("link"), "x", 10).error(), PrivateFsError::Unsafe)
      << "an existing link is inspected and refused";
}

TEST_F(Namespace, ReadOptionalRegularHonoursItsLimit) {
  const PrivateDirectory root = open_root();
  EXPECT_EQ(*root.read_optional_regular(name("absent"), 10), std::nullopt);
  ts::write_file(at("big"), std::string(70000, 'b'));
  EXPECT_EQ(root.read_optional_regular(name("big"), 65536).error(), PrivateFsError::Limit);
  EXPECT_EQ(root.metadata_of_regular(name("big"), 70000)->value().size(), 70000u);
  ASSERT_TRUE(root.create_new_file(name("two"), "ab", 2));
  EXPECT_EQ(*root.read_optional_regular(name("two"), 2), std::optional<std::string>("ab"));
  EXPECT_EQ(root.read_optional_regular(name("two"), 1).error(), PrivateFsError::Limit);
  ts::write_file(at("wide"), "x", 0644);
  EXPECT_EQ(root.read_optional_regular(name("wide"), 10).error(), PrivateFsError::Unsafe);
  ts::write_file(at("readonly"), "ro", 0400);
  EXPECT_EQ(*root.read_optional_regular(name("readonly"), 10), std::optional<std::string>("ro"));
}

TEST_F(Namespace, RemoveRegularAndRemoveDirectory) {
  const PrivateDirectory root = open_root();
  EXPECT_FALSE(*root.remove_regular(name("absent")));
  ASSERT_TRUE(root.create_new_file(name("f"), "x", 1));
  EXPECT_TRUE(*root.remove_regular(name("f")));
  EXPECT_FALSE(ts::exists(at("f")));

  EXPECT_FALSE(*root.remove_directory(name("absent")));
  auto full = root.create_directory(name("full"), CreateMode::CreateNew);
  ASSERT_TRUE(full && full->create_new_file(name("entry"), "x", 1));
  EXPECT_EQ(root.remove_directory(name("full")).error(), PrivateFsError::NotEmpty);
  EXPECT_TRUE(ts::exists(at("full/entry")));
  ASSERT_TRUE(root.create_directory(name("empty"), CreateMode::CreateNew));
  EXPECT_TRUE(*root.remove_directory(name("empty")));
  EXPECT_FALSE(ts::exists(at("empty")));
  ts::make_dir(at("readonly"), 0500);
  EXPECT_TRUE(*root.remove_directory(name("readonly")));
  EXPECT_FALSE(ts::exists(at("readonly")));
  ts::make_dir(at("wide"), 0755);
  EXPECT_EQ(root.remove_directory(name("wide")).error(), PrivateFsError::Unsafe);
  EXPECT_TRUE(root.create_new_file(name("healthy"), "", 0));
}

TEST_F(Namespace, AVerifiedPathCallbackKeepsMutationsOutButLetsReadsIn) {
  const PrivateDirectory root = open_root();
  ASSERT_TRUE(root.create_new_file(name("existing"), "data", 10));
  std::promise<void> entered;
  std::promise<void> release;
  std::thread holder([&] {
    auto result = with_verified_path_callback(root, false, [&](const std::string& path) {
      entered.set_value();
      release.get_future().wait();
      return path;
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, root_);
  });
  entered.get_future().wait();
  EXPECT_EQ(root.create_new_file(name("new"), "x", 1).error(), PrivateFsError::InUse);
  EXPECT_EQ(root.remove_regular(name("existing")).error(), PrivateFsError::InUse);
  EXPECT_EQ(root.create_directory(name("d"), CreateMode::OpenOrCreate).error(), PrivateFsError::InUse);
  EXPECT_EQ(*root.read_optional_regular(name("existing"), 10), std::optional<std::string>("data"));
  EXPECT_EQ(root.list_components(10)->size(), 1u);
  release.set_value();
  holder.join();
  EXPECT_TRUE(root.create_new_file(name("new"), "x", 1));

  auto void_result = with_verified_path_callback(root, false, [](const std::string&) {});
  EXPECT_TRUE(void_result);
}

TEST_F(Namespace, ACallbackThatSeesTheRootSwappedLosesItsResult) {
  const PrivateDirectory root = open_root();
  auto result = with_verified_path_callback(root, false, [&](const std::string& path) {
    EXPECT_EQ(::rename(path.c_str(), (base_ / "moved").c_str()), 0);
    ts::make_dir(path);
    return 42;
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), PrivateFsError::BoundaryChanged);
  EXPECT_EQ(root.list_components(10).error(), PrivateFsError::Broken);
}

// ---- Swaps ----------------------------------------------------------------------------------------------

TEST_F(Namespace, AReplacedChildDirectoryBreaksTheNamespace) {
  const PrivateDirectory root = open_root();
  auto child = root.create_directory(name("child"), CreateMode::CreateNew);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->create_new_file(name("a"), "1", 1));
  // Another directory with the same name and mode takes its place.
  ASSERT_EQ(::rename(at("child").c_str(), (base_ / "old-child").c_str()), 0);
  ts::make_dir(at("child"));
  EXPECT_EQ(child->create_new_file(name("b"), "2", 1).error(), PrivateFsError::BoundaryChanged);
  EXPECT_FALSE(ts::exists(at("child/b")));
  EXPECT_FALSE(ts::exists(base_ / "old-child/b"));
  // From now on every handle of the namespace is refused.
  EXPECT_EQ(root.list_components(10).error(), PrivateFsError::Broken);
  EXPECT_EQ(root.read_optional_regular(name("x"), 1).error(), PrivateFsError::Broken);
  EXPECT_EQ(child->list_components(10).error(), PrivateFsError::Broken);
  EXPECT_EQ(root.create_directory(name("child"), CreateMode::OpenExisting).error(), PrivateFsError::Broken);
}

TEST_F(Namespace, ARenamedAndReplacedRootIsDetectedAndReopeningRecovers) {
  {
    const PrivateDirectory root = open_root();
    ASSERT_EQ(::rename(root_.c_str(), (base_ / "old").c_str()), 0);
    ts::make_dir(root_);
    lock_content_into(root_);
    EXPECT_EQ(root.create_new_file(name("f"), "x", 1).error(), PrivateFsError::BoundaryChanged);
    EXPECT_EQ(root.create_new_file(name("f"), "x", 1).error(), PrivateFsError::Broken);
    EXPECT_FALSE(ts::exists(at("f")));
    EXPECT_FALSE(ts::exists(base_ / "old/f"));
  }
  const PrivateDirectory reopened = open_root(false);
  EXPECT_TRUE(reopened.create_new_file(name("f"), "x", 1));
}

// A directory is swapped for a symbolic link between two operations: the next operation is refused, and
// nothing is created where the link points.
struct LinkSwapCase {
  const char* label;
  bool swap_root;          // the namespace root, else the child "child"
  bool link_to_same_node;  // the link leads back to the very directory that was moved away
  friend void PrintTo(const LinkSwapCase& c, std::ostream* os) { *os << c.label; }
};

class LinkSwaps : public Namespace, public ::testing::WithParamInterface<LinkSwapCase> {};

TEST_P(LinkSwaps, AreRefusedNotFollowed) {
  const LinkSwapCase& c = GetParam();
  const PrivateDirectory root = open_root();
  auto child = root.create_directory(name("child"), CreateMode::CreateNew);
  ASSERT_TRUE(child);
  ASSERT_TRUE(child->create_new_file(name("first"), "1", 1));

  const std::string swapped = c.swap_root ? root_ : at("child");
  const std::string moved = base_ / "moved";
  ASSERT_EQ(::rename(swapped.c_str(), moved.c_str()), 0);
  std::string target = moved;
  if (!c.link_to_same_node) {
    target = base_ / "decoy";
    ts::make_dir(target);
    if (c.swap_root) lock_content_into(target);
  }
  ASSERT_EQ(::symlink(target.c_str(), swapped.c_str()), 0);

  const auto second = child->create_new_file(name("second"), "2", 1);
  ASSERT_FALSE(second) << c.label;
  EXPECT_EQ(second.error(), PrivateFsError::BoundaryChanged) << c.label;
  EXPECT_FALSE(ts::exists(target + "/second")) << c.label;
  EXPECT_FALSE(ts::exists(target + "/child/second")) << c.label;
  EXPECT_EQ(root.read_optional_regular(name("x"), 1).error(), PrivateFsError::Broken);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkSwaps,
                         ::testing::Values(LinkSwapCase{"child to a decoy", false, false},
                                           LinkSwapCase{"child to itself", false, true},
                                           LinkSwapCase{"root to a decoy", true, false},
                                           LinkSwapCase{"root to itself", true, true}));

// Permissions widened, an access list added or the lock file replaced between two operations: the next
// operation proves the namespace and refuses.
struct ChangeCase {
  const char* label;
  void (*change)(const std::string& root);
  friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.label; }
};

class BoundaryChanges : public Namespace, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(BoundaryChanges, BreakTheNamespace) {
  const PrivateDirectory root = open_root();
  auto child = root.create_directory(name("child"), CreateMode::CreateNew);
  ASSERT_TRUE(child);
  GetParam().change(root_);
  const auto created = child->create_new_file(name("f"), "x", 1);
  ASSERT_FALSE(created) << GetParam().label;
  EXPECT_EQ(created.error(), PrivateFsError::BoundaryChanged) << GetParam().label;
  EXPECT_FALSE(ts::exists(at("child/f")));
  EXPECT_EQ(root.list_components(10).error(), PrivateFsError::Broken);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoundaryChanges,
    ::testing::Values(
        ChangeCase{"root widened to 0750", [](const std::string& root) { ::chmod(root.c_str(), 0750); }},
        ChangeCase{"child widened to 0755",
                   [](const std::string& root) { ::chmod((root + "/child").c_str(), 0755); }},
        ChangeCase{"child narrowed to 0500",
                   [](const std::string& root) { ::chmod((root + "/child").c_str(), 0500); }},
        ChangeCase{"access list on the child",
                   [](const std::string& root) {
                     if (!ts::set_extended_acl(root + "/child", "system.posix_acl_access")) std::abort();
                   }},
        ChangeCase{"lock file widened to 0644",
                   [](const std::string& root) { ::chmod((root + "/" + kLock).c_str(), 0644); }},
        ChangeCase{"lock file replaced by a copy", [](const std::string& root) {
                     ts::write_file(root + "/copy", kContent);
                     ::rename((root + "/copy").c_str(), (root + "/" + kLock).c_str());
                   }}));

TEST_F(Namespace, AFileSwappedForALinkIsNotRead) {
  const PrivateDirectory root = open_root();
  ts::write_file(base_ / "secret", "outside");
  ASSERT_EQ(::symlink((base_ / "secret").c_str(), at("f").c_str()), 0);
  EXPECT_EQ(root.read_optional_regular(name("f"), 100).error(), PrivateFsError::Unsafe);
  EXPECT_EQ(root.remove_regular(name("f")).error(), PrivateFsError::Unsafe);
  EXPECT_TRUE(ts::exists(base_ / "secret"));
}

// ---- As an ordinary user --------------------------------------------------------------------------------

// Root ignores permission bits, so these run in a child process as uid 65534, where the kernel refuses
// what the modes forbid. Each step returns its own number on failure.
TEST_F(Namespace, BehavesTheSameForAnUnprivilegedUser) {
  if (ts::running_as_root()) {
    ASSERT_EQ(::chown(base_.path().c_str(), ts::kNobody, ts::kNobody), 0);
  }
  const std::string root = root_;
  const int status = ts::run_unprivileged([&]() -> int {
    {
      auto opened = LockedPrivateNamespace::open(root, true);
      if (!opened) return 1;
      if (!opened->create_new_file(name("f"), "x", 1)) return 2;
      if (::mkdir((root + "/ro").c_str(), 0700) != 0 || ::chmod((root + "/ro").c_str(), 0500) != 0) return 3;
      auto removed = opened->remove_directory(name("ro"));
      if (!removed || !*removed) return 4;
      auto read = opened->read_optional_regular(name("f"), 1);
      if (!read || *read != std::optional<std::string>("x")) return 5;
    }
    if (::chmod((root + "/" + kLock).c_str(), 0400) != 0) return 6;
    auto refused = LockedPrivateNamespace::open(root, false);
    if (refused || refused.error() != PrivateFsError::Unsafe) return 7;
    return 0;
  });
  EXPECT_EQ(status, 0) << "failed at step " << status;
}

}  // namespace
}  // namespace corvane_private_fs::private_namespace
