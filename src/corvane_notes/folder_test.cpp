#include "corvane_notes/folder.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_base/temp_dir.hpp"

namespace corvane_notes::folder {
namespace {

namespace fs = std::filesystem;

using Scratch = corvane_base::TempDir;

void put(const std::string& path, std::string_view bytes, mode_t mode = 0600) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::fchmod(fd, mode), 0);
  ::close(fd);
}

std::string contents(const std::string& path) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "<absent>";
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return out;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

// The outcome of an operation as a text: "ok", the refusal's message, or the system error's name.
template <class T>
std::string outcome(const FolderResult<T>& result) {
  if (result) return "ok";
  if (const auto* system = std::get_if<SystemError>(&result.error().value)) {
    switch (system->code) {
      case ENOENT:
        return "ENOENT";
      case EEXIST:
        return "EEXIST";
      default:
        return "errno " + std::to_string(system->code);
    }
  }
  return to_string(result.error());
}

Folder open_folder(const Scratch& scratch, std::string_view name = "Notes") {
  const std::string root = scratch / name;
  EXPECT_TRUE(ensure_directory(root));
  auto folder = Folder::open(root);
  EXPECT_TRUE(folder) << outcome(folder);
  return std::move(*folder);
}

TEST(Folder, ErrorsKeepTheirKindAndMessage) {
  const struct {
    FolderError error;
    std::errc kind;
    std::string text;
  } cases[] = {
      {{Refusal::OutsideFolder}, std::errc::invalid_argument, "note path outside the folder"},
      {{Refusal::NotRegular}, std::errc::invalid_argument, "not a regular note file"},
      {{Refusal::NameTaken}, std::errc::file_exists, "name taken"},
      {{Refusal::NoTemporaryName}, std::errc::file_exists, "no temporary name"},
      {{SystemError{ENOENT}}, std::errc::no_such_file_or_directory, "No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(to_string(c.error), c.text);
  }
}

TEST(Folder, CreateReadStatAndRemoveANote) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";

  const auto made = folder.create("Work/Plans/Q3.md", "# Q3\n", 1'700'000'000'123);
  ASSERT_TRUE(made) << outcome(made);
  EXPECT_EQ(made->size, 5);
  EXPECT_EQ(made->modified, 1'700'000'000'123);
  ASSERT_TRUE(made->identity.has_value());
  EXPECT_GT(made->created, 0);
  EXPECT_EQ(mode_of(root + "/Work/Plans/Q3.md"), 0600u);
  EXPECT_EQ(mode_of(root + "/Work"), 0700u);
  EXPECT_EQ(mode_of(root + "/Work/Plans"), 0700u);

  struct stat st {};
  ASSERT_EQ(::stat((root + "/Work/Plans/Q3.md").c_str(), &st), 0);
  EXPECT_EQ(made->identity->ino, st.st_ino);
  EXPECT_EQ(made->identity->dev, static_cast<std::int64_t>(st.st_dev));

  const auto read = folder.read("Work/Plans/Q3.md");
  ASSERT_TRUE(read) << outcome(read);
  EXPECT_EQ(read->bytes, "# Q3\n");
  EXPECT_EQ(read->stat, *made);
  EXPECT_EQ(folder.stat("Work/Plans/Q3.md").value(), *made);
  EXPECT_EQ(folder.resolve("Work/Plans/Q3.md").value(), root + "/Work/Plans/Q3.md");
  EXPECT_EQ(folder.resolve("Work/Absent.md").value(),
            root + "/Work/Absent.md");  // the last part is not looked at

  // Creation never replaces: the file that is there stays as it was.
  EXPECT_EQ(outcome(folder.create("Work/Plans/Q3.md", "other")), "EEXIST");
  EXPECT_EQ(contents(root + "/Work/Plans/Q3.md"), "# Q3\n");

  const auto empty = folder.create("Empty.md", "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0);
  EXPECT_EQ(folder.read("Empty.md").value().bytes, "");

  EXPECT_EQ(outcome(folder.remove("Work/Plans/Q3.md")), "ok");
  EXPECT_FALSE(present(root + "/Work/Plans/Q3.md"));
  EXPECT_EQ(outcome(folder.stat("Work/Plans/Q3.md")), "ENOENT");
  EXPECT_EQ(outcome(folder.read("Work/Plans/Q3.md")), "ENOENT");
  EXPECT_EQ(outcome(folder.remove("Work/Plans/Q3.md")), "ENOENT");
  EXPECT_EQ(outcome(folder.stat("Nowhere/Q3.md")), "ENOENT");
  EXPECT_EQ(outcome(folder.resolve("Nowhere/Q3.md")), "ENOENT");
}

TEST(Folder, ReadTakesOneByteMoreThanOneMebibyte) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  std::string big(2 * 1024 * 1024, 'x');
  big[kReadLimit - 1] = 'y';
  put(scratch / "Notes/Big.md", big);
  const auto read = folder.read("Big.md");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes.size(), kReadLimit);
  EXPECT_EQ(read->bytes.back(), 'y');
  EXPECT_EQ(read->stat.size, static_cast<std::int64_t>(big.size()));

  put(scratch / "Notes/Exact.md", std::string(kReadLimit - 1, 'z'));
  EXPECT_EQ(folder.read("Exact.md").value().bytes.size(), kReadLimit - 1);
}

