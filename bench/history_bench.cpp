// The history's costs on a profile of 1,000,000 visits (generated titles and addresses of a browsing
// person: a few hundred sites, paths and titles drawn from a vocabulary), built once per run directly with
// SQL on the store's real schema:
//   - BM_HistorySearch: a typed query through the store (queue, store thread, the address field's
//     suggestion search, reply) against two hand-written FTS5 queries on a connection of this thread to the
//     same file, alternating on the same queries: the same ranked question (the newest 4,096 matches grouped
//     by address; ranked_*) and the bare newest ten matches (newest10_*); counters store_p50_us,
//     store_p99_us, ranked_p50_us, ranked_p99_us, newest10_p50_us, newest10_p99_us.
//   - BM_RecordVisits: visits recorded through the store and committed by a flush, 256 per round, into a
//     second profile; counter visits_per_s.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/hub.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using corvane_core::ids::ProfileId;

constexpr int kVisits = 1'000'000;

double micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1,
                          static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
}

// A vocabulary of made-up but word-like tokens, and a few real ones people type.
std::vector<std::string> vocabulary(std::mt19937_64& random) {
  const char* syllables[] = {"ra", "ko",  "mi",  "te", "lu", "san", "ver", "do", "pi", "nex", "tor", "al",
                             "be", "qui", "zen", "mo", "ri", "ca",  "fen", "go", "lo", "wu",  "sta", "pre"};
  std::vector<std::string> words = {"rust",   "weather", "london",   "github", "recipe", "news",
                                    "python", "guide",   "football", "review", "music",  "video",
                                    "travel", "linux",   "kernel",   "docs"};
  std::uniform_int_distribution<int> pick(0, 23);
  std::uniform_int_distribution<int> length(2, 4);
  while (words.size() < 3000) {
    std::string word;
    for (int i = length(random); i > 0; --i) word += syllables[pick(random)];
    words.push_back(word);
  }
  return words;
}

struct HistoryCorpus {
  corvane_base::TempDir dir{"corvane-history-bench"};
  ProfileId searched = ProfileId::generate();
  ProfileId recorded = ProfileId::generate();
  std::unique_ptr<corvane_store::actor::SqliteStore> store;
  std::optional<corvane_sqlite::Database> direct;
  std::vector<std::string> queries;
  bool ready = false;

  HistoryCorpus() {
    namespace hub = corvane_store::hub;
    auto opened = hub::Hub::open(dir.path(), hub::current_schema());
    if (!opened) return;
    int position = 0;
    for (const auto& profile : {searched, recorded}) {
      auto insert = opened->meta().prepare(
          "INSERT INTO profiles(id, name, kind, position) VALUES (?1, 'P', 'named', ?2)");
      if (!insert || !insert->bind_text(1, profile.to_string()) || !insert->bind_int(2, position++) ||
          !insert->run()) {
        return;
      }
    }
    opened->set_registry({searched, recorded});
    auto connection = opened->connection_for(searched);
    if (!connection || !fill(**connection)) return;
    auto spawned = corvane_store::actor::SqliteStore::spawn(std::move(*opened));
    if (!spawned) return;
    store = std::move(*spawned);
    auto reader = hub::open_writable(dir / hub::profile_file_name(searched), true);
    if (!reader) return;
    direct.emplace(std::move(*reader));
    ready = true;
  }

  bool fill(corvane_sqlite::Database& db) {
    auto* database = &db;
    std::mt19937_64 random(42);
    const auto words = vocabulary(random);
    // Sites and words are drawn with a skew, as a person revisits a few sites and topics most.
    std::vector<std::string> sites;
    const char* endings[] = {".com", ".org", ".net", ".io", ".co.uk", ".de"};
    for (int i = 0; i < 400; ++i)
      sites.push_back("www." + words[static_cast<std::size_t>(i) * 7 % words.size()] + endings[i % 6]);
    std::geometric_distribution<int> site_rank(0.02);
    std::geometric_distribution<int> word_rank(0.003);
    std::uniform_int_distribution<int> title_words(2, 4);
    auto word = [&] {
      return words[std::min<std::size_t>(static_cast<std::size_t>(word_rank(random)), words.size() - 1)];
    };
    auto transaction = corvane_sqlite::Transaction::begin(*database);
    if (!transaction) return false;
    auto insert = database->prepare("INSERT INTO history(url, title, visited_at) VALUES (?1, ?2, ?3)");
    if (!insert) return false;
    const std::int64_t start = 1'700'000'000;
    for (int i = 0; i < kVisits; ++i) {
      const auto& site =
          sites[std::min<std::size_t>(static_cast<std::size_t>(site_rank(random)), sites.size() - 1)];
      std::string url = "https://" + site + "/" + word() + "-" + std::to_string(i % 9973);
      std::string title;
      for (int w = title_words(random); w > 0; --w) title += (title.empty() ? "" : " ") + word();
      insert->reset();
      if (!insert->bind_text(1, url) || !insert->bind_text(2, title) ||
          !insert->bind_int(3, start + i * 30) || !insert->run()) {
        return false;
      }
    }
    if (!transaction->commit()) return false;
    // What people type: a word's first letters, two words, a site name, a rare word.
    for (std::size_t i = 0; i < 64; ++i) {
      const auto& w = words[(i * 37) % 200];
      switch (i % 4) {
        case 0:
          queries.push_back(w.substr(0, 3));
          break;
        case 1:
          queries.push_back(w + " " + words[(i * 11) % 100].substr(0, 2));
          break;
        case 2:
          queries.push_back(sites[i % 50].substr(4, 5));
          break;
        default:
          queries.push_back(words[1000 + i * 13]);
          break;
      }
    }
    return database->exec("PRAGMA wal_checkpoint(TRUNCATE)").has_value();
  }
};

