// Runs every row of testdata/json/reference.tsv: the same input read as the same type in the same way must
// give the same record (written back compactly) or the same message, position included.

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"
#include "corvane_json/test_zoo.records.hpp"

namespace corvane_json {
namespace {

using namespace test_zoo;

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

// The buffered mode reads the input as the variant's member `v` of a tagged union read from text.
std::string wrapped(const std::string& input) {
  return "{\"kind\":\"x\",\"v\":" + input + "}";
}

template <class T, class Wrap>
std::string run(const std::string& mode, const std::string& input) {
  if (mode == "text") return outcome_of(from_text<T>(input));
  if (mode == "value") {
    auto value = parse_value(input);
    if (!value) return "err " + value.error().display();
    return outcome_of(from_value<T>(*value));
  }
  auto wrap = from_text<Wrap>(wrapped(input));
  if (!wrap) return "err " + wrap.error().display();
  return "ok " + to_json(std::get<0>(wrap->value).v);
}

using Runner = std::function<std::string(const std::string&, const std::string&)>;

const std::unordered_map<std::string, Runner>& runners() {
  static const std::unordered_map<std::string, Runner> table = {
      {"Strict", run<Strict, WrapStrict>},
      {"Loose", run<Loose, WrapLoose>},
      {"One", run<One, WrapOne>},
      {"Two", run<Two, WrapTwo>},
      {"NoFields", run<NoFields, WrapNoFields>},
      {"AllDefault", run<AllDefault, WrapAllDefault>},
      {"Verbatim", run<VerbatimRecord, WrapVerbatimRecord>},
      {"Color", run<Color, WrapColor>},
      {"Shape", run<test_zoo::Shape, WrapShape>},
      {"StrictShape", run<StrictShape, WrapStrictShape>},
      {"Ext", run<Ext, WrapExt>},
      {"Flat", run<Flat, WrapFlat>},
      {"FlatLoose", run<FlatLoose, WrapFlatLoose>},
      {"Value", run<Value, WrapValue>},
      {"W<u8>", run<WU8, WrapWU8>},
      {"W<u16>", run<WU16, WrapWU16>},
      {"W<u32>", run<WU32, WrapWU32>},
      {"W<u64>", run<WU64, WrapWU64>},
      {"W<usize>", run<WUsize, WrapWUsize>},
      {"W<i32>", run<WI32, WrapWI32>},
      {"W<i64>", run<WI64, WrapWI64>},
      {"W<f64>", run<WF64, WrapWF64>},
      {"W<bool>", run<WBool, WrapWBool>},
      {"W<String>", run<WString, WrapWString>},
      {"W<Option<u32>>", run<WOptionU32, WrapWOptionU32>},
      {"W<Vec<u8>>", run<WVecU8, WrapWVecU8>},
      {"W<[u8; 3]>", run<WArrayU8, WrapWArrayU8>},
      {"W<(u8, String)>", run<WTuple, WrapWTuple>},
      {"W<BTreeMap<String, u32>>", run<WMap, WrapWMap>},
      {"W<Value>", run<WValue, WrapWValue>},
      {"W<Color>", run<WColor, WrapWColor>},
      {"W<Shape>", run<WShape, WrapWShape>},
  };
  return table;
}

// A row is found by its mode, type and input (decoded), so that rows added to the table never shift a
// departure; every departure must match a row, so the lists below stay exact.
using Key = std::tuple<std::string, std::string, std::string>;

struct Departure {
  std::string_view mode;
  std::string_view type;
  std::string input;
  std::string outcome;  // Corvane's answer
};

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Rows where Corvane answers differently from the reference reader on purpose, with Corvane's answer.
const std::vector<Departure>& departures() {
  static const std::vector<Departure> table = {
      // The reference skips the value of an unknown key without counting its nesting; Corvane holds skipped
      // values to the same nesting limit as values it reads.
      {"text", "Loose", R"({"a":1,"z":)" + repeated("[", 127) + "1" + repeated("]", 127) + "}",
       "err recursion limit exceeded at line 1 column 138"},
      {"text", "Loose", R"({"a":1,"z":)" + repeated("[", 128) + "1" + repeated("]", 128) + "}",
       "err recursion limit exceeded at line 1 column 138"},
      {"text", "Loose", R"({"a":1,"z":)" + repeated("[", 300) + "1" + repeated("]", 300) + "}",
       "err recursion limit exceeded at line 1 column 138"},
      {"text", "Loose", R"({"a":1,"z":)" + repeated(R"({"a":)", 127) + "1" + repeated("}", 127) + "}",
       "err recursion limit exceeded at line 1 column 642"},
      // A plain enumeration read from text is a string or a one-key object whose value is null; anything
      // else is "expected value" at the first character the reader cannot take (the reference reports a
      // second member one character earlier and a member's other values as of the wrong type).
      {"text", "Color", R"({"red":null,"green":null})", "err expected value at line 1 column 12"},
      {"text", "Color", R"({"red":1})", "err expected value at line 1 column 8"},
      {"text", "Color", R"({"red":{}})", "err expected value at line 1 column 8"},
      // A fault of a union's variant, which is read from the buffered union, carries the position just after
      // the union's closing bracket; the reference gives it none.
      {"text", "Shape", R"({"kind":"rect","h":2,"w":"1"})",
       R"(err invalid type: string "1", expected u32 at line 1 column 29)"},
      {"text", "Shape", R"({"kind":"rect","w":1})", "err missing field `h` at line 1 column 21"},
      {"text", "Shape", R"({"kind":"circle","r":1,"r":2})", "err duplicate field `r` at line 1 column 29"},
      {"text", "Shape", R"(["rect",1])",
       "err invalid length 1, expected struct variant Shape::Rect with 2 elements at line 1 column 10"},
      {"text", "Shape", R"(["unit",1])",
       "err invalid length 1, expected 0 elements in sequence at line 1 column 10"},
      {"text", "StrictShape", R"({"extra":0,"kind":"rect","w":1,"h":2})",
       "err unknown field `extra`, expected `w` or `h` at line 1 column 37"},
      {"text", "StrictShape", R"({"kind":"rect","w":1,"h":2,"z":3})",
       "err unknown field `z`, expected `w` or `h` at line 1 column 33"},
      {"text", "StrictShape", R"(["unit",1])",
       "err invalid length 1, expected 0 elements in sequence at line 1 column 10"},
      {"text", "StrictShape", R"(["circle",1.5,2])",
       "err invalid length 2, expected 1 element in sequence at line 1 column 16"},
  };
  return table;
}

// The buffered mode reads each input as the variant of a union read from text ({"kind":"x","v":<input>}), so
// every fault the reference reports there without a position is, for Corvane, a fault of that union's
// variant: the same message, at the position just after the union's closing bracket, the end of the wrapped
// text. Faults the reference already places (syntax errors, the union's own tag) stay as they are.
bool is_unplaced_fault(std::string_view outcome) {
  if (!outcome.starts_with("err ")) return false;
  // A placed fault ends with " at line <digits> column <digits>".
  const auto strip_number = [](std::string_view& text) {
    const std::size_t digits = text.size() - 1 - text.find_last_not_of("0123456789");
    if (digits == 0 || digits > text.size()) return false;
    text.remove_suffix(digits);
    return true;
  };
  std::string_view rest = outcome;
  if (!strip_number(rest) || !rest.ends_with(" column ")) return true;
  rest.remove_suffix(std::string_view(" column ").size());
  return !strip_number(rest) || !rest.ends_with(" at line ");
}

// " at line L column C" for the end of a text.
std::string position_at_end(const std::string& text) {
  const std::size_t newline = text.rfind('\n');
  const auto line = 1 + std::count(text.begin(), text.end(), '\n');
  const std::size_t column = newline == std::string::npos ? text.size() : text.size() - newline - 1;
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// What Corvane must answer for each declared departure.
std::map<Key, std::string> declared_departures() {
  std::map<Key, std::string> declared;
  auto declare = [&](Key key, std::string outcome) {
    if (!declared.emplace(key, std::move(outcome)).second) {
      ADD_FAILURE() << "departure declared twice: " << std::get<0>(key) << " " << std::get<1>(key) << " "
                    << std::get<2>(key);
    }
  };
  for (const Departure& d : departures())
    declare({std::string(d.mode), std::string(d.type), d.input}, d.outcome);
  return declared;
}

TEST(ReferenceTable, EveryRowGivesTheSameOutcome) {
  const std::vector<Row> rows = load_rows();
  ASSERT_GT(rows.size(), 100u) << "testdata/json/reference.tsv not found or empty";
  std::map<Key, std::string> declared = declared_departures();
  std::set<Key> matched;
  int failures = 0;
  int placed_variant_faults = 0;
  for (const Row& row : rows) {
    const auto it = runners().find(row.type);
    if (it == runners().end()) {
      ADD_FAILURE() << "line " << row.line << ": no runner for type " << row.type;
      ++failures;
      continue;
    }
    const std::string got = it->second(row.mode, row.input);
    std::string want = row.outcome;
    const Key key{row.mode, row.type, row.input};
    if (const auto departure = declared.find(key); departure != declared.end()) {
      matched.insert(key);
      want = departure->second;
      EXPECT_NE(want, row.outcome) << "line " << row.line
                                   << ": a declared departure gives the reference's outcome";
    } else if (row.mode == "buffered" && is_unplaced_fault(row.outcome)) {
      ++placed_variant_faults;
      want = row.outcome + position_at_end(wrapped(row.input));
    }
    if (got != want) {
      ++failures;
      ADD_FAILURE() << "line " << row.line << " [" << row.mode << " " << row.type << "] input "
                    << row.input.substr(0, 120) << "\n  want: " << want.substr(0, 300)
                    << "\n  got:  " << got.substr(0, 300);
    }
  }
  EXPECT_EQ(failures, 0) << "of " << rows.size() << " rows";
  EXPECT_GT(placed_variant_faults, 100) << "the buffered rows' variant faults were not checked";
  for (const auto& [key, outcome] : declared) {
    if (!matched.contains(key)) {
      ADD_FAILURE() << "declared departure matches no row: " << std::get<0>(key) << " " << std::get<1>(key)
                    << " " << std::get<2>(key).substr(0, 120);
    }
  }
}

}  // namespace
}  // namespace corvane_json
