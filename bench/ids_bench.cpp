// Identifier generation, writing and the two readings.

#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane_core/ids.hpp"
#include "corvane_core/work/ids.hpp"

namespace {

using corvane_core::Ulid;
using corvane_core::ids::ProfileId;
using corvane_core::work::ids::WorkId;

std::vector<std::string> sample_texts(bool lower_case) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1024; ++i) {
    std::string text = Ulid::generate().to_string();
    if (lower_case) {
      for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

void BM_Generate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(WorkId::generate());
}
BENCHMARK(BM_Generate);

void BM_WriteText(benchmark::State& state) {
  const Ulid id = Ulid::generate();
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(id.text());
  }
}
BENCHMARK(BM_WriteText);

void BM_WriteString(benchmark::State& state) {
  const Ulid id = Ulid::generate();
  for (auto _ : state) {
    benchmark::DoNotOptimize(id);
    benchmark::DoNotOptimize(id.to_string());
  }
}
BENCHMARK(BM_WriteString);

void BM_ParseLenient(benchmark::State& state) {
  const auto texts = sample_texts(state.range(0) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ProfileId::parse(texts[i++ & 1023]));
  }
}
BENCHMARK(BM_ParseLenient)->ArgName("lower")->Arg(0)->Arg(1);

void BM_ParseCanonical(benchmark::State& state) {
  const auto texts = sample_texts(false);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(WorkId::parse(texts[i++ & 1023]));
  }
}
BENCHMARK(BM_ParseCanonical);

}  // namespace