TEST(Folder, RefusesPathsAndNodesThatAreNotNotes) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  fs::create_directory(root + "/Dir.md");
  put(scratch / "outside.md", "outside");
  fs::create_symlink(scratch / "outside.md", root + "/Link.md");
  fs::create_directory(scratch / "elsewhere");
  put(scratch / "elsewhere/x.md", "elsewhere");
  fs::create_symlink(scratch / "elsewhere", root + "/Linked");
  put(root + "/File", "not a folder");
  ASSERT_EQ(::mkfifo((root + "/Pipe.md").c_str(), 0600), 0);

  using Operation = std::function<std::string(std::string_view)>;
  const std::pair<std::string_view, Operation> operations[] = {
      {"resolve", [&](std::string_view p) { return outcome(folder.resolve(p)); }},
      {"read", [&](std::string_view p) { return outcome(folder.read(p)); }},
      {"stat", [&](std::string_view p) { return outcome(folder.stat(p)); }},
      {"create", [&](std::string_view p) { return outcome(folder.create(p, "new")); }},
      {"replace", [&](std::string_view p) { return outcome(folder.replace(p, "new")); }},
      {"rename from", [&](std::string_view p) { return outcome(folder.rename(p, "Moved.md")); }},
      {"remove", [&](std::string_view p) { return outcome(folder.remove(p)); }},
      {"ensure_parents", [&](std::string_view p) { return outcome(folder.ensure_parents(p)); }},
  };
  const std::string outside = "note path outside the folder";
  const std::string wrong = "not a regular note file";
  const struct {
    std::string_view path;
    std::string_view operation;  // empty: every operation
    std::string expected;
  } cases[] = {
      {"../outside.md", "", outside},
      {"/etc/passwd.md", "", outside},
      {"a//b.md", "", outside},
      {".hidden/a.md", "", outside},
      {"a.txt", "", outside},
      // a link or a file where a folder must be: refused however it is reached
      {"Linked/x.md", "", wrong},
      {"File/x.md", "", wrong},
      // the wrong kind of node where the note file must be
      {"Link.md", "read", wrong},
      {"Link.md", "stat", wrong},
      {"Link.md", "replace", wrong},
      {"Link.md", "rename from", wrong},
      {"Link.md", "remove", wrong},
      {"Link.md", "create", "EEXIST"},
      {"Dir.md", "read", wrong},
      {"Dir.md", "stat", wrong},
      {"Dir.md", "replace", wrong},
      {"Dir.md", "remove", wrong},
      {"Pipe.md", "read", wrong},  // and without waiting for a writer
      {"Pipe.md", "replace", wrong},
  };
  for (const auto& c : cases) {
    for (const auto& [name, operation] : operations) {
      if (!c.operation.empty() && c.operation != name) continue;
      if (c.operation.empty() && name == "ensure_parents" && c.path == "File/x.md") continue;
      EXPECT_EQ(operation(c.path), c.expected) << name << " " << c.path;
    }
  }
  EXPECT_EQ(outcome(folder.rename("Moved.md", "Linked/x.md")), "ENOENT");
  put(root + "/Real.md", "real");
  EXPECT_EQ(outcome(folder.rename("Real.md", "Linked/x.md")), wrong);
  EXPECT_EQ(outcome(folder.rename("Real.md", "File/x.md")), wrong);
  EXPECT_EQ(outcome(folder.rename("Real.md", "../x.md")), outside);

  // Nothing outside the folder was read through, written or moved, and nothing was made inside.
  EXPECT_EQ(contents(scratch / "outside.md"), "outside");
  EXPECT_EQ(entries(scratch / "elsewhere"), std::vector<std::string>{"x.md"});
  EXPECT_EQ(contents(scratch / "elsewhere/x.md"), "elsewhere");
  EXPECT_EQ(entries(root),
            (std::vector<std::string>{"Dir.md", "File", "Link.md", "Linked", "Pipe.md", "Real.md"}));
  EXPECT_EQ(contents(root + "/Real.md"), "real");
}

