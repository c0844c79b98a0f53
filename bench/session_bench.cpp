// The saved session at its limits (64 profiles, 512 spaces, 1,024 tabs with realistic addresses and titles,
// and 32 recently closed tabs): writing the document, reading it back, and restoring it into the registries.
// Each benchmark reports the document's size and MB/s; the ratio benchmark compares reading the session with
// reading the same text into a general JSON value tree in the same run, so the cost of the typed records and
// their checks shows apart from the machine's speed.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane_core/ids.hpp"
#include "corvane_core/item.hpp"
#include "corvane_core/session.hpp"
#include "corvane_json/value.hpp"

namespace {

namespace session = corvane_core::session;
using corvane_core::ids::ClosedSessionId;
using corvane_core::ids::ItemId;
using corvane_core::ids::ProfileId;
using corvane_core::ids::SpaceId;
using corvane_core::item::SpaceSection;

session::SessionState largest_session() {
  session::SessionState state;
  std::vector<ProfileId> profiles;
  std::vector<SpaceId> spaces;
  for (int p = 0; p < 64; ++p) {
    profiles.push_back(ProfileId::generate());
    state.profiles.push_back({profiles.back(), "Profile " + std::to_string(p), {}});
  }
  for (int s = 0; s < 512; ++s) {
    spaces.push_back(SpaceId::generate());
    state.spaces.push_back(
        {spaces.back(), profiles[static_cast<std::size_t>(s % 64)], "Space " + std::to_string(s), {}});
  }
  for (int i = 0; i < 1024; ++i) {
    const SpaceId space = spaces[static_cast<std::size_t>(i % 512)];
    const auto placement =
        corvane_core::item::in_space(space, i % 3 == 0 ? SpaceSection::Pinned : SpaceSection::Today);
    const std::string url = "https://www.example-" + std::to_string(i) + ".com/articles/2026/12/" +
                            std::to_string(i * 7919) + "/a-long-readable-slug-for-the-page?ref=sidebar";
    const std::string title = "An article of some length, number " + std::to_string(i) + " — with “quotes”";
    session::PersistedItem item;
    item.id = ItemId::generate();
    item.placement = placement;
    item.kind.value =
        session::PersistedKind::Tab{url, title, 1.0, 1'765'000'000'000u + static_cast<unsigned>(i)};
    state.items.push_back(std::move(item));
  }
  for (int c = 0; c < 32; ++c) {
    state.recently_closed.push_back({profiles[0], spaces[0], "https://closed.example/" + std::to_string(c),
                                     "Closed " + std::to_string(c), 1.0, ClosedSessionId::generate(),
                                     1'765'000'000'000u + static_cast<unsigned>(c)});
  }
  state.active_space = spaces[0];
  return session::canonicalize(state);
}

const session::SessionState& state() {
  static const session::SessionState s = largest_session();
  return s;
}

const std::string& text() {
  static const std::string t = session::to_json(state());
  return t;
}

void report_size(benchmark::State& bench) {
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) *
                          static_cast<std::int64_t>(text().size()));
  bench.counters["document_bytes"] = static_cast<double>(text().size());
}

void BM_WriteSession(benchmark::State& bench) {
  for (auto _ : bench) benchmark::DoNotOptimize(session::to_json(state()));
  report_size(bench);
}
BENCHMARK(BM_WriteSession);

void BM_ReadSession(benchmark::State& bench) {
  for (auto _ : bench) {
    auto read = session::read_json(text());
    if (!read) std::abort();
    benchmark::DoNotOptimize(read);
  }
  report_size(bench);
}
BENCHMARK(BM_ReadSession);

void BM_RestoreSession(benchmark::State& bench) {
  for (auto _ : bench) benchmark::DoNotOptimize(session::restore_json(text()));
  report_size(bench);
}
BENCHMARK(BM_RestoreSession);

// Reading the typed session over reading the same text into a general value tree, timed alternately in one
// run.
void BM_ReadRatioToValueTree(benchmark::State& bench) {
  constexpr int kRounds = 20;
  double ratio = 0;
  for (auto _ : bench) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(session::read_json(text()));
    const auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) benchmark::DoNotOptimize(corvane_json::parse_value(text(), 256));
    const auto t2 = std::chrono::steady_clock::now();
    ratio = std::chrono::duration<double>(t1 - t0).count() / std::chrono::duration<double>(t2 - t1).count();
  }
  bench.counters["session_over_value_tree"] = ratio;
}
BENCHMARK(BM_ReadRatioToValueTree);

}  // namespace
