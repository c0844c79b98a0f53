#include "corvane_base/thread_name.hpp"

#include <cstddef>

#include <pthread.h>

#include "corvane_base/text.hpp"

namespace corvane_base {

namespace {

constexpr std::size_t kKernelNameMaxBytes = 15;
constexpr std::string_view kProjectPrefix = "corvane-";

// The bytes of the first character of `word` (none for an empty word).
std::string_view first_char(std::string_view word) {
  return word.empty() ? word : word.substr(0, text::decode_char(word, 0).size);
}

thread_local std::string full_thread_name;

}  // namespace

std::string kernel_thread_name(std::string_view full_name) {
  if (full_name.size() <= kKernelNameMaxBytes) return std::string(full_name);

  std::string_view name = full_name;
  if (name.starts_with(kProjectPrefix)) name.remove_prefix(kProjectPrefix.size());

  std::string short_name;
  if (name.size() <= kKernelNameMaxBytes) {
    short_name = name;
  } else {
    for (std::size_t hyphen = name.find('-'); hyphen != std::string_view::npos; hyphen = name.find('-')) {
      short_name += first_char(name.substr(0, hyphen));
      short_name += '-';
      name.remove_prefix(hyphen + 1);
    }
    short_name += name;  // the last word stays whole
  }
  return std::string(text::cut_to_bytes(short_name, kKernelNameMaxBytes));
}

void set_current_thread_name(std::string_view full_name) {
  const std::string kernel_name = kernel_thread_name(full_name);
  // Cannot fail: the name fits the kernel's limit and names the calling thread.
  static_cast<void>(pthread_setname_np(pthread_self(), kernel_name.c_str()));
  full_thread_name = full_name;
}

std::string_view current_thread_name() {
  return full_thread_name;
}

}  // namespace corvane_base