TEST(Folder, TheRootMustBeARealFolder) {
  Scratch scratch;
  fs::create_directory(scratch / "Real");
  fs::create_directory_symlink(scratch / "Real", scratch / "Alias");
  put(scratch / "File", "x");
  EXPECT_EQ(outcome(Folder::open(scratch / "Alias")), "not a regular note file");
  EXPECT_EQ(outcome(Folder::open(scratch / "File")), "not a regular note file");
  EXPECT_EQ(outcome(Folder::open(scratch / "Absent")), "ENOENT");
  EXPECT_EQ(outcome(Folder::open(scratch / "Real")), "ok");
}

TEST(Folder, EnsureDirectoryMakesOnlyPrivateFolders) {
  Scratch scratch;
  fs::create_directory(scratch / "Real");
  fs::create_directory_symlink(scratch / "Real", scratch / "Alias");
  put(scratch / "File", "x");
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"New", "ok"},
      {"Real", "ok"},
      {"Alias", "not a regular note file"},
      {"File", "not a regular note file"},
      {"Missing/Child", "ENOENT"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(ensure_directory(scratch / c.name)), c.expected) << c.name;
  EXPECT_EQ(mode_of(scratch / "New"), 0700u);
  EXPECT_EQ(outcome(ensure_directory(scratch / "New")), "ok");
  EXPECT_EQ(outcome(sync_directory(scratch / "New")), "ok");
  EXPECT_EQ(outcome(sync_directory(scratch / "Missing")), "ENOENT");
  EXPECT_FALSE(present(scratch / "Missing"));
}

TEST(Folder, ReplaceWritesAtomicallyAndKeepsThePermissionBits) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  fs::create_directory(root + "/Work");
  put(root + "/Work/Shopping list.md", "old", 0640);
  const auto before = folder.stat("Work/Shopping list.md").value();

  const auto after = folder.replace("Work/Shopping list.md", "new bytes");
  ASSERT_TRUE(after) << outcome(after);
  EXPECT_EQ(contents(root + "/Work/Shopping list.md"), "new bytes");
  EXPECT_EQ(after->size, 9);
  EXPECT_NE(after->identity, before.identity);  // a new file took the name in one step
  EXPECT_EQ(mode_of(root + "/Work/Shopping list.md"), 0640u);
  EXPECT_EQ(entries(root + "/Work"), std::vector<std::string>{"Shopping list.md"});  // no temporary left

  EXPECT_EQ(outcome(folder.replace("Work/Absent.md", "x")), "ENOENT");
  EXPECT_EQ(entries(root + "/Work"), std::vector<std::string>{"Shopping list.md"});
}

TEST(Folder, ReplaceWritesANoteWhoseNameHasTheLongestStem) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  std::string stem;
  for (int i = 0; i < 126; ++i) stem += "\u00e9";  // 252 bytes: with ".md" a name of the largest size
  put(root + "/" + stem + ".md", "old");

  const auto after = folder.replace(stem + ".md", "new");
  ASSERT_TRUE(after) << outcome(after);
  EXPECT_EQ(contents(root + "/" + stem + ".md"), "new");
  EXPECT_EQ(entries(root), std::vector<std::string>{stem + ".md"});
}