HistoryCorpus& corpus() {
  static HistoryCorpus built;
  return built;
}

void BM_HistorySearch(benchmark::State& state) {
  auto& c = corpus();
  if (!c.ready) {
    state.SkipWithError("history corpus not built");
    return;
  }
  std::vector<double> through_store;
  std::vector<double> newest;
  std::vector<double> ranked;
  std::size_t next = 0;
  std::size_t found = 0;
  // Runs `sql` with the expression as ?1 (and `now` as ?2 when it asks for it), counting the rows.
  auto run_direct = [&](std::string_view sql, const std::string& expression) {
    auto statement = c.direct->cached(sql);
    if (!statement || !(*statement)->bind_text(1, expression)) return;
    if ((*statement)->parameter_count() > 1 && !(*statement)->bind_int(2, 1'730'000'000)) return;
    while ((*statement)->step().value_or(false)) ++found;
  };
  for (auto _ : state) {
    const auto& query = c.queries[next++ % c.queries.size()];
    // The words as quoted prefix terms: what a person would write by hand for the same question.
    std::string expression;
    std::size_t from = 0;
    while (from < query.size()) {
      auto to = query.find(' ', from);
      if (to == std::string::npos) to = query.size();
      if (to > from)
        expression += (expression.empty() ? "" : " ") + ("\"" + query.substr(from, to - from) + "\"*");
      from = to + 1;
    }
    const auto start = Clock::now();
    const auto suggestions = c.store->search_history(c.searched, query, 10).answer;
    const auto after_store = Clock::now();
    // The bare newest ten matches: the floor of any FTS5 search.
    run_direct(
        "SELECT h.url, h.title FROM history_fts JOIN history h ON h.id = history_fts.rowid "
        "WHERE history_fts MATCH ?1 ORDER BY history_fts.rowid DESC LIMIT 10",
        expression);
    const auto after_newest = Clock::now();
    // The store's question by hand: the newest 4,096 matches grouped by address, ranked by visits and
    // recency.
    run_direct(
        "WITH hits AS (SELECT h.url AS url, h.title AS title, h.visited_at AS visited_at "
        "FROM history_fts JOIN history h ON h.id = history_fts.rowid WHERE history_fts MATCH ?1 "
        "ORDER BY history_fts.rowid DESC LIMIT 4096) "
        "SELECT url, title, MAX(visited_at) AS last, COUNT(*) AS visits FROM hits GROUP BY url "
        "ORDER BY visits * (CASE WHEN last >= ?2 - 86400 THEN 100 WHEN last >= ?2 - 604800 THEN 70 "
        "WHEN last >= ?2 - 2592000 THEN 50 WHEN last >= ?2 - 7776000 THEN 30 ELSE 10 END) DESC, "
        "last DESC, url LIMIT 10",
        expression);
    const auto end = Clock::now();
    through_store.push_back(micros(after_store - start));
    newest.push_back(micros(after_newest - after_store));
    ranked.push_back(micros(end - after_newest));
    found += suggestions.size();
  }
  benchmark::DoNotOptimize(found);
  state.counters["store_p50_us"] = percentile(through_store, 0.50);
  state.counters["store_p99_us"] = percentile(through_store, 0.99);
  state.counters["ranked_p50_us"] = percentile(ranked, 0.50);
  state.counters["ranked_p99_us"] = percentile(ranked, 0.99);
  state.counters["newest10_p50_us"] = percentile(newest, 0.50);
  state.counters["newest10_p99_us"] = percentile(newest, 0.99);
}
BENCHMARK(BM_HistorySearch)->Iterations(640)->Unit(benchmark::kMicrosecond);

void BM_RecordVisits(benchmark::State& state) {
  auto& c = corpus();
  if (!c.ready) {
    state.SkipWithError("history corpus not built");
    return;
  }
  std::int64_t recorded = 0;
  Clock::duration spent{};
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < 256; ++i) {
      c.store->record_visit(c.recorded, "https://www.example.com/page/" + std::to_string(recorded + i),
                            "An example page number " + std::to_string(recorded + i));
    }
    if (!c.store->flush()) state.SkipWithError("flush failed");
    spent += Clock::now() - start;
    recorded += 256;
  }
  state.counters["visits_per_s"] =
      static_cast<double>(recorded) / std::chrono::duration<double>(spent).count();
}
BENCHMARK(BM_RecordVisits)->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
