// Throughput of the JSON layer: reading records from text, reading the general value tree, writing
// records. Bytes processed are the JSON text's bytes, so the numbers read as MB/s of JSON.
//
// The yardstick is simdjson's DOM parse of the same bytes (the fastest general parser there is, building
// only its tape): BM_SessionRatioToSimdjson times both on a generated session document of about 1 MiB
// and reports corvane's record decoding as a fraction of simdjson's parse speed. The records are declared
// in json_bench.records, so they are read and written by generated codecs like every record of the browser.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "bench/json_bench.records.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/value.hpp"
#include "corvane_json/writer.hpp"

namespace {

// A whole session export: one snapshot per profile and point in time.
using Document = std::vector<bench_json::Snapshot>;

bench_json::Page make_page() {
  bench_json::Page page;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    bench_json::Entry e;
    e.id = 1000000 + i;
    e.title = "Entry number " + std::to_string(i) + " with a reasonably long title \"quoted\"";
    e.url = "https://example.org/path/" + std::to_string(i) + "?q=search+terms&page=2";
    e.score = static_cast<double>(i) * 0.37 + 0.001;
    e.pinned = i % 7 == 0;
    if (i % 3 == 0) e.note = "a note, with unicode: é€ and a line\nbreak";
    for (std::uint32_t k = 0; k < i % 9; ++k) e.visits.push_back(i * 31 + k);
    page.entries.push_back(std::move(e));
  }
  return page;
}

const std::string& page_text() {
  static const std::string text = corvane_json::to_json(make_page());
  return text;
}

void BM_ReadRecordsFromText(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    auto page = corvane_json::from_text<bench_json::Page>(text);
    benchmark::DoNotOptimize(page);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadRecordsFromText);

const std::string& script_text() {
  static const std::string text = [] {
    bench_json::Script script;
    for (std::int64_t i = 0; i < 3000; ++i) {
      if (i % 3 == 0) script.steps.push_back({bench_json::Step::Move{i, -i * 7}});
      if (i % 3 == 1)
        script.steps.push_back({bench_json::Step::Label{"label number " + std::to_string(i), 12}});
      if (i % 3 == 2) script.steps.push_back({bench_json::Step::Stop{}});
    }
    return corvane_json::to_json(script);
  }();
  return text;
}

