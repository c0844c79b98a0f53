#pragma once
// Thread names. Linux keeps at most 15 bytes of a thread's name, so every thread carries two: its full name
// for logs, and a kernel name (seen by ps, top, gdb and /proc) derived from it by one fixed rule.

#include <string>
#include <string_view>

namespace corvane_base {

// The kernel name for a full thread name:
//   1. a name of at most 15 bytes is used as it is;
//   2. otherwise a leading "corvane-" is dropped;
//   3. if still longer than 15 bytes, every hyphen-separated word but the last becomes its first character
//      ("agent-runtime-reaper" -> "a-r-reaper");
//   4. the result is cut to 15 bytes at a UTF-8 character boundary.
std::string kernel_thread_name(std::string_view full_name);

// Names the calling thread: the kernel gets kernel_thread_name(full_name), and current_thread_name()
// returns the full name from now on.
void set_current_thread_name(std::string_view full_name);

// The calling thread's full name as last set by set_current_thread_name; empty if never set. The view is
// valid on this thread until its name is set again or the thread ends.
std::string_view current_thread_name();

}  // namespace corvane_base
