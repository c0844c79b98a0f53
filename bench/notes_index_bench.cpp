// The notes index at the library's limit of 10,000 notes: indexing them all into a new index file, and
// searching them as a person types. Each is timed in the same run against its floor, a plain SQLite FTS5
// table holding the same titles and bodies (same tokenizer, prefix indexes and ranking), so the cost of the
// note rows, keys, links and the contentless table shows apart from the machine's speed:
//   - BM_IndexTenThousandNotes: one transaction per note, as the folder scan writes them, in WAL mode with
//     synchronous=NORMAL on both sides; counters index_ms, fts5_ms and index_over_fts5.
//   - BM_SearchTenThousandNotes: 1,000 typed queries of one to three word prefixes, each asking for a page of
//     50 (51 rows), alternating between the two; counters p50/p99 in microseconds of each and their ratios.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "corvane_notes/index.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"

namespace {

namespace index = corvane_notes::index;
using corvane_sqlite::Database;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 10'000;
constexpr int kQueries = 1'000;

struct BenchNote {
  index::NoteRow row;
  index::NoteKeys keys;
  std::string body;
  std::vector<std::string> links;
};

// A vocabulary of 4,000 made-up words from syllables, drawn with a Zipf-like skew, so that some words are
// in most notes and most words in few, as in written text.
const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = [] {
    const char* syllables[] = {"ka", "lo",  "mi", "ser", "tan", "vu", "pre", "dor", "el",  "quin",
                               "ra", "sto", "ne", "bli", "gar", "fo", "ut",  "zem", "ach", "ly"};
    std::mt19937_64 random(7);
    std::vector<std::string> out;
    while (out.size() < 4'000) {
      std::string word;
      const int parts = 2 + static_cast<int>(random() % 3);
      for (int i = 0; i < parts; ++i) word += syllables[random() % 20];
      if (std::find(out.begin(), out.end(), word) == out.end()) out.push_back(word);
    }
    return out;
  }();
  return words;
}

const std::string& draw_word(std::mt19937_64& random) {
  // Squaring a uniform draw favours the front of the list.
  const double u = std::uniform_real_distribution<double>(0, 1)(random);
  return vocabulary()[static_cast<std::size_t>(u * u * static_cast<double>(vocabulary().size()))];
}