TEST(Folder, ReplaceGivesUpWhenEveryTemporaryNameIsTaken) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  put(root + "/Plan.md", "plan");
  const std::string prefix = root + "/.Plan." + std::to_string(::getpid()) + ".";
  for (int n = 0; n < kTemporaryAttempts; ++n) put(prefix + std::to_string(n) + ".corvane-save", "stale");

  EXPECT_EQ(outcome(folder.replace("Plan.md", "new")), "no temporary name");
  EXPECT_EQ(contents(root + "/Plan.md"), "plan");
  EXPECT_EQ(entries(root).size(), 17u);

  // One free name is enough, and the stale ones are left as they were.
  ASSERT_EQ(::unlink((prefix + "15.corvane-save").c_str()), 0);
  EXPECT_EQ(outcome(folder.replace("Plan.md", "new")), "ok");
  EXPECT_EQ(contents(root + "/Plan.md"), "new");
  EXPECT_EQ(contents(prefix + "0.corvane-save"), "stale");
  EXPECT_EQ(entries(root).size(), 16u);
}

// The temporary file of a replace is created with mode 0600, not created open to others and narrowed
// afterwards: with the umask cleared, a file created 0666 would need a permission change before it could
// take the place of a 0600 note, and inotify reports every such change as IN_ATTRIB.
TEST(Folder, ReplaceCreatesItsTemporaryFilePrivate) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  put(root + "/Diary.md", "secret", 0600);

  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, root.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO), 0);
  const mode_t old_umask = ::umask(0);
  const auto replaced = folder.replace("Diary.md", "more secret");
  ::umask(old_umask);
  ASSERT_TRUE(replaced) << outcome(replaced);

  std::vector<std::string> events;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      const std::string name = event->len > 0 ? std::string(event->name) : std::string();
      const std::string kind = (event->mask & IN_CREATE)   ? "create "
                               : (event->mask & IN_ATTRIB) ? "attrib "
                                                           : "moved_to ";
      events.push_back(kind + name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  const std::string temporary = ".Diary." + std::to_string(::getpid()) + ".0.corvane-save";
  EXPECT_EQ(events, (std::vector<std::string>{"create " + temporary, "moved_to Diary.md"}));
  EXPECT_EQ(mode_of(root + "/Diary.md"), 0600u);
  EXPECT_EQ(contents(root + "/Diary.md"), "more secret");
}

TEST(Folder, RenameMovesIntoTheTrashAndNeverOverwrites) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  ASSERT_TRUE(folder.create("Work/Plan.md", "plan"));
  ASSERT_TRUE(folder.create("Other.md", "other"));
  const auto plan = folder.stat("Work/Plan.md").value();

  // Into the trash, keeping the folder below it; the file is the same file at its new place.
  const auto trashed = folder.rename("Work/Plan.md", ".trash/Work/Plan.md");
  ASSERT_TRUE(trashed) << outcome(trashed);
  EXPECT_EQ(trashed->identity, plan.identity);
  EXPECT_EQ(contents(root + "/.trash/Work/Plan.md"), "plan");
  EXPECT_FALSE(present(root + "/Work/Plan.md"));
  EXPECT_EQ(mode_of(root + "/.trash"), 0700u);

  // Onto another note: refused, nothing moves.
  EXPECT_EQ(outcome(folder.rename(".trash/Work/Plan.md", "Other.md")), "name taken");
  EXPECT_EQ(contents(root + "/Other.md"), "other");
  EXPECT_EQ(contents(root + "/.trash/Work/Plan.md"), "plan");

  // Back out, and to itself (what a change of letter case is on a volume that ignores case).
  EXPECT_EQ(outcome(folder.rename(".trash/Work/Plan.md", "Work/Plan.md")), "ok");
  EXPECT_EQ(outcome(folder.rename("Work/Plan.md", "Work/Plan.md")), "ok");
  EXPECT_EQ(contents(root + "/Work/Plan.md"), "plan");
  EXPECT_EQ(outcome(folder.rename("Work/Absent.md", "Work/B.md")), "ENOENT");
  EXPECT_EQ(outcome(folder.rename("Work/Plan.md", "Work/Plan.txt")), "note path outside the folder");
}

