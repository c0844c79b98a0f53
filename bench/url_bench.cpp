// URL parsing on a realistic mix (a large page's links, long query strings, internationalised hosts), and
// the address field's classification of typed text, which runs on every keystroke. Inputs come from a
// fixed seed so runs compare.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane_base/error.hpp"
#include "corvane_core/navigation.hpp"
#include "corvane_url/url.hpp"

namespace {

using corvane_url::Url;

constexpr const char* kBase = "https://www.example.com/news/2026/12/article-title.html?ref=home";

// Concatenation by appending (g++ 12 warns falsely about chains of operator+ at -O3).
template <class... Parts>
std::string cat(const Parts&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

std::string pick(std::mt19937_64& rng, const std::vector<std::string>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

std::string word(std::mt19937_64& rng, std::size_t min_length, std::size_t max_length) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789-";
  const std::size_t length = std::uniform_int_distribution<std::size_t>(min_length, max_length)(rng);
  std::string w;
  for (std::size_t i = 0; i < length; ++i) w.push_back(kLetters[rng() % 26]);
  return w;
}

// The href attributes of a large news page: relative paths, fragments, protocol-relative CDN links,
// absolute links to other sites, tracking parameters, a few mailto and javascript links.
std::vector<std::string> page_hrefs(std::size_t count) {
  std::mt19937_64 rng(20261216);
  const std::vector<std::string> sites = {"www.example.com",        "cdn.example.net",  "news.example.org",
                                          "static.example-cdn.com", "video.example.tv", "shop.example.co.uk"};
  std::vector<std::string> out;
  while (out.size() < count) {
    switch (rng() % 10) {
      case 0:
        out.push_back(cat("/", word(rng, 3, 10), "/", word(rng, 5, 30), ".html"));
        break;
      case 1:
        out.push_back(cat("../", word(rng, 3, 12), "/", word(rng, 4, 16), ".png"));
        break;
      case 2:
        out.push_back(cat("#", word(rng, 4, 20)));
        break;
      case 3:
        out.push_back(cat("//", pick(rng, sites), "/assets/", word(rng, 8, 24), ".js?v=", word(rng, 6, 8)));
        break;
      case 4:
        out.push_back(cat("https://", pick(rng, sites), "/", word(rng, 4, 12), "/", word(rng, 10, 40),
                          "?utm_source=", word(rng, 4, 8), "&utm_medium=", word(rng, 4, 8),
                          "&id=", word(rng, 6, 12)));
        break;
      case 5:
        out.push_back(cat(word(rng, 4, 20), ".html"));
        break;
      case 6:
        out.push_back(cat("https://", pick(rng, sites), "/"));
        break;
      case 7:
        out.push_back(cat("?page=", std::to_string(rng() % 100), "&sort=", word(rng, 3, 6)));
        break;
      case 8:
        out.push_back(cat("mailto:", word(rng, 4, 10), "@", pick(rng, sites)));
        break;
      default:
        out.push_back(rng() % 2 ? std::string("javascript:void(0)")
                                : cat("/search?q=", word(rng, 3, 9), "+", word(rng, 3, 9)));
    }
  }
  return out;
}

// Search and tracking URLs with 500 to 2,000-byte queries, some bytes needing escapes.
std::vector<std::string> long_queries(std::size_t count) {
  std::mt19937_64 rng(7);
  std::vector<std::string> out;
  while (out.size() < count) {
    std::string url = cat("https://search.example.com/results?q=", word(rng, 5, 12));
    const std::size_t target = std::uniform_int_distribution<std::size_t>(500, 2000)(rng);
    while (url.size() < target) {
      url.append(cat("&", word(rng, 2, 8), "=", word(rng, 4, 30)));
      if (rng() % 5 == 0) url.append(cat("%20", word(rng, 2, 6), " '\"<>"));
    }
    url.append(cat("#", word(rng, 3, 10)));
    out.push_back(std::move(url));
  }
  return out;
}

// Hosts that need IDNA processing, mixed with their ASCII forms.
std::vector<std::string> idna_urls(std::size_t count) {
  std::mt19937_64 rng(11);
  const std::vector<std::string> hosts = {
      "b\xc3\xbc"
      "cher.de",
      "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84",
      "\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88",
      "Fa\xc3\x9f.de",
      "xn--bcher-kva.de",
      "\xce\xb5\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1.gr",
      "WWW.EXAMPLE.COM",
      "caf\xc3\xa9.example.fr"};
  std::vector<std::string> out;
  while (out.size() < count) out.push_back(cat("https://", pick(rng, hosts), "/", word(rng, 3, 12)));
  return out;
}

void run_parse(benchmark::State& state, const std::vector<std::string>& inputs, const Url* base) {
  std::size_t bytes = 0;
  for (const auto& s : inputs) bytes += s.size();
  for (auto _ : state) {
    for (const auto& s : inputs) benchmark::DoNotOptimize(Url::parse(s, base));
  }
  const auto n = static_cast<double>(inputs.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["ns_per_url"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ParsePageHrefs(benchmark::State& state) {
  static const auto base = Url::parse(kBase);
  static const auto inputs = page_hrefs(4096);
  run_parse(state, inputs, &*base);
}
BENCHMARK(BM_ParsePageHrefs);

void BM_ParseLongQueries(benchmark::State& state) {
  static const auto inputs = long_queries(256);
  run_parse(state, inputs, nullptr);
}
BENCHMARK(BM_ParseLongQueries);

void BM_ParseIdnaHosts(benchmark::State& state) {
  static const auto inputs = idna_urls(1024);
  run_parse(state, inputs, nullptr);
}
BENCHMARK(BM_ParseIdnaHosts);

void BM_ParseMix(benchmark::State& state) {
  static const auto base = Url::parse(kBase);
  static const auto inputs = [] {
    std::vector<std::string> all = page_hrefs(3600);
    for (auto& s : long_queries(200)) all.push_back(std::move(s));
    for (auto& s : idna_urls(296)) all.push_back(std::move(s));
    std::shuffle(all.begin(), all.end(), std::mt19937_64(3));
    return all;
  }();
  run_parse(state, inputs, &*base);
}
BENCHMARK(BM_ParseMix);

// Every prefix of what people type into the address field: addresses, searches, pasted URLs.
void BM_ClassifyKeystrokes(benchmark::State& state) {
  static const auto inputs = [] {
    const std::vector<std::string> typed = {"example.com/news/today",
                                            "how to bake sourdough bread at home",
                                            "https://www.example.org/path/to/page?query=1#section",
                                            "localhost:8080/app",
                                            "192.168.1.1",
                                            "what is http://example.com, anyway",
                                            "b\xc3\xbc"
                                            "cher.de",
                                            "c++ std::expected vs exceptions"};
    std::vector<std::string> prefixes;
    for (const auto& t : typed) {
      for (std::size_t i = 1; i <= t.size(); ++i) prefixes.push_back(t.substr(0, i));
    }
    return prefixes;
  }();
  for (auto _ : state) {
    for (const auto& s : inputs) benchmark::DoNotOptimize(corvane_core::navigation::classify(s));
  }
  const auto n = static_cast<double>(inputs.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
  state.counters["ns_per_input"] =
      benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClassifyKeystrokes);

}  // namespace
