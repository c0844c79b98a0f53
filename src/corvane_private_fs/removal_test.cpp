#include "corvane_private_fs/removal.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "corvane_base/error.hpp"
#include "corvane_private_fs/private_namespace.hpp"
#include "corvane_private_fs/test_support.hpp"

namespace corvane_private_fs::removal {
namespace {

// ---- Another process's step at an exact moment ------------------------------------------------------------
//
// The library is linked statically into this test program, so the renameat2 and unlinkat defined below take
// the place of the C library's for its calls. They make the system call; while an ArmedStep lives, the next
// call of its kind on its name first runs its step (what another process of the same user could do at that
// instant, with the same plain calls).
enum class Call : std::uint8_t { Rename, Unlink };

std::atomic<bool> armed{false};
Call armed_call = Call::Rename;
std::string armed_name;
std::function<void()> armed_step;

void run_if_armed(Call call, const char* name) {
  if (!armed.load() || armed_call != call || armed_name != name) return;
  armed.store(false);  // one shot; the step's own calls pass straight through
  armed_step();
}

class ArmedStep {
 public:
  ArmedStep(Call call, std::string name, std::function<void()> step) {
    armed_call = call;
    armed_name = std::move(name);
    armed_step = std::move(step);
    armed.store(true);
  }
  ArmedStep(const ArmedStep&) = delete;
  ArmedStep& operator=(const ArmedStep&) = delete;
  ~ArmedStep() { armed.store(false); }
  bool ran() const { return !armed.load(); }
};

}  // namespace
}  // namespace corvane_private_fs::removal

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  corvane_private_fs::removal::run_if_armed(corvane_private_fs::removal::Call::Rename, to);
  return static_cast<int>(::syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}

extern "C" int unlinkat(int dir, const char* name, int flags) noexcept {
  corvane_private_fs::removal::run_if_armed(corvane_private_fs::removal::Call::Unlink, name);
  return static_cast<int>(::syscall(SYS_unlinkat, dir, name, flags));
}

