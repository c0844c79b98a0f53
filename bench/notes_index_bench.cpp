// The notes index at the library's limit of 10,000 notes: indexing them all into a new index file, and
// searching them as a person types. Each is timed in the same run against its floor, a plain SQLite FTS5
// table holding the same titles and bodies (same tokenizer, prefix indexes and ranking), so the cost of the
// note rows, keys, links and the contentless table shows apart from the machine's speed:
//   - BM_IndexTenThousandNotes: one transaction per note, as the folder scan writes them, in WAL mode with
//     synchronous=NORMAL on both sides; counters index_ms (rows, keys, text and links written from rows
//     already read), upsert_ms (the same from each file's bytes and stat, the Markdown reading included,
//     as the folder scan does, without the disk reads), fts5_ms, and index_over_fts5 and
//     upsert_over_fts5.
//   - BM_SearchTenThousandNotes: 1,000 typed queries of one to three word prefixes, each asking for a page of
//     50 (51 rows), alternating between the two; counters p50/p99 in microseconds of each and their ratios.
//   - BM_OutsideChangeReachesIndex: the running notes service over a folder of the same 10,000 notes, and
//     another program (this process, with plain file writes) adding a note 40 times (9,960 notes at the
//     start, so that the last one added is the library's 10,000th); each time from the
//     write to the desktop's change notice naming the new note. A watched change waits out the 250 ms
//     debounce by design, and a real difference costs one walk of the folder, so the floor of what is left
//     is a bare walk with a stat of each file plus the plain FTS5 insert and query of the new note.
//     Counters reach_p50_ms/reach_max_ms, after_debounce_p50_ms, floor_ms (walk_ms + fts5_ms) and
//     after_debounce_over_floor; open_ms is the service's first opening (scan of all 10,000 files).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_notes/folder.hpp"
#include "corvane_notes/index.hpp"
#include "corvane_notes/markdown.hpp"
#include "corvane_notes/service.hpp"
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
  std::string body;
  std::vector<std::string> links;
  corvane_notes::folder::NoteFile file;  // the same note as a Markdown file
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
      std::string markdown = "# " + note.row.title + "\n\n" + note.body;
      for (int l = 0; l < 3; ++l) {
        note.links.push_back(draw_word(random) + " " + draw_word(random));
        markdown += " [[" + note.links.back() + "]]";
      }
      note.file.bytes = markdown + "\n";
      note.file.stat.identity =
          corvane_notes::folder::FileIdentity{2049, 100'000u + static_cast<unsigned>(n)};
      note.file.stat.size = static_cast<std::int64_t>(note.file.bytes.size());
      note.file.stat.modified = note.row.modified;
      note.file.stat.created = note.row.created;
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

using BenchDir = corvane_base::TempDir;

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
  for (const BenchNote& note : notes()) must(built.write_note(note.row, note.body, note.links));
  return built;
}

index::Index build_index_from_files(const std::filesystem::path& file) {
  index::Index built = must(index::Index::open(file));
  for (const BenchNote& note : notes()) {
    index::NoteRow base = corvane_notes::markdown::row_from_file(note.row.id, note.row.path, note.file).row;
    must(built.upsert_note(base, note.row.path, note.file, false, note.row.modified));
  }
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
  double upsert_seconds = 0;
  double floor_seconds = 0;
  for (auto _ : bench) {
    BenchDir dir;
    auto t0 = Clock::now();
    { index::Index built = build_index(dir / "index.sqlite"); }
    index_seconds = seconds_since(t0);
    auto t1 = Clock::now();
    { index::Index built = build_index_from_files(dir / "upsert.sqlite"); }
    upsert_seconds = seconds_since(t1);
    auto t2 = Clock::now();
    { Database floor = build_floor(dir / "plain.sqlite"); }
    floor_seconds = seconds_since(t2);
    bench.SetIterationTime(index_seconds);
  }
  bench.counters["index_ms"] = index_seconds * 1e3;
  bench.counters["upsert_ms"] = upsert_seconds * 1e3;
  bench.counters["fts5_ms"] = floor_seconds * 1e3;
  bench.counters["index_over_fts5"] = index_seconds / floor_seconds;
  bench.counters["upsert_over_fts5"] = upsert_seconds / floor_seconds;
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

// Hears the service's change notices and lets the benchmark wait for the note it added.
class WaitingHost : public corvane_notes::service::Host {
 public:
  void changed(corvane_core::notes::NoteChanges changes) override {
    {
      std::lock_guard lock(mutex_);
      for (const auto& note : changes.notes) {
        if (note.revision) ++written_;
      }
    }
    arrived_.notify_all();
  }
  void reveal(std::filesystem::path) override {}
  std::optional<std::vector<corvane_notes::legacy::LegacyNote>> legacy_notes(
      corvane_core::ids::ProfileId) override {
    return std::vector<corvane_notes::legacy::LegacyNote>{};
  }
  bool retire_legacy_notes(corvane_core::ids::ProfileId, std::vector<std::string>) override { return true; }

  std::int64_t written() {
    std::lock_guard lock(mutex_);
    return written_;
  }
  // Waits until more than `seen` written notes were reported; aborts after a minute.
  void wait_past(std::int64_t seen) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::minutes(1), [&] { return written_ > seen; })) std::abort();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::int64_t written_ = 0;
};

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out.flush()) std::abort();
}