const std::vector<BenchNote>& notes() {
  static const std::vector<BenchNote> all = [] {
    std::mt19937_64 random(42);
    std::vector<BenchNote> out;
    for (int n = 0; n < kNotes; ++n) {
      BenchNote note;
      std::string digits = std::to_string(n);
      note.row.id = "01J" + std::string(23 - digits.size(), '0') + digits;
      note.row.title = draw_word(random) + " " + draw_word(random) + " " + draw_word(random);
      note.row.path = "folder " + std::to_string(n % 20) + "/" + note.row.title + " " + digits + ".md";
      note.row.headed = true;
      for (int w = 0; w < 150; ++w) note.body += (w == 0 ? "" : " ") + draw_word(random);
      note.row.preview = note.body.substr(0, 180);
      note.row.revision = std::string(32, 'e');
      note.row.size = static_cast<std::int64_t>(note.body.size() + note.row.title.size() + 3);
      note.row.modified = 1'765'000'000'000 + n * 1000;
      note.row.created = note.row.modified;
      note.row.identity = index::FileIdentity{2049, 100'000 + n};
      note.row.editable = true;
      note.keys = index::NoteKeys{note.row.path, note.row.title, note.row.title + " " + digits};
      for (int l = 0; l < 3; ++l) note.links.push_back(draw_word(random) + " " + draw_word(random));
      out.push_back(std::move(note));
    }
    return out;
  }();
  return all;
}

// Search texts as typed: one to three words, the last cut to a prefix of three letters or more.
const std::vector<std::string>& queries() {
  static const std::vector<std::string> all = [] {
    std::mt19937_64 random(99);
    std::vector<std::string> out;
    for (int q = 0; q < kQueries; ++q) {
      const int words = 1 + static_cast<int>(random() % 3);
      std::string text;
      for (int w = 0; w < words; ++w) {
        std::string word = draw_word(random);
        if (w + 1 == words) word.resize(std::min<std::size_t>(word.size(), 3 + random() % 3));
        text += (w == 0 ? "" : " ") + word;
      }
      out.push_back(std::move(text));
    }
    return out;
  }();
  return all;
}

std::string expression_of(const std::string& text) {
  std::string expression;
  for (const std::string& phrase : index::search_phrases(text, 8)) {
    expression += (expression.empty() ? "" : " ") + phrase;
  }
  return expression;
}

class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-index-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

template <class T>
T must(corvane_base::Result<T, corvane_sqlite::Error> result) {
  if (!result) std::abort();
  return std::move(*result);
}
void must(corvane_base::Result<void, corvane_sqlite::Error> result) {
  if (!result) std::abort();
}

index::Index build_index(const std::filesystem::path& file) {
  index::Index built = must(index::Index::open(file));
  for (const BenchNote& note : notes()) must(built.write_note(note.row, note.keys, note.body, note.links));
  return built;
}

Database build_floor(const std::filesystem::path& file) {
  Database floor = must(Database::open(file, corvane_sqlite::OpenOptions{.no_mutex = true}));
  must(floor.exec(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
      "CREATE VIRTUAL TABLE plain USING fts5(title, body, tokenize='unicode61 remove_diacritics 2', "
      "prefix='2 3');"));
  for (const BenchNote& note : notes()) {
    auto transaction = must(corvane_sqlite::Transaction::begin(floor));
    auto insert = must(floor.cached("INSERT INTO plain(title, body) VALUES(?1, ?2)"));
    must(insert->bind_text(1, note.row.title));
    must(insert->bind_text(2, note.body));
    must(insert->run());
    must(transaction.commit());
  }
  return floor;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_IndexTenThousandNotes(benchmark::State& bench) {
  notes();  // built once, outside the timing
  double index_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : bench) {
    BenchDir dir;
    auto t0 = Clock::now();
    { index::Index built = build_index(dir / "index.sqlite"); }
    index_seconds = seconds_since(t0);
    auto t1 = Clock::now();
    { Database floor = build_floor(dir / "plain.sqlite"); }
    floor_seconds = seconds_since(t1);
    bench.SetIterationTime(index_seconds);
  }
  bench.counters["index_ms"] = index_seconds * 1e3;
  bench.counters["fts5_ms"] = floor_seconds * 1e3;
  bench.counters["index_over_fts5"] = index_seconds / floor_seconds;
  bench.counters["notes_per_s"] = kNotes / index_seconds;
}
BENCHMARK(BM_IndexTenThousandNotes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1))];
}

void BM_SearchTenThousandNotes(benchmark::State& bench) {
  BenchDir dir;
  index::Index searched = build_index(dir / "index.sqlite");
  Database floor = build_floor(dir / "plain.sqlite");
  std::vector<std::string> expressions;
  for (const std::string& text : queries()) expressions.push_back(expression_of(text));

  std::vector<double> index_us;
  std::vector<double> floor_us;
  std::int64_t rows = 0;
  for (auto _ : bench) {
    index_us.clear();
    floor_us.clear();
    for (const std::string& expression : expressions) {
      auto t0 = Clock::now();
      auto page = must(searched.search_page(expression, false, 51, 0));
      index_us.push_back(seconds_since(t0) * 1e6);
      rows += static_cast<std::int64_t>(page.size());

      auto t1 = Clock::now();
      auto query = must(floor.cached(
          "SELECT rowid, title FROM plain WHERE plain MATCH ?1 ORDER BY bm25(plain, 8.0, 1.0) LIMIT 51"));
      must(query->bind_text(1, expression));
      std::int64_t found = 0;
      while (must(query->step())) {
        benchmark::DoNotOptimize(query->column_text(1));
        ++found;
      }
      floor_us.push_back(seconds_since(t1) * 1e6);
      rows -= found;  // both sides find the same notes: what is left is a fault
    }
  }
  if (rows != 0) std::abort();
  const double index_p50 = percentile(index_us, 0.50);
  const double index_p99 = percentile(index_us, 0.99);
  const double floor_p50 = percentile(floor_us, 0.50);
  const double floor_p99 = percentile(floor_us, 0.99);
  bench.counters["index_p50_us"] = index_p50;
  bench.counters["index_p99_us"] = index_p99;
  bench.counters["fts5_p50_us"] = floor_p50;
  bench.counters["fts5_p99_us"] = floor_p99;
  bench.counters["p50_index_over_fts5"] = index_p50 / floor_p50;
  bench.counters["p99_index_over_fts5"] = index_p99 / floor_p99;
}
BENCHMARK(BM_SearchTenThousandNotes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