namespace corvane_private_fs::removal {
namespace {

namespace ts = test_support;
using platform::posix::Fd;
using private_namespace::CreateMode;
using private_namespace::LockedPrivateNamespace;
using private_namespace::PrivateDirectory;

const std::string kStaging(kStagingName);

PrivateComponent component(const std::string& text) {
  auto built = PrivateComponent::create(text);
  if (!built) std::abort();
  return *built;
}

Fd open_node(const std::string& path) {
  return Fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
}

// Whether the held node has been removed: a regular file has no link left; a directory is dead.
bool is_removed(const Fd& node) {
  struct stat st {};
  if (::fstat(node.get(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return st.st_nlink == 0;
  std::array<char, 512> buffer{};
  ::lseek(node.get(), 0, SEEK_SET);
  return ::getdents64(node.get(), buffer.data(), buffer.size()) < 0 && errno == ENOENT;
}

nlink_t links(const Fd& node) {
  struct stat st {};
  return ::fstat(node.get(), &st) == 0 ? st.st_nlink : 0;
}

bool is_broken(const PrivateDirectory& directory) {
  const auto probe = directory.read_optional_regular(component("probe"), 1);
  return !probe && probe.error() == PrivateFsError::Broken;
}

// A namespace whose root holds the entry "victim", to be removed, and beside it "other", a node the
// removal must never take. For a file, "other" is a second link of a file outside the namespace (so the
// checks refuse it for its link count); for a directory, an empty directory of mode 0755. The test holds
// both nodes open, to see afterwards which one went.
class Scene {
 public:
  explicit Scene(Kind kind) : kind_(kind) {
    auto opened = LockedPrivateNamespace::open(path_, true);
    if (!opened) std::abort();
    root_.emplace(std::move(*opened));
    if (kind == Kind::Regular) {
      if (!root_->create_new_file(component("victim"), "v", 1)) std::abort();
      ts::write_file(base_ / "outside", "o");
      if (::link((base_ / "outside").c_str(), at("other").c_str()) != 0) std::abort();
    } else {
      if (!root_->create_directory(component("victim"), CreateMode::CreateNew)) std::abort();
      ts::make_dir(at("other"), 0755);
    }
    victim_ = open_node(at("victim"));
    other_ = open_node(at("other"));
    directory_ = Fd(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!victim_ || !other_ || !directory_) std::abort();
    other_links_ = links(other_);
  }

  corvane_base::Result<bool, PrivateFsError> remove() const {
    return kind_ == Kind::Regular ? root_->remove_regular(component("victim"))
                                  : root_->remove_directory(component("victim"));
  }
  // Exchanges two names of the root, as another process could.
  bool exchange(const char* a, const char* b) const {
    return ::renameat2(directory_.get(), a, directory_.get(), b, RENAME_EXCHANGE) == 0;
  }

  std::string at(const std::string& name) const { return path_ + "/" + name; }
  const PrivateDirectory& root() const { return *root_; }
  bool victim_removed() const { return is_removed(victim_); }
  // "other" is intact: not removed, and for a file no link of it lost (nor the outside name).
  bool other_intact() const {
    return !is_removed(other_) && links(other_) == other_links_ &&
           (kind_ == Kind::Directory || ts::exists(base_ / "outside"));
  }

 private:
  Kind kind_;
  ts::TempDir base_;
  std::string path_ = base_ / "ns";
  std::optional<PrivateDirectory> root_;
  Fd victim_;
  Fd other_;
  Fd directory_;
  nlink_t other_links_ = 0;
};

// ---- A real race ------------------------------------------------------------------------------------------

struct RaceCase {
  const char* label;
  Kind kind;
  friend void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.label; }
};

class ExchangeRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ExchangeRace, NeverRemovesANodeItDidNotCheck) {
  // Another thread exchanges "victim" and "other" as fast as it can while the removal runs. Each round the
  // removal either removes the node it checked and says so; or its checks met "other" and it refused before
  // changing anything (Unsafe, the namespace healthy); or it found the exchange, changed nothing that it
  // cannot prove and marked the namespace broken. It never takes "other". (About one round in five lands
  // between the checks and the removal on an idle machine.)
  constexpr int kRounds = 150;
  int interfered = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Scene scene(GetParam().kind);
    if (!scene.exchange("victim", "other") || !scene.exchange("victim", "other"))
      GTEST_SKIP() << "the file system cannot exchange names";
    std::atomic<bool> stop{false};
    std::atomic<int> exchanges{0};
    std::thread attacker([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        if (scene.exchange("victim", "other")) exchanges.fetch_add(1);
      }
    });
    while (exchanges.load() == 0) std::this_thread::yield();
    const auto result = scene.remove();
    stop.store(true);
    attacker.join();

    const std::string context = std::string(GetParam().label) + ", round " + std::to_string(round) + ": " +
                                (result ? "removed" : std::string(to_string(result.error())));
    ASSERT_TRUE(scene.other_intact()) << context;
    if (result) {
      ASSERT_TRUE(*result) << context;
      ASSERT_TRUE(scene.victim_removed()) << context;
      ASSERT_FALSE(is_broken(scene.root())) << context;
      ASSERT_FALSE(ts::exists(scene.at(kStaging))) << context;
      continue;
    }
    switch (result.error()) {
      case PrivateFsError::Unsafe:
        ASSERT_FALSE(scene.victim_removed()) << context;
        ASSERT_FALSE(is_broken(scene.root())) << context;
        ASSERT_FALSE(ts::exists(scene.at(kStaging))) << context;
        break;
      case PrivateFsError::BoundaryChanged:
        ASSERT_FALSE(scene.victim_removed()) << context;
        ASSERT_TRUE(is_broken(scene.root())) << context;
        ASSERT_FALSE(ts::exists(scene.at(kStaging))) << context << ": what was moved is moved back";
        ++interfered;
        break;
      case PrivateFsError::Unverified:
        ASSERT_TRUE(is_broken(scene.root())) << context;
        ++interfered;
        break;
      default:
        FAIL() << context;
    }
  }
  RecordProperty("interfered_rounds", interfered);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExchangeRace,
    ::testing::Values(RaceCase{"a file and a second link of an outside file", Kind::Regular},
                      RaceCase{"a directory and a directory of mode 0755", Kind::Directory}));

// ---- The same steps at exact moments ----------------------------------------------------------------------

struct MomentCase {
  const char* label;
  Kind kind;
  bool before_unlink;  // else: just before the entry is moved to the staging name
  friend void PrintTo(const MomentCase& c, std::ostream* os) { *os << c.label; }
};

class ExchangeAtAMoment : public ::testing::TestWithParam<MomentCase> {};

TEST_P(ExchangeAtAMoment, IsFoundAndReported) {
  const MomentCase& c = GetParam();
  const Scene scene(c.kind);
  if (!c.before_unlink) {
    // The checked name is exchanged after the checks, just before the move: what reaches the staging name
    // is "other". It is not unlinked but moved back, and nothing is removed.
    const ArmedStep step(Call::Rename, kStaging, [&] { ASSERT_TRUE(scene.exchange("victim", "other")); });
    const auto result = scene.remove();
    EXPECT_TRUE(step.ran()) << c.label;
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), PrivateFsError::BoundaryChanged) << c.label;
    EXPECT_TRUE(scene.other_intact()) << c.label;
    EXPECT_FALSE(scene.victim_removed()) << c.label;
    EXPECT_FALSE(ts::exists(scene.at(kStaging))) << c.label;
  } else {
    // The staging name itself is exchanged between its proof and the unlink, so the unlink takes "other".
    // No call can prevent that; the removal sees that the checked node is still linked and says so.
    const ArmedStep step(Call::Unlink, kStaging,
                         [&] { ASSERT_TRUE(scene.exchange(kStaging.c_str(), "other")); });
    const auto result = scene.remove();
    EXPECT_TRUE(step.ran()) << c.label;
    ASSERT_FALSE(result) << c.label;
    EXPECT_EQ(result.error(), PrivateFsError::Unverified) << c.label;
    EXPECT_FALSE(scene.victim_removed()) << c.label;
    EXPECT_FALSE(scene.other_intact()) << c.label << ": the loss it can only report";
  }
  EXPECT_TRUE(is_broken(scene.root())) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, ExchangeAtAMoment,
                         ::testing::Values(MomentCase{"file, before the move", Kind::Regular, false},
                                           MomentCase{"directory, before the move", Kind::Directory, false},
                                           MomentCase{"file, before the unlink", Kind::Regular, true},
                                           MomentCase{"directory, before the unlink", Kind::Directory,
                                                      true}));