// Answers the call, waiting for it; the benchmark only needs the library open.
void list_and_wait(corvane_notes::service::NoteService& notes, corvane_core::ids::ProfileId profile) {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  notes.call(profile,
             corvane_core::notes::NoteCall{corvane_core::notes::NoteCall::List{
                 corvane_core::notes::NoteQuery{"", false, std::nullopt, 1}}},
             corvane_core::ports::Reply<corvane_core::notes::NoteResponse>(
                 [&](corvane_core::notes::NoteResponse) {
                   std::lock_guard lock(mutex);
                   done = true;
                   answered.notify_all();
                 },
                 corvane_core::ports::notes::call_dropped()));
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return done; });
}

void BM_OutsideChangeReachesIndex(benchmark::State& bench) {
  constexpr int kChanges = 40;
  BenchDir dir;
  const auto profile = corvane_core::ids::ProfileId::generate();
  const auto folder = dir / "notes" / profile.to_string() / "Notes";
  // The library keeps at most 10,000 notes: the folder starts with room for the ones added.
  for (auto note = notes().begin(); note != notes().end() - kChanges; ++note) {
    write_file(folder / note->row.path, note->file.bytes);
  }
  Database floor = build_floor(dir / "plain.sqlite");

  auto host = std::make_shared<WaitingHost>();
  auto started = corvane_notes::service::NoteService::start(dir.path(), host);
  if (!started) std::abort();
  auto service = std::move(*started);
  auto t_open = Clock::now();
  list_and_wait(*service, profile);
  const double open_seconds = seconds_since(t_open);

  std::vector<double> reach_ms;
  std::vector<double> walk_ms;
  std::vector<double> fts5_ms;
  std::mt19937_64 random(5);
  int added = 0;
  for (auto _ : bench) {
    for (int change = 0; change < kChanges; ++change, ++added) {
      std::string title = draw_word(random) + " outside " + std::to_string(added);
      std::string body;
      for (int w = 0; w < 150; ++w) body += (w == 0 ? "" : " ") + draw_word(random);
      const std::int64_t seen = host->written();
      auto t0 = Clock::now();
      write_file(folder / ("folder " + std::to_string(added % 20)) / (title + ".md"),
                 "# " + title + "\n\n" + body + "\n");
      host->wait_past(seen);
      reach_ms.push_back(seconds_since(t0) * 1e3);

      auto t1 = Clock::now();
      std::int64_t files = 0;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        benchmark::DoNotOptimize(entry.symlink_status().type());
        ++files;
      }
      if (files < kNotes - kChanges) std::abort();
      walk_ms.push_back(seconds_since(t1) * 1e3);

      auto t2 = Clock::now();
      {
        auto transaction = must(corvane_sqlite::Transaction::begin(floor));
        auto insert = must(floor.cached("INSERT INTO plain(title, body) VALUES(?1, ?2)"));
        must(insert->bind_text(1, title));
        must(insert->bind_text(2, body));
        must(insert->run());
        must(transaction.commit());
      }
      auto query = must(floor.cached("SELECT rowid FROM plain WHERE plain MATCH ?1 LIMIT 1"));
      must(query->bind_text(1, "\"outside\" \"" + std::to_string(added) + "\""));
      if (!must(query->step())) std::abort();
      fts5_ms.push_back(seconds_since(t2) * 1e3);
    }
  }
  service.reset();

  const double debounce_ms = static_cast<double>(corvane_notes::service::kWatcherDebounce.count());
  const double reach_p50 = percentile(reach_ms, 0.50);
  const double floor_p50 = percentile(walk_ms, 0.50) + percentile(fts5_ms, 0.50);
  bench.counters["open_ms"] = open_seconds * 1e3;
  bench.counters["reach_p50_ms"] = reach_p50;
  bench.counters["reach_max_ms"] = percentile(reach_ms, 1.0);
  bench.counters["after_debounce_p50_ms"] = reach_p50 - debounce_ms;
  bench.counters["walk_ms"] = percentile(walk_ms, 0.50);
  bench.counters["fts5_ms"] = percentile(fts5_ms, 0.50);
  bench.counters["floor_ms"] = floor_p50;
  bench.counters["after_debounce_over_floor"] = (reach_p50 - debounce_ms) / floor_p50;
}
BENCHMARK(BM_OutsideChangeReachesIndex)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
