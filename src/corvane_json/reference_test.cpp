// Runs every row of testdata/json/reference.tsv: the same input read as the same type in the same way must
// give the same record (written back compactly) or the same message, position included.

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"
#include "corvane_json/test_zoo.hpp"

namespace corvane_json {
namespace {

using namespace zoo;

struct Row {
  int line = 0;
  std::string mode;
  std::string type;
  std::string input;
  std::string outcome;
};

std::string decode_input(const std::string& field) {
  if (field.starts_with("hex:")) {
    std::string out;
    for (std::size_t i = 4; i + 1 < field.size(); i += 2) {
      out.push_back(static_cast<char>(std::stoi(field.substr(i, 2), nullptr, 16)));
    }
    return out;
  }
  auto text = from_text<std::string>(field);
  if (!text) ADD_FAILURE() << "bad input literal " << field << ": " << text.error().display();
  return text.value_or("");
}

std::vector<Row> load_rows() {
  std::ifstream in("testdata/json/reference.tsv");
  std::vector<Row> rows;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1 || line.empty() || line[0] == '#') continue;
    std::vector<std::string> cols;
    std::size_t start = 0;
    for (int k = 0; k < 3; ++k) {
      const std::size_t tab = line.find('\t', start);
      cols.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    cols.push_back(line.substr(start));
    rows.push_back({number, cols[0], cols[1], decode_input(cols[2]), cols[3]});
  }
  return rows;
}

template <class T>
std::string outcome_of(const Result<T>& result) {
  if (!result) return "err " + result.error().display();
  return "ok " + to_json(*result);
}

template <class T>
std::string run(const std::string& mode, const std::string& input) {
  if (mode == "text") return outcome_of(from_text<T>(input));
  if (mode == "value") {
    auto value = parse_value(input);
    if (!value) return "err " + value.error().display();
    return outcome_of(from_value<T>(*value));
  }
  const std::string wrapped = "{\"kind\":\"x\",\"v\":" + input + "}";
  auto wrap = from_text<Wrap<T>>(wrapped);
  if (!wrap) return "err " + wrap.error().display();
  return "ok " + to_json(std::get<0>(wrap->value).v);
}

using Runner = std::function<std::string(const std::string&, const std::string&)>;

const std::unordered_map<std::string, Runner>& runners() {
  static const std::unordered_map<std::string, Runner> table = {
      {"Strict", run<Strict>},
      {"Loose", run<Loose>},
      {"One", run<One>},
      {"Two", run<Two>},
      {"NoFields", run<NoFields>},
      {"AllDefault", run<AllDefault>},
      {"Verbatim", run<VerbatimRecord>},
      {"Color", run<Color>},
      {"Shape", run<Shape>},
      {"StrictShape", run<StrictShape>},
      {"Ext", run<Ext>},
      {"Flat", run<Flat>},
      {"FlatLoose", run<FlatLoose>},
      {"Value", run<Value>},
      {"W<u8>", run<W<std::uint8_t>>},
      {"W<u16>", run<W<std::uint16_t>>},
      {"W<u32>", run<W<std::uint32_t>>},
      {"W<u64>", run<W<std::uint64_t>>},
      {"W<usize>", run<W<Usize>>},
      {"W<i32>", run<W<std::int32_t>>},
      {"W<i64>", run<W<std::int64_t>>},
      {"W<f64>", run<W<double>>},
      {"W<bool>", run<W<bool>>},
      {"W<String>", run<W<std::string>>},
      {"W<Option<u32>>", run<W<std::optional<std::uint32_t>>>},
      {"W<Vec<u8>>", run<W<std::vector<std::uint8_t>>>},
      {"W<[u8; 3]>", run<W<std::array<std::uint8_t, 3>>>},
      {"W<(u8, String)>", run<W<std::tuple<std::uint8_t, std::string>>>},
      {"W<BTreeMap<String, u32>>", run<W<std::map<std::string, std::uint32_t>>>},
      {"W<Value>", run<W<Value>>},
      {"W<Color>", run<W<Color>>},
      {"W<Shape>", run<W<Shape>>},
  };
  return table;
}

// Rows where Corvane answers differently from the reference reader on purpose, by line of the table. The
// reference skips the value of an unknown key without counting its nesting; Corvane holds skipped values to
// the same nesting limit as values it reads.
const std::map<int, std::string_view>& departures() {
  static const std::map<int, std::string_view> table = {
      {161, "err recursion limit exceeded at line 1 column 138"},
      {164, "err recursion limit exceeded at line 1 column 138"},
      {167, "err recursion limit exceeded at line 1 column 138"},
      {170, "err recursion limit exceeded at line 1 column 642"},
  };
  return table;
}

TEST(ReferenceTable, EveryRowGivesTheSameOutcome) {
  const std::vector<Row> rows = load_rows();
  ASSERT_GT(rows.size(), 100u) << "testdata/json/reference.tsv not found or empty";
  int failures = 0;
  for (const Row& row : rows) {
    const auto it = runners().find(row.type);
    if (it == runners().end()) {
      ADD_FAILURE() << "line " << row.line << ": no runner for type " << row.type;
      ++failures;
      continue;
    }
    const std::string got = it->second(row.mode, row.input);
    const auto departure = departures().find(row.line);
    const std::string_view want = departure != departures().end() ? departure->second : row.outcome;
    if (got != want) {
      ++failures;
      ADD_FAILURE() << "line " << row.line << " [" << row.mode << " " << row.type << "] input "
                    << row.input.substr(0, 120) << "\n  want: " << want.substr(0, 300)
                    << "\n  got:  " << got.substr(0, 300);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << rows.size() << " rows";
}

}  // namespace
}  // namespace corvane_json
