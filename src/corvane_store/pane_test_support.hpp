#pragma once
// Split-pane texts for the pane decoders' tests: the same two tree shapes serve the current pane form,
// the session snapshot and the legacy form, each with its own leaf and join texts.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace corvane_store::pane_test_support {

// `joins` joins nested one inside the next: join(inner, leaf) with the previous result as `inner`.
template <class Join>
std::string nested_pane(const std::string& leaf, std::size_t joins, const Join& join) {
  std::string pane = leaf;
  for (std::size_t i = 0; i < joins; ++i) pane = join(pane, leaf);
  return pane;
}

// `leaves` leaves joined pairwise, level by level, into a tree of the least depth: a chain that long would
// pass the depth limit.
template <class Join>
std::string bushy_pane(const std::string& leaf, std::size_t leaves, const Join& join) {
  std::vector<std::string> level(leaves, leaf);
  while (level.size() > 1) {
    std::vector<std::string> next;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) next.push_back(join(level[i], level[i + 1]));
    if (level.size() % 2 == 1) next.push_back(level.back());
    level = std::move(next);
  }
  return level.front();
}

}  // namespace corvane_store::pane_test_support
