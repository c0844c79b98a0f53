// The item tree's operations as the tree grows: inserting, moving and removing a tab in a tree that already
// holds N items. The tree keeps every item in one ordered map and each list as a vector, so an operation
// should cost little more at 1,000 items than at 100; the ratio benchmarks print the cost at the larger size
// over the cost at the smaller, measured in the same run. The tree holds at most 1,024 items, so that is the
// largest size there is.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane_core/ids.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/items.hpp"

namespace {

using corvane_core::ids::ItemId;
using corvane_core::ids::SpaceId;
using corvane_core::item::Placement;
using corvane_core::item::SpaceSection;
using corvane_core::items::Items;

// A tree of `size` tabs spread over the three sections of four spaces, as a long session looks, with the
// identifiers of the tabs of the busiest list (today's tabs of the first space).
struct Tree {
  Items items;
  Placement busy;
  std::vector<ItemId> busy_tabs;  // in list order
  std::size_t next_first = 0;
};

Tree make_tree(std::size_t size) {
  Tree tree;
  std::vector<Placement> placements;
  for (int s = 0; s < 4; ++s) {
    const SpaceId space = SpaceId::generate();
    placements.push_back(corvane_core::item::favorites(space));
    placements.push_back(corvane_core::item::in_space(space, SpaceSection::Pinned));
    placements.push_back(corvane_core::item::in_space(space, SpaceSection::Today));
  }
  tree.busy = placements[2];
  for (std::size_t i = 0; i < size; ++i) {
    // Half of all tabs in the busy list, the rest spread evenly.
    const Placement& placement = i % 2 == 0 ? tree.busy : placements[i % placements.size()];
    const ItemId id = ItemId::generate();
    if (!tree.items.insert_tab(id, placement)) std::abort();
    if (placement == tree.busy) tree.busy_tabs.push_back(id);
  }
  return tree;
}

// Inserts one tab into the busy list and removes it again.
double insert_and_remove_ns(Tree& tree, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    const ItemId id = ItemId::generate();
    if (!tree.items.insert_tab(id, tree.busy)) std::abort();
    benchmark::DoNotOptimize(tree.items.remove(id));
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// Moves the first tab of the busy list to its end, over and over: the list turns round, so the first tab is
// always the next of the tabs in the order they were inserted.
ItemId next_first(Tree& tree) {
  const ItemId first = tree.busy_tabs[tree.next_first];
  tree.next_first = (tree.next_first + 1) % tree.busy_tabs.size();
  return first;
}

double move_ns(Tree& tree, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    if (!tree.items.move_tab_to_root(next_first(tree), tree.busy, std::nullopt)) std::abort();
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_InsertAndRemove(benchmark::State& state) {
  Tree tree = make_tree(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    const ItemId id = ItemId::generate();
    benchmark::DoNotOptimize(tree.items.insert_tab(id, tree.busy));
    benchmark::DoNotOptimize(tree.items.remove(id));
  }
}
BENCHMARK(BM_InsertAndRemove)->Arg(100)->Arg(1000);

void BM_MoveToEnd(benchmark::State& state) {
  Tree tree = make_tree(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(tree.items.move_tab_to_root(next_first(tree), tree.busy, std::nullopt));
}
BENCHMARK(BM_MoveToEnd)->Arg(100)->Arg(1000);

// The cost per operation at 1,000 items over the cost at 100, both measured in each iteration: linear
// growth would show 10, a tree whose cost does not depend on its size 1.
void BM_GrowthRatio(benchmark::State& state) {
  Tree small = make_tree(100);
  Tree large = make_tree(1000);
  constexpr int kRounds = 200;
  double insert_ratio = 0;
  double move_ratio = 0;
  for (auto _ : state) {
    insert_ratio = insert_and_remove_ns(large, kRounds) / insert_and_remove_ns(small, kRounds);
    move_ratio = move_ns(large, kRounds) / move_ns(small, kRounds);
  }
  state.counters["insert_remove_1000_over_100"] = insert_ratio;
  state.counters["move_1000_over_100"] = move_ratio;
}
BENCHMARK(BM_GrowthRatio);

}  // namespace