TEST(Removal, ADirectoryThatGainsAnEntryBeforeTheUnlinkIsPutBack) {
  // An entry appears after the emptiness check: the unlink refuses, and the directory goes back under its
  // name with the entry in it. Nothing was removed, so this is a plain NotEmpty and the namespace stays
  // healthy.
  const Scene scene(Kind::Directory);
  const ArmedStep step(Call::Unlink, kStaging, [&] { ts::write_file(scene.at(kStaging) + "/late", "x"); });
  const auto result = scene.remove();
  EXPECT_TRUE(step.ran());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), PrivateFsError::NotEmpty);
  EXPECT_TRUE(ts::exists(scene.at("victim/late")));
  EXPECT_FALSE(ts::exists(scene.at(kStaging)));
  EXPECT_FALSE(is_broken(scene.root()));
}

// ---- Leftovers --------------------------------------------------------------------------------------------

// What a removal that died between the move and the unlink leaves under the staging name, and foreign
// things found there instead.
enum class Where : std::uint8_t {
  Root,     // dealt with by the next open
  Child,    // by the next removal in the directory "child"
  Removed,  // inside the empty directory "d", by the removal of "d"
};

struct LeftoverCase {
  const char* label;
  Where where;
  void (*make)(const std::string& staging, const std::string& outside);
  bool cleared;  // what a removal leaves: cleared; anything else: refused, and it stays
  friend void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.label; }
};

void private_file(const std::string& staging, const std::string&) {
  ts::write_file(staging, "record");
}
void read_only_file(const std::string& staging, const std::string&) {
  ts::write_file(staging, "record", 0400);
}
void empty_directory(const std::string& staging, const std::string&) {
  ts::make_dir(staging);
}
void read_only_directory(const std::string& staging, const std::string&) {
  ts::make_dir(staging, 0500);
}
void linked_file(const std::string& staging, const std::string& outside) {
  ts::write_file(outside, "outside");
  if (::link(outside.c_str(), staging.c_str()) != 0) std::abort();
}
void wide_file(const std::string& staging, const std::string&) {
  ts::write_file(staging, "record", 0644);
}
void occupied_directory(const std::string& staging, const std::string&) {
  ts::make_dir(staging);
  ts::write_file(staging + "/entry", "x");
}
void symbolic_link(const std::string& staging, const std::string& outside) {
  ts::write_file(outside, "outside");
  if (::symlink(outside.c_str(), staging.c_str()) != 0) std::abort();
}

class Leftovers : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, AreClearedOnlyWhenARemovalLeftThem) {
  const LeftoverCase& c = GetParam();
  ts::TempDir base;
  const std::string root_path = base / "ns";
  {
    auto root = LockedPrivateNamespace::open(root_path, true);
    ASSERT_TRUE(root);
    auto child = root->create_directory(component("child"), CreateMode::CreateNew);
    ASSERT_TRUE(child && child->create_new_file(component("f"), "x", 1));
    ASSERT_TRUE(root->create_directory(component("d"), CreateMode::CreateNew));
  }
  const std::string directory = c.where == Where::Root    ? root_path
                                : c.where == Where::Child ? root_path + "/child"
                                                          : root_path + "/d";
  const std::string staging = directory + "/" + kStaging;
  c.make(staging, base / "outside");
  struct stat before {};
  ASSERT_EQ(::lstat(staging.c_str(), &before), 0);
  struct stat outside_before {};
  const bool has_outside = ::lstat((base / "outside").c_str(), &outside_before) == 0;

