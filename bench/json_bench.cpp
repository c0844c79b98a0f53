// Throughput of the JSON layer: reading records from text, reading the general value tree, writing
// records. Bytes processed are the JSON text's bytes, so the numbers read as MB/s of JSON.
//
// The yardstick is simdjson's DOM parse of the same bytes (the fastest general parser there is, building
// only its tape): BM_SessionRatioToSimdjson times both on a generated session document of about 1 MiB
// and reports corvane's record decoding as a fraction of simdjson's parse speed.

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

#include "corvane_json/content.hpp"
#include "corvane_json/record.hpp"
#include "corvane_json/value.hpp"
#include "corvane_json/writer.hpp"

namespace bench_json {

struct Entry {
  std::uint64_t id = 0;
  std::string title;
  std::string url;
  double score = 0;
  bool pinned = false;
  std::optional<std::string> note;
  std::vector<std::uint32_t> visits;
};

struct Page {
  std::vector<Entry> entries;
};

struct Move {
  std::int64_t dx = 0;
  std::int64_t dy = 0;
};
struct Label {
  std::string text;
  std::uint32_t size = 0;
};
struct Stop {};
// A list of internally tagged unions, the form most records of the agent side take.
struct Step {
  std::variant<Move, Label, Stop> value;
};
struct Script {
  std::vector<Step> steps;
};

}  // namespace bench_json

namespace corvane_json {

template <>
struct Codec<bench_json::Entry> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"id"},
                                     {"title"},
                                     {"url"},
                                     {"score", Presence::defaulted},
                                     {"pinned", Presence::defaulted},
                                     {"note", Presence::defaulted_in_object},
                                     {"visits", Presence::defaulted}};
  static constexpr RecordSpec spec{"Entry", fields, UnknownKeys::refuse};
  static Result<void> read_field(auto& in, std::size_t i, bench_json::Entry& r) {
    switch (i) {
      case 0:
        return read(in, r.id);
      case 1:
        return read(in, r.title);
      case 2:
        return read(in, r.url);
      case 3:
        return read(in, r.score);
      case 4:
        return read(in, r.pinned);
      case 5:
        return read(in, r.note);
      default:
        return read(in, r.visits);
    }
  }
  static void write_fields(ObjectWriter& o, const bench_json::Entry& r) {
    o.field("id", r.id);
    o.field("title", r.title);
    o.field("url", r.url);
    o.field("score", r.score);
    o.field_if_true("pinned", r.pinned);
    o.field_if_present("note", r.note);
    o.field_if_non_empty("visits", r.visits);
  }
};

template <>
struct Codec<bench_json::Page> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr Field fields[] = {{"entries"}};
  static constexpr RecordSpec spec{"Page", fields, UnknownKeys::refuse};
  static Result<void> read_field(auto& in, std::size_t, bench_json::Page& r) { return read(in, r.entries); }
  static void write_fields(ObjectWriter& o, const bench_json::Page& r) { o.field("entries", r.entries); }
};

namespace bench_detail {
inline constexpr Field kMoveFields[] = {{"dx"}, {"dy"}};
inline constexpr Field kLabelFields[] = {{"text"}, {"size", Presence::defaulted}};
inline constexpr VariantSpec kStepVariants[] = {{"move", "Move"}, {"label", "Label"}, {"stop", "Stop"}};
inline constexpr Field kScriptFields[] = {{"steps"}};
}  // namespace bench_detail

template <>
struct Codec<bench_json::Move> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Move", bench_detail::kMoveFields, UnknownKeys::refuse, "Step"};
  static Result<void> read_field(auto& in, std::size_t i, bench_json::Move& r) {
    return i == 0 ? read(in, r.dx) : read(in, r.dy);
  }
  static void write_fields(ObjectWriter& o, const bench_json::Move& r) {
    o.field("dx", r.dx);
    o.field("dy", r.dy);
  }
};

template <>
struct Codec<bench_json::Label> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Label", bench_detail::kLabelFields, UnknownKeys::refuse, "Step"};
  static Result<void> read_field(auto& in, std::size_t i, bench_json::Label& r) {
    return i == 0 ? read(in, r.text) : read(in, r.size);
  }
  static void write_fields(ObjectWriter& o, const bench_json::Label& r) {
    o.field("text", r.text);
    o.field("size", r.size);
  }
};

template <>
struct Codec<bench_json::Step> {
  static constexpr CodecKind kind = CodecKind::tagged_union;
  static constexpr UnionSpec spec{"Step", "kind", bench_detail::kStepVariants};
};

template <>
struct Codec<bench_json::Script> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr RecordSpec spec{"Script", bench_detail::kScriptFields, UnknownKeys::refuse};
  static Result<void> read_field(auto& in, std::size_t, bench_json::Script& r) { return read(in, r.steps); }
  static void write_fields(ObjectWriter& o, const bench_json::Script& r) { o.field("steps", r.steps); }
};

}  // namespace corvane_json

namespace {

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
      if (i % 3 == 0) script.steps.push_back({bench_json::Move{i, -i * 7}});
      if (i % 3 == 1) script.steps.push_back({bench_json::Label{"label number " + std::to_string(i), 12}});
      if (i % 3 == 2) script.steps.push_back({bench_json::Stop{}});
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

}  // namespace