// A target made by another program while the rename runs is never replaced. The other program here makes
// each target in the moment the rename of it starts; whichever comes first keeps the name, and the other
// side sees that it lost: the rename with "name taken", the creator with EEXIST. Both never succeed.
TEST(Folder, RenameNeverReplacesATargetCreatedMeanwhile) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  constexpr int kRounds = 400;
  for (int i = 0; i < kRounds; ++i) put(root + "/s" + std::to_string(i) + ".md", "note " + std::to_string(i));

  std::atomic<int> round{-1};
  std::vector<int> creator_won(kRounds, 0);
  std::thread creator([&] {
    for (int i = 0; i < kRounds; ++i) {
      while (round.load(std::memory_order_acquire) < i) std::this_thread::yield();
      const std::string target = root + "/t" + std::to_string(i) + ".md";
      const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) {
        const std::string_view text = "made meanwhile";
        creator_won[static_cast<std::size_t>(i)] = ::write(fd, text.data(), text.size()) == 14 ? 1 : -1;
        ::close(fd);
      }
    }
  });
  std::vector<std::string> outcomes;
  for (int i = 0; i < kRounds; ++i) {
    round.store(i, std::memory_order_release);
    outcomes.push_back(
        outcome(folder.rename("s" + std::to_string(i) + ".md", "t" + std::to_string(i) + ".md")));
  }
  creator.join();

  int taken = 0;
  for (int i = 0; i < kRounds; ++i) {
    const std::string source = root + "/s" + std::to_string(i) + ".md";
    const std::string target = root + "/t" + std::to_string(i) + ".md";
    ASSERT_NE(creator_won[static_cast<std::size_t>(i)], -1);
    if (creator_won[static_cast<std::size_t>(i)] == 1) {
      ++taken;
      EXPECT_EQ(outcomes[static_cast<std::size_t>(i)], "name taken") << i;
      EXPECT_EQ(contents(target), "made meanwhile") << i;
      EXPECT_EQ(contents(source), "note " + std::to_string(i)) << i;
    } else {
      EXPECT_EQ(outcomes[static_cast<std::size_t>(i)], "ok") << i;
      EXPECT_EQ(contents(target), "note " + std::to_string(i)) << i;
      EXPECT_FALSE(present(source)) << i;
    }
  }
  RecordProperty("targets_made_meanwhile", taken);
}

// A folder on the way that another program swaps for a symbolic link while notes are written and read
// must never lead outside: each operation either works on the real folder or is refused.
TEST(Folder, AFolderSwappedForALinkNeverLeadsOutside) {
  Scratch scratch;
  const Folder folder = open_folder(scratch);
  const std::string root = scratch / "Notes";
  fs::create_directory(scratch / "outside");
  put(scratch / "outside/Bait.md", "outside");
  fs::create_directory(root + "/Work");
  put(root + "/Work/Bait.md", "inside");
  fs::create_directory_symlink(scratch / "outside", root + "/Swap");

  std::atomic<bool> done{false};
  std::thread swapper([&] {
    const int dir = folder.handle();
    while (!done.load(std::memory_order_relaxed)) ::renameat2(dir, "Work", dir, "Swap", RENAME_EXCHANGE);
  });
  int refused = 0;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "Work/n" + std::to_string(i) + ".md";
    for (const std::string& result :
         {outcome(folder.create(name, "x")), outcome(folder.read("Work/Bait.md")),
          outcome(folder.replace("Work/Bait.md", "inside")), outcome(folder.stat(name))}) {
      if (result == "not a regular note file") {
        ++refused;
      } else {
        EXPECT_TRUE(result == "ok" || result == "ENOENT" || result == "EEXIST") << result;
      }
    }
    const auto read = folder.read("Work/Bait.md");
    if (read) {
      EXPECT_EQ(read->bytes, "inside");
    }
  }
  done = true;
  swapper.join();

  EXPECT_EQ(entries(scratch / "outside"), std::vector<std::string>{"Bait.md"});
  EXPECT_EQ(contents(scratch / "outside/Bait.md"), "outside");
  RecordProperty("refused_operations", refused);
}

}  // namespace
}  // namespace corvane_notes::folder