  auto root = LockedPrivateNamespace::open(root_path, false);
  switch (c.where) {
    case Where::Root:
      if (c.cleared) {
        ASSERT_TRUE(root) << c.label << ": " << to_string(root.error());
        EXPECT_FALSE(ts::exists(staging)) << c.label;
        EXPECT_EQ(root->list_components(10)->size(), 2u) << c.label;
      } else {
        ASSERT_FALSE(root) << c.label;
        EXPECT_EQ(root.error(), PrivateFsError::Unsafe) << c.label;
      }
      break;
    case Where::Child: {
      ASSERT_TRUE(root) << c.label;
      auto child = root->open_child_directory(component("child"));
      ASSERT_TRUE(child);
      EXPECT_EQ(child->list_entry_names(10).error(), PrivateFsError::Unsafe) << c.label << ": it shows";
      const auto removed = child->remove_regular(component("f"));
      if (c.cleared) {
        ASSERT_TRUE(removed) << c.label << ": " << to_string(removed.error());
        EXPECT_TRUE(*removed);
        EXPECT_FALSE(ts::exists(staging)) << c.label;
        EXPECT_FALSE(ts::exists(directory + "/f")) << c.label;
        EXPECT_TRUE(child->list_entry_names(10)->empty()) << c.label;
      } else {
        ASSERT_FALSE(removed) << c.label;
        EXPECT_EQ(removed.error(), PrivateFsError::Unsafe) << c.label;
        EXPECT_TRUE(ts::exists(directory + "/f")) << c.label;
      }
      break;
    }
    case Where::Removed: {
      ASSERT_TRUE(root) << c.label;
      const auto removed = root->remove_directory(component("d"));
      if (c.cleared) {
        ASSERT_TRUE(removed) << c.label << ": " << to_string(removed.error());
        EXPECT_TRUE(*removed);
        EXPECT_FALSE(ts::exists(directory)) << c.label;
      } else {
        ASSERT_FALSE(removed) << c.label;
        EXPECT_EQ(removed.error(), PrivateFsError::NotEmpty) << c.label;
      }
      break;
    }
  }
  if (!c.cleared) {
    struct stat after {};
    ASSERT_EQ(::lstat(staging.c_str(), &after), 0) << c.label << ": it stays";
    EXPECT_EQ(platform::posix::identity_of(after), platform::posix::identity_of(before)) << c.label;
    if (root) {
      EXPECT_TRUE(root->create_new_file(component("healthy"), "", 0)) << c.label << ": a plain refusal";
    }
  }
  if (has_outside) {
    struct stat outside_after {};
    ASSERT_EQ(::lstat((base / "outside").c_str(), &outside_after), 0) << c.label;
    EXPECT_EQ(outside_after.st_nlink, outside_before.st_nlink) << c.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Leftovers,
    ::testing::Values(
        LeftoverCase{"root: a private file", Where::Root, private_file, true},
        LeftoverCase{"root: a read-only private file", Where::Root, read_only_file, true},
        LeftoverCase{"root: an empty private directory", Where::Root, empty_directory, true},
        LeftoverCase{"root: an empty read-only directory", Where::Root, read_only_directory, true},
        LeftoverCase{"root: a file with a second link", Where::Root, linked_file, false},
        LeftoverCase{"root: a file of mode 0644", Where::Root, wide_file, false},
        LeftoverCase{"root: a directory with an entry", Where::Root, occupied_directory, false},
        LeftoverCase{"root: a symbolic link", Where::Root, symbolic_link, false},
        LeftoverCase{"child: a private file", Where::Child, private_file, true},
        LeftoverCase{"child: an empty read-only directory", Where::Child, read_only_directory, true},
        LeftoverCase{"child: a file with a second link", Where::Child, linked_file, false},
        LeftoverCase{"child: a directory with an entry", Where::Child, occupied_directory, false},
        LeftoverCase{"removed directory: a private file", Where::Removed, private_file, true},
        LeftoverCase{"removed directory: a file with a second link", Where::Removed, linked_file, false}));

}  // namespace
}  // namespace corvane_private_fs::removal