void BM_ReadTaggedUnionsFromText(benchmark::State& state) {
  const std::string& text = script_text();
  for (auto _ : state) {
    auto script = corvane_json::from_text<bench_json::Script>(text);
    benchmark::DoNotOptimize(script);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadTaggedUnionsFromText);

void BM_ParseValueTree(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    auto value = corvane_json::parse_value(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseValueTree);

void BM_SkipWholeDocument(benchmark::State& state) {
  const std::string& text = page_text();
  for (auto _ : state) {
    corvane_json::TextReader reader(text);
    auto skipped = reader.skip_value();
    benchmark::DoNotOptimize(skipped);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SkipWholeDocument);

void BM_WriteRecords(benchmark::State& state) {
  const bench_json::Page page = make_page();
  std::string out;
  for (auto _ : state) {
    out.clear();
    corvane_json::append_json(out, page);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_WriteRecords);

// --- generating the session document (deterministic: a fixed seed and no library distributions) ---

class SessionRng {
 public:
  explicit SessionRng(std::uint64_t seed) : state_(seed) {}
  // SplitMix64.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  bool one_in(std::uint64_t n) { return below(n) == 0; }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

constexpr std::string_view kWords[] = {
    "news",   "weather", "recipe", "login",  "release", "notes",    "map",      "café",   "Straße",
    "naïve",  "日本語",  "Привет", "😀",      "résumé",  "Ελληνικά", "video",    "shop",   "cart",
    "search", "results", "forum",  "thread", "über",    "año",      "settings", "review", "the",
    "of",     "and",     "for",    "2026",   "live",    "guide",    "how",      "to",     "build"};
constexpr std::string_view kPathWords[] = {"articles", "2026",  "12",     "watch",  "docs",      "api",
                                           "v2",       "users", "items",  "search", "thread",    "product",
                                           "blog",     "page",  "assets", "en-us",  "index.html"};
constexpr std::string_view kHosts[] = {"example.org",        "news.example.com", "docs.example.net",
                                       "shop.example.co.uk", "video.example.tv", "xn--caf-dma.example",
                                       "mail.example.com",   "forum.example.io"};
// Pieces that the writer must escape.
constexpr std::string_view kEscaped[] = {"\"quoted\"", "C:\\Users\\me", "two\nlines", "tab\there",
                                         "bell\x07"};

std::string words(SessionRng& rng, std::uint64_t max_words, std::string_view separator) {
  std::string out;
  const std::uint64_t n = rng.below(max_words + 1);
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i != 0) out += separator;
    out += rng.pick(kWords);
  }
  return out;
}

std::string title(SessionRng& rng) {
  std::string out = words(rng, 12, " ");
  if (rng.one_in(8)) {
    out += " ";
    out += rng.pick(kEscaped);
  }
  return out;
}

std::string url(SessionRng& rng) {
  std::string out = rng.one_in(10) ? "http://" : "https://";
  out += rng.pick(kHosts);
  const std::uint64_t segments = rng.below(6);
  for (std::uint64_t i = 0; i < segments; ++i) {
    out += '/';
    out += rng.pick(kPathWords);
  }
  if (rng.one_in(3))
    out += "?q=" + std::string(rng.pick(kPathWords)) + "&page=" + std::to_string(rng.below(40));
  if (rng.one_in(10)) out += "#section-" + std::to_string(rng.below(9));
  return out;
}

std::string hex(SessionRng& rng, std::size_t digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < digits; ++i) out += kHex[rng.below(16)];
  return out;
}

constexpr std::int64_t kEpochMs = 1765000000000;

std::int64_t timestamp(SessionRng& rng) {
  return kEpochMs + static_cast<std::int64_t>(rng.below(2000000000));
}

bench_json::HistoryEntry make_history_entry(SessionRng& rng) {
  bench_json::HistoryEntry e;
  e.id = rng.next() >> 12;
  e.url = url(rng);
  e.title = title(rng);
  e.visit_count = static_cast<std::uint32_t>(1 + rng.below(rng.one_in(5) ? 5000 : 20));
  e.typed_count = static_cast<std::uint16_t>(rng.one_in(3) ? rng.below(300) : 0);
  e.frecency =
      rng.one_in(4) ? static_cast<double>(rng.below(200)) : static_cast<double>(rng.below(10000000)) / 997.0;
  if (rng.one_in(2)) e.favicon = "https://" + std::string(rng.pick(kHosts)) + "/favicon.ico";
  const std::uint64_t visits = rng.below(6);
  for (std::uint64_t k = 0; k < visits; ++k) {
    bench_json::Visit v;
    v.at_ms = timestamp(rng);
    v.transition = static_cast<bench_json::Transition>(rng.below(6));
    if (rng.one_in(3)) v.referrer = rng.next() >> 20;
    e.visits.push_back(v);
  }
  const std::uint64_t tags = rng.one_in(3) ? rng.below(4) : 0;
  for (std::uint64_t k = 0; k < tags; ++k) e.tags.emplace_back(rng.pick(kWords));
  return e;
}

bench_json::TabState make_tab_state(SessionRng& rng) {
  switch (rng.below(8)) {
    case 0:
      return {bench_json::TabState::Loading{static_cast<double>(rng.below(1000)) / 1000.0, timestamp(rng)}};
    case 1:
      return {bench_json::TabState::Crashed{
          "renderer exited (signal 11: \"SIGSEGV\") while painting " + title(rng),
          -static_cast<std::int32_t>(rng.below(256))}};
    case 2:
      return {bench_json::TabState::Discarded{}};
    default: {
      bench_json::TabState::Loaded l;
      l.status = rng.one_in(6) ? 404 : 200;
      l.bytes = rng.below(40000000);
      l.secure = !rng.one_in(10);
      if (l.secure && rng.one_in(2))
        l.issuer = "CN=Example Issuing CA " + std::to_string(rng.below(9)) + ", O=Example";
      return {std::move(l)};
    }
  }
}

bench_json::Tab make_tab(SessionRng& rng, std::uint16_t index, const std::vector<std::uint64_t>& history) {
  static constexpr double kZooms[] = {1.0, 1.0, 1.0, 1.0, 1.1, 1.25, 0.9, 1.5, 0.67};
  bench_json::Tab t;
  t.id = static_cast<std::uint32_t>(rng.below(1000000));
  t.index = index;
  t.url = url(rng);
  t.title = title(rng);
  t.pinned = rng.one_in(8);
  t.muted = rng.one_in(12);
  t.zoom = rng.pick(kZooms);
  if (rng.one_in(4)) t.opener = static_cast<std::uint32_t>(rng.below(1000000));
  t.state = make_tab_state(rng);
  t.scroll = {rng.one_in(10) ? -static_cast<std::int32_t>(rng.below(300)) : 0,
              static_cast<std::int32_t>(rng.below(60000))};
  const std::uint64_t back = history.empty() ? 0 : rng.below(8);
  for (std::uint64_t k = 0; k < back; ++k) t.back.push_back(history[rng.below(history.size())]);
  t.last_active_ms = timestamp(rng);
  return t;
}

bench_json::Download make_download(SessionRng& rng, std::uint64_t id) {
  static constexpr std::string_view kMimes[] = {
      "application/pdf", "application/zip",          "image/png",
      "video/mp4",       "application/octet-stream", "text/csv; charset=utf-8"};
  static constexpr std::string_view kExtensions[] = {".pdf", ".zip", ".png", ".mp4", ".bin", ".csv"};
  bench_json::Download d;
  d.id = id;
  d.url = url(rng);
  const std::uint64_t type = rng.below(6);
  d.path = "/home/user/Downloads/" + words(rng, 5, "_") + std::string(kExtensions[type]);
  d.mime = kMimes[type];
  d.state = static_cast<bench_json::DownloadState>(rng.below(5));
  if (!rng.one_in(5)) d.total = rng.below(4000000000);
  d.received = d.total && d.state == bench_json::DownloadState::Complete ? *d.total
                                                                         : rng.below(d.total.value_or(1) + 1);
  switch (rng.below(6)) {
    case 0:
      d.verdict = {
          bench_json::Verdict::Suspicious{"uncommon file type from " + std::string(rng.pick(kHosts))}};
      break;
    case 1:
      d.verdict = {bench_json::Verdict::Blocked{"enterprise \"no executables\" policy",
                                                static_cast<std::uint32_t>(rng.below(100000))}};
      break;
    default:
      d.verdict = {bench_json::Verdict::Safe{}};
  }
  d.started_ms = timestamp(rng);
  if (d.state == bench_json::DownloadState::Complete) d.finished_ms = d.started_ms + 1000;
  d.priority = static_cast<std::int8_t>(static_cast<int>(rng.below(7)) - 3);
  if (d.state == bench_json::DownloadState::Complete) d.sha256 = hex(rng, 64);
  return d;
}

bench_json::Snapshot make_snapshot(SessionRng& rng, std::uint64_t id) {
  bench_json::Snapshot s;
  s.id = (std::uint64_t{1} << 40) + id;
  s.profile = id % 5 == 0 ? "Arbeit – Profil " + std::to_string(id) : "default";
  s.taken_ms = timestamp(rng);
  s.version = 3;
  const std::uint64_t history = 20 + rng.below(40);
  std::vector<std::uint64_t> history_ids;
  for (std::uint64_t k = 0; k < history; ++k) {
    s.history.push_back(make_history_entry(rng));
    history_ids.push_back(s.history.back().id);
  }
  const std::uint64_t windows = 1 + rng.below(3);
  for (std::uint64_t w = 0; w < windows; ++w) {
    bench_json::Window win;
    win.id = static_cast<std::uint32_t>(w + 1);
    win.x = static_cast<std::int16_t>(static_cast<int>(rng.below(5760)) - 1920);
    win.y = static_cast<std::int16_t>(rng.below(1080));
    win.width = static_cast<std::uint16_t>(800 + rng.below(3000));
    win.height = static_cast<std::uint16_t>(600 + rng.below(1500));
    win.incognito = rng.one_in(6);
    const std::uint64_t tabs = 1 + rng.below(12);
    for (std::uint64_t t = 0; t < tabs; ++t)
      win.tabs.push_back(make_tab(rng, static_cast<std::uint16_t>(t), history_ids));
    win.active_tab = win.tabs[rng.below(win.tabs.size())].id;
    s.windows.push_back(std::move(win));
  }
  const std::uint64_t downloads = rng.below(8);
  for (std::uint64_t k = 0; k < downloads; ++k) s.downloads.push_back(make_download(rng, id * 100 + k));
  return s;
}

// Snapshots until the text reaches 1 MiB.
const Document& session_records() {
  static const Document doc = [] {
    SessionRng rng(0x5e55'10a0'c0ff'ee01);
    Document out;
    std::size_t size = 0;
    while (size < (std::size_t{1} << 20)) {
      out.push_back(make_snapshot(rng, out.size()));
      size += corvane_json::to_json(out.back()).size() + 1;
    }
    return out;
  }();
  return doc;
}

// Writes a buffered tree back as text, moving the tag of every fourth union object ("kind" first) to
// the end, as producers that write the tag last do.
void write_moving_tags(corvane_json::Writer& w, const corvane_json::Content& c, std::size_t& unions) {
  using Kind = corvane_json::Content::Kind;
  switch (c.kind) {
    case Kind::Null:
      w.null();
      return;
    case Kind::Boolean:
      w.boolean(c.boolean);
      return;
    case Kind::Number:
      switch (c.number.kind) {
        case corvane_json::Number::Kind::U64:
          w.u64(c.number.u);
          return;
        case corvane_json::Number::Kind::I64:
          w.i64(c.number.i);
          return;
        case corvane_json::Number::Kind::F64:
          w.f64(c.number.f);
          return;
      }
      return;
    case Kind::String:
      w.string(c.str());
      return;
    case Kind::Array: {
      w.begin_array();
      bool first = true;
      for (const auto& item : c.items) {
        if (!first) w.comma();
        first = false;
        write_moving_tags(w, item, unions);
      }
      w.end_array();
      return;
    }
    case Kind::Object: {
      std::vector<const corvane_json::ContentMember*> members;
      for (const auto& m : c.members) members.push_back(&m);
      if (members.size() > 1 && members.front()->key.str() == "kind" && ++unions % 4 == 0) {
        std::rotate(members.begin(), members.begin() + 1, members.end());
      }
      w.begin_object();
      bool first = true;
      for (const auto* m : members) {
        w.key(m->key.str(), first);
        first = false;
        write_moving_tags(w, m->value, unions);
      }
      w.end_object();
      return;
    }
  }
}

[[noreturn]] void session_failure(const char* what) {
  std::fprintf(stderr, "json_bench: %s\n", what);
  std::abort();
}

// The document, checked once to decode (from text and through a value tree) to the records it came from.
const std::string& session_text() {
  static const std::string text = [] {
    const std::string tags_first = corvane_json::to_json(session_records());
    corvane_json::TextReader reader(tags_first);
    auto content = corvane_json::read_content(reader);
    if (!content) session_failure("the generated document does not read back");
    std::string out;
    corvane_json::Writer w(out);
    std::size_t unions = 0;
    write_moving_tags(w, *content, unions);
    auto records = corvane_json::from_text<Document>(out);
    if (!records || *records != session_records()) session_failure("the session document decodes wrongly");
    auto value = corvane_json::parse_value(out);
    if (!value) session_failure("the session document does not parse into a value tree");
    auto via_value = corvane_json::from_value<Document>(*value);
    if (!via_value || *via_value != session_records()) session_failure("the value tree decodes wrongly");
    return out;
  }();
  return text;
}

void BM_SessionRecordsFromText(benchmark::State& state) {
  const std::string& text = session_text();
  for (auto _ : state) {
    auto doc = corvane_json::from_text<Document>(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SessionRecordsFromText);

void BM_SessionRecordsViaValueTree(benchmark::State& state) {
  const std::string& text = session_text();
  for (auto _ : state) {
    auto value = corvane_json::parse_value(text);
    if (!value) session_failure("parse_value failed");
    auto doc = corvane_json::from_value<Document>(*value);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SessionRecordsViaValueTree);

void BM_SessionSimdjsonDom(benchmark::State& state) {
  const simdjson::padded_string padded(session_text());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) session_failure("simdjson refused the document");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(padded.size()));
  state.SetLabel(std::string(simdjson::get_active_implementation()->name()));
}
BENCHMARK(BM_SessionSimdjsonDom);

void BM_SessionWriteRecords(benchmark::State& state) {
  const Document& doc = session_records();
  std::string out;
  for (auto _ : state) {
    out.clear();
    corvane_json::append_json(out, doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(out.size()));
}
BENCHMARK(BM_SessionWriteRecords);

// Both decoders on the same bytes in every iteration, so that the shared host's noise falls on both alike.
// Counters: the speed of each (in the binary units of bytes_per_second); `ratio` = corvane's decoding speed
// / simdjson's DOM parse speed over all iterations, `ratio_best` the same from each side's fastest
// iteration. simdjson's parser keeps its memory from one parse to the next, while the records are released
// every time: `ratio_with_release` counts that release against corvane as well.
void BM_SessionRatioToSimdjson(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = session_text();
  const simdjson::padded_string padded(text);
  simdjson::dom::parser parser;
  double corvane_total = 0;
  double release_total = 0;
  double simdjson_total = 0;
  double corvane_best = std::numeric_limits<double>::infinity();
  double simdjson_best = std::numeric_limits<double>::infinity();
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto doc = corvane_json::from_text<Document>(text);
    if (!doc) session_failure("corvane refused the document");
    benchmark::DoNotOptimize(doc);
    const auto t1 = Clock::now();
    doc = Document{};
    benchmark::DoNotOptimize(doc);
    const auto t2 = Clock::now();
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) session_failure("simdjson refused the document");
    benchmark::DoNotOptimize(root);
    const auto t3 = Clock::now();
    corvane_total += seconds(t1 - t0);
    release_total += seconds(t2 - t1);
    simdjson_total += seconds(t3 - t2);
    corvane_best = std::min(corvane_best, seconds(t1 - t0));
    simdjson_best = std::min(simdjson_best, seconds(t3 - t2));
  }
  const double bytes = static_cast<double>(text.size()) * static_cast<double>(state.iterations());
  using benchmark::Counter;
  state.counters["corvane_bytes_per_second"] =
      Counter(bytes / corvane_total, Counter::kDefaults, Counter::kIs1024);
  state.counters["simdjson_bytes_per_second"] =
      Counter(bytes / simdjson_total, Counter::kDefaults, Counter::kIs1024);
  state.counters["ratio"] = simdjson_total / corvane_total;
  state.counters["ratio_best"] = simdjson_best / corvane_best;
  state.counters["ratio_with_release"] = simdjson_total / (corvane_total + release_total);
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_SessionRatioToSimdjson);

}  // namespace
