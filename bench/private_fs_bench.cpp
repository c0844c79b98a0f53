// The private directory's file operations: create_new_file (exclusive create, write, fsync of the file and
// of its directory, proofs before and after) and read_optional_regular (proofs around one read). The create
// is bound by its two fsyncs, timed alone in FsyncFileAndDirectory: their share of create_new_file is
// FsyncFileAndDirectory / CreateNewFile. RawCreateWithoutFsync is the create's bare system calls, so the
// rest of CreateNewFile is the price of its proofs.

#include <cstdint>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane_private_fs/private_namespace.hpp"

namespace {

using corvane_private_fs::component::PrivateComponent;
using corvane_private_fs::private_namespace::LockedPrivateNamespace;

const std::string kPayload(256, 'p');  // the size of a small journal record

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = "/tmp/corvane-pfs-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

PrivateComponent file_name(std::uint64_t i) {
  return *PrivateComponent::create("record-" + std::to_string(i));
}

void BM_CreateNewFile(benchmark::State& state) {
  BenchDir dir;
  auto root = LockedPrivateNamespace::open(dir.path() + "/ns", true);
  if (!root) {
    state.SkipWithError("open failed");
    return;
  }
  auto child = root->create_directory(*PrivateComponent::create("journal"),
                                      corvane_private_fs::private_namespace::CreateMode::CreateNew);
  std::uint64_t i = 0;
  for (auto _ : state) {
    auto created = child->create_new_file(file_name(i++), kPayload, 0x10000);
    if (!created) state.SkipWithError("create failed");
  }
}
BENCHMARK(BM_CreateNewFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadOptionalRegular(benchmark::State& state) {
  BenchDir dir;
  auto root = LockedPrivateNamespace::open(dir.path() + "/ns", true);
  auto child = root->create_directory(*PrivateComponent::create("journal"),
                                      corvane_private_fs::private_namespace::CreateMode::CreateNew);
  const PrivateComponent name = file_name(0);
  (void)child->create_new_file(name, kPayload, 0x10000);
  for (auto _ : state) {
    auto read = child->read_optional_regular(name, 0x10000);
    if (!read || !*read) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read);
  }
}
BENCHMARK(BM_ReadOptionalRegular)->Unit(benchmark::kMicrosecond)->UseRealTime();

// An exclusive create and write of the payload with bare system calls: the open file, or -1.
int create_raw(int directory, const std::string& name) {
  const int fd = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0 && ::write(fd, kPayload.data(), kPayload.size()) != static_cast<ssize_t>(kPayload.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The bare system calls of a create, without proofs or fsync: exclusive open, write, close.
void BM_RawCreateWithoutFsync(benchmark::State& state) {
  BenchDir dir;
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::uint64_t i = 0;
  for (auto _ : state) {
    const int fd = create_raw(directory, "record-" + std::to_string(i++));
    if (fd < 0) {
      state.SkipWithError("raw create failed");
      break;
    }
    ::close(fd);
  }
  ::close(directory);
}
BENCHMARK(BM_RawCreateWithoutFsync)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Only the two fsyncs that create_new_file makes (the new file, then its directory), timed alone: the file
// is created and written with the clock paused.
void BM_FsyncFileAndDirectory(benchmark::State& state) {
  BenchDir dir;
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::uint64_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int fd = create_raw(directory, "record-" + std::to_string(i++));
    if (fd < 0) {
      state.SkipWithError("raw create failed");
      break;
    }
    state.ResumeTiming();
    ::fsync(fd);
    ::fsync(directory);
    state.PauseTiming();
    ::close(fd);
    state.ResumeTiming();
  }
  ::close(directory);
}
BENCHMARK(BM_FsyncFileAndDirectory)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
