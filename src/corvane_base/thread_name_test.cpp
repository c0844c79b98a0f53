#include "corvane_base/thread_name.hpp"

#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>

namespace corvane_base {
namespace {

TEST(ThreadNameTest, KernelNameRule) {
  struct Case {
    std::string_view full_name;
    std::string_view kernel_name;
  };
  const Case cases[] = {
      // Short enough: kept as it is, prefix included.
      {"corvane-store", "corvane-store"},
      {"corvane-shell", "corvane-shell"},
      {"corvane-1234567", "corvane-1234567"},  // exactly 15 bytes
      {"", ""},
      // Dropping the prefix is enough.
      {"corvane-store-reader", "store-reader"},
      {"corvane-agent-runtime", "agent-runtime"},
      {"corvane-log-rotation", "log-rotation"},
      // Leading words shortened to their first character.
      {"corvane-agent-runtime-reaper", "a-r-reaper"},
      {"corvane-ui-startup-watchdog", "u-s-watchdog"},
      {"corvane-handover-watchdog", "h-watchdog"},
      {"corvane-erasure-watchdog", "e-watchdog"},
      {"corvane-erasure-completion", "e-completion"},
      {"official-filter-updates", "o-f-updates"},  // no prefix to drop
      // Still too long: cut to 15 bytes, never inside a character.
      {"corvane-x-abcdefghijklmnopqrstuv", "x-abcdefghijklm"},
      {"abcdefghijklmnopqrstu", "abcdefghijklmno"},
      {"corvane-a-\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       "a-\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"},
      // A word's first character is a whole UTF-8 character.
      {"\u00e4rger-\u00f6lfass-watchdogs", "\u00e4-\u00f6-watchdogs"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(kernel_thread_name(test.full_name), test.kernel_name) << test.full_name;
  }
}

// The kernel holds the short name, the thread itself remembers the full one; other threads are untouched.
TEST(ThreadNameTest, NamesARealThread) {
  std::string before;
  std::string full;
  char kernel[16] = {};
  std::thread([&] {
    before = current_thread_name();
    set_current_thread_name("corvane-agent-runtime-reaper");
    full = current_thread_name();
    ASSERT_EQ(pthread_getname_np(pthread_self(), kernel, sizeof kernel), 0);
  }).join();
  EXPECT_EQ(before, "");
  EXPECT_EQ(full, "corvane-agent-runtime-reaper");
  EXPECT_STREQ(kernel, "a-r-reaper");
  EXPECT_EQ(current_thread_name(), "");
}

}  // namespace
}  // namespace corvane_base
