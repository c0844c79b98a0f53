#pragma once
// A page's source as the shell keeps it for a Page Source tab: made when the engine delivers a page's HTML,
// shared (never copied) between the shell's source queue and whoever reads it through the PageSource
// command.

#include <string>

namespace corvane_app::shell::page_source {

struct PageSourceDocument {
  // The page's address as text.
  std::string url;
  // The HTML as the engine delivered it.
  std::string source;
  // The page was longer than the engine reads.
  bool truncated = false;
  friend bool operator==(const PageSourceDocument&, const PageSourceDocument&) = default;
};

}  // namespace corvane_app::shell::page_source
