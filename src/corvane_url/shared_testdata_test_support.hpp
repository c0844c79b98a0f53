#pragma once
// The one check of every test that reads data kept outside the project, in ../shared/testdata/ beside the
// project root (see the README there). A developer's clone may lack that folder: there such a test skips
// with a message naming the missing path. CI has the folder and sets CI=true: there a missing path fails the
// test, so the conformance tables cannot stop running without anyone seeing it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace corvane_url {

// Relative to the project root, where the tests run.
inline constexpr std::string_view kSharedTestdataRoot = "../shared/testdata/";

// Whether a missing data file fails the test instead of skipping it: under CI, which sets CI=true.
inline bool shared_testdata_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

inline bool shared_testdata_present(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace corvane_url

// A statement for the top of a test body: ends the test when `path` (a std::string) does not exist, as
// skipped, or as failed under CI=true. The caller still checks that the file it then reads is whole.
#define REQUIRE_SHARED_TESTDATA(path)                                      \
  do {                                                                     \
    const std::string corvane_shared_path_ = (path);                       \
    if (!::corvane_url::shared_testdata_present(corvane_shared_path_)) {   \
      if (::corvane_url::shared_testdata_required()) {                     \
        FAIL() << "shared test data missing: " << corvane_shared_path_     \
               << " (CI=true: this data must be present)";                 \
      }                                                                    \
      GTEST_SKIP() << "shared test data missing: " << corvane_shared_path_ \
                   << " (not a CI run; with CI=true this fails)";          \
    }                                                                      \
  } while (false)
