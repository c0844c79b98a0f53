#pragma once
// TempDir: a fresh directory under the system's temporary folder ($TMPDIR, else /tmp), removed with
// everything in it when the object goes. For tests and benchmarks that work on real files.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace corvane_base {

class TempDir {
 public:
  // The directory is named "<prefix>-" and six random characters; it is made 0700 by mkdtemp.
  explicit TempDir(std::string_view prefix = "corvane") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();  // no scratch space: nothing can be tested
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  // The path as text, for interfaces that take a string.
  const std::string& str() const { return path_.native(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane_base
