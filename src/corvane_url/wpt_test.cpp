// The web-platform-tests URL data, every entry of every file, run against the parser and the setters.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include "corvane_base/error.hpp"
#include "corvane_url/form_urlencoded.hpp"
#include "corvane_url/shared_testdata_test_support.hpp"
#include "corvane_url/url.hpp"
#include "corvane_url/wpt/json_test_support.hpp"
#include "corvane_url/wpt/known_exceptions_test_support.hpp"

namespace corvane_url {
namespace {

using wpt::Json;
using wpt::printable;

// Loads one data file into `var`. A missing file skips the test, or fails it under CI=true; a file that is
// there but does not read as JSON always fails it.
#define LOAD_WPT_DATA(var, name)                 \
  REQUIRE_SHARED_TESTDATA(wpt::data_path(name)); \
  const auto var = wpt::load(name);              \
  ASSERT_TRUE(var.has_value()) << wpt::data_path(name) << " could not be read as JSON"

// The getter of the URL API named `name`.
std::string getter(const Url& url, std::string_view name) {
  if (name == "href") return std::string(url.href());
  if (name == "protocol") return std::string(url.protocol());
  if (name == "username") return std::string(url.username());
  if (name == "password") return std::string(url.password());
  if (name == "host") return std::string(url.host());
  if (name == "hostname") return std::string(url.hostname());
  if (name == "port") return std::string(url.port_text());
  if (name == "pathname") return std::string(url.pathname());
  if (name == "search") return std::string(url.search());
  if (name == "hash") return std::string(url.hash());
  if (name == "origin") return url.origin().serialize();
  if (name == "searchParams") {
    return form_urlencoded::serialize(form_urlencoded::parse(url.query().value_or("")));
  }
  ADD_FAILURE() << "unknown getter " << name;
  return {};
}

void setter(Url& url, std::string_view name, std::string_view value) {
  if (name == "href") {
    url.set_href(value);
  } else if (name == "protocol") {
    url.set_protocol(value);
  } else if (name == "username") {
    url.set_username(value);
  } else if (name == "password") {
    url.set_password(value);
  } else if (name == "host") {
    url.set_host(value);
  } else if (name == "hostname") {
    url.set_hostname(value);
  } else if (name == "port") {
    url.set_port(value);
  } else if (name == "pathname") {
    url.set_pathname(value);
  } else if (name == "search") {
    url.set_search(value);
  } else if (name == "hash") {
    url.set_hash(value);
  } else {
    ADD_FAILURE() << "unknown setter " << name;
  }
}

// Collects every failing entry and reports them together with a count, so one run shows them all.
class Failures {
 public:
  // Call once per entry before checking it.
  void next_entry() {
    ++entries_;
    counted_ = false;
  }
  void add(std::string message) {
    messages_.push_back(std::move(message));
    if (!counted_) ++failed_entries_;
    counted_ = true;
  }
  // Checks an entry listed as a known exception: it must still fail, so that the list stays exact.
  void known_exception(std::string_view label, bool passes) {
    ++known_;
    if (passes) add(std::string(label) + ": listed as a known exception but passes; remove it from the list");
  }
  void report(std::string_view file) {
    for (const auto& m : messages_) ADD_FAILURE() << file << ": " << m;
    std::printf("[ wpt      ] %.*s: %d entries, %d passed, %d known exceptions\n",
                static_cast<int>(file.size()), file.data(), entries_, entries_ - failed_entries_ - known_,
                known_);
  }

 private:
  std::vector<std::string> messages_;
  int entries_ = 0;
  int failed_entries_ = 0;
  int known_ = 0;
  bool counted_ = false;
};

TEST(WptUrl, UrlTestData) {
  LOAD_WPT_DATA(data, "urltestdata.json");
  Failures failures;
  for (const Json& entry : data->array) {
    if (!entry.is_object()) continue;
    failures.next_entry();
    const std::string& input = entry.at("input").string;
    const Json* base_json = &entry.at("base");
    const std::string label = "input \"" + printable(input) + "\"" +
                              (base_json->is_null() ? "" : " base \"" + printable(base_json->string) + "\"");
    corvane_base::Result<Url, ParseError> url = std::unexpected(ParseError::MissingSchemeNonRelativeUrl);
    if (base_json->is_null()) {
      url = Url::parse(input);
    } else {
      url = Url::parse(input, base_json->string);
    }
    if (entry.at("failure").boolean) {
      if (url) failures.add(label + ": parsed as \"" + printable(url->href()) + "\", expected failure");
      continue;
    }
    if (!url) {
      failures.add(label + ": failed (" + std::string(to_string(url.error())) + "), expected \"" +
                   printable(entry.at("href").string) + "\"");
      continue;
    }
    // A serialisation parses to itself.
    if (const auto again = Url::parse(url->href()); !again || again->href() != url->href()) {
      failures.add(label + ": the href \"" + printable(url->href()) + "\" does not parse to itself");
    }
    for (const auto& [key, value] : entry.object) {
      if (key == "input" || key == "base" || key == "comment" || key == "relativeTo") continue;
      const std::string got = getter(*url, key);
      if (got != value.string) {
        failures.add(label + ": " + key + " is \"" + printable(got) + "\", expected \"" +
                     printable(value.string) + "\"");
      }
    }
  }
  failures.report("urltestdata.json");
}

TEST(WptUrl, SettersTests) {
  LOAD_WPT_DATA(data, "setters_tests.json");
  Failures failures;
  for (const auto& [attribute, cases] : data->object) {
    if (attribute == "comment") continue;
    for (const Json& entry : cases.array) {
      failures.next_entry();
      const std::string& href = entry.at("href").string;
      const std::string& value = entry.at("new_value").string;
      const std::string label =
          "set " + attribute + " of \"" + printable(href) + "\" to \"" + printable(value) + "\"";
      auto url = Url::parse(href);
      if (!url) {
        failures.add(label + ": the URL does not parse");
        continue;
      }
      setter(*url, attribute, value);
      // The component offsets must still match the serialisation: a fresh parse reads the same parts.
      if (const auto again = Url::parse(url->href())) {
        for (const char* part :
             {"protocol", "username", "password", "host", "port", "pathname", "search", "hash"}) {
          if (getter(*again, part) != getter(*url, part)) {
            failures.add(label + ": " + part + " is \"" + printable(getter(*url, part)) + "\" but reads \"" +
                         printable(getter(*again, part)) + "\" after parsing the href again");
          }
        }
      }
      for (const auto& [key, expected] : entry.at("expected").object) {
        const std::string got = getter(*url, key);
        if (got != expected.string) {
          failures.add(label + ": " + key + " is \"" + printable(got) + "\", expected \"" +
                       printable(expected.string) + "\"");
        }
      }
    }
  }
  failures.report("setters_tests.json");
}

// What is wrong with the URL "https://<host>/x" given the expected host (null: the URL must not parse); empty
// when it is right.
std::string host_problem(const std::string& text, const Json* output) {
  auto url = Url::parse(text);
  if (output->is_null()) return url ? "parsed as \"" + printable(url->href()) + "\", expected failure" : "";
  if (!url) return "failed, expected \"" + output->string + "\"";
  if (url->host() != output->string || url->hostname() != output->string || url->pathname() != "/x" ||
      url->href() != "https://" + output->string + "/x") {
    return "gave \"" + printable(url->href()) + "\", expected host \"" + output->string + "\"";
  }
  return "";
}

template <std::size_t N>
bool is_listed(const std::string_view (&list)[N], std::string_view input) {
  for (std::string_view item : list) {
    if (item == input) return true;
  }
  return false;
}

TEST(WptUrl, ToAscii) {
  LOAD_WPT_DATA(data, "toascii.json");
  Failures failures;
  for (const Json& entry : data->array) {
    if (!entry.is_object()) continue;
    failures.next_entry();
    const std::string& input = entry.at("input").string;
    const Json* output = &entry.at("output");
    const std::string label = "host \"" + printable(input) + "\"";
    if (const std::string problem = host_problem("https://" + input + "/x", output); !problem.empty()) {
      failures.add(label + ": " + problem);
    }
    // The host and hostname setters give the same, and leave the URL alone on failure.
    for (const bool hostname : {false, true}) {
      auto target = Url::parse("https://x/x");
      if (hostname) {
        target->set_hostname(input);
      } else {
        target->set_host(input);
      }
      const std::string expected = output->is_null() ? "x" : output->string;
      const std::string_view got = hostname ? target->hostname() : target->host();
      if (got != expected) {
        failures.add(label + (hostname ? ": hostname" : ": host") + " setter gave \"" + printable(got) +
                     "\", expected \"" + expected + "\"");
      }
    }
  }
  failures.report("toascii.json");
}

// "/", ":", "?", "#" and "\" would end the host, so the tests write them percent-encoded.
std::string encode_host_ending_code_points(std::string_view input) {
  std::string out;
  for (char c : input) {
    switch (c) {
      case ':':
        out += "%3A";
        break;
      case '/':
        out += "%2F";
        break;
      case '?':
        out += "%3F";
        break;
      case '#':
        out += "%23";
        break;
      case '\\':
        out += "%5C";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

TEST(WptUrl, IdnaTestV2) {
  LOAD_WPT_DATA(data, "IdnaTestV2.json");
  Failures failures;
  for (const Json& entry : data->array) {
    if (!entry.is_object()) continue;
    const std::string& input = entry.at("input").string;
    if (input.empty()) continue;  // an empty host cannot be written into a URL
    failures.next_entry();
    const Json* output = &entry.at("output");
    const std::string label = "host \"" + printable(input) + "\"";
    const std::string problem =
        host_problem("https://" + encode_host_ending_code_points(input) + "/x", output);
    if (is_listed(wpt::kIdnaTestV2IcuExceptions, input)) {
      failures.known_exception(label, problem.empty());
      continue;
    }
    if (!problem.empty()) failures.add(label + ": " + problem);
  }
  failures.report("IdnaTestV2.json");
}

// A legacy encoding through ICU's converters, for the query of URLs in documents of that encoding.
class IcuQueryEncoder final : public QueryEncoder {
 public:
  explicit IcuQueryEncoder(const std::string& name) : name_(name) {
    UErrorCode status = U_ZERO_ERROR;
    converter_ = ucnv_open(name.c_str(), &status);
    if (U_FAILURE(status)) converter_ = nullptr;
    if (converter_ != nullptr) {
      ucnv_setFromUCallBack(converter_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
  }
  ~IcuQueryEncoder() override {
    if (converter_ != nullptr) ucnv_close(converter_);
  }
  IcuQueryEncoder(const IcuQueryEncoder&) = delete;
  IcuQueryEncoder& operator=(const IcuQueryEncoder&) = delete;
  bool ok() const { return converter_ != nullptr; }

  std::optional<char32_t> encode(char32_t code_point, std::string& out) override {
    // Where ICU's tables differ from the Encoding Standard's encoders.
    if (name_ == "iso-2022-jp" && (code_point == 0x0E || code_point == 0x0F || code_point == 0x1B)) {
      return 0xFFFD;
    }
    if (name_ == "gb18030" && code_point == 0xE5E5) return code_point;
    if ((name_ == "shift_jis" || name_ == "euc-jp" || name_ == "iso-2022-jp") && code_point == 0x2212) {
      code_point = 0xFF0D;
    }
    UChar units[2];
    std::int32_t length = 0;
    U16_APPEND_UNSAFE(units, length, static_cast<UChar32>(code_point));
    if (!convert(units, length, false, out)) return code_point;
    return std::nullopt;
  }
  void finish(std::string& out) override { convert(nullptr, 0, true, out); }

 private:
  bool convert(const UChar* units, std::int32_t length, bool flush, std::string& out) {
    char buffer[64];
    char* target = buffer;
    const UChar* source = units;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter_, &target, buffer + sizeof buffer, &source, units + length, nullptr, flush,
                     &status);
    if (U_FAILURE(status)) {
      ucnv_resetFromUnicode(converter_);
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(target - buffer));
    return true;
  }
  std::string name_;
  UConverter* converter_ = nullptr;
};

TEST(WptUrl, PercentEncoding) {
  LOAD_WPT_DATA(data, "percent-encoding.json");
  Failures failures;
  for (const Json& entry : data->array) {
    if (!entry.is_object()) continue;
    const std::string& input = entry.at("input").string;
    const std::string& utf8 = entry.at("output").at("utf-8").string;
    for (const auto& [encoding, expected] : entry.at("output").object) {
      failures.next_entry();
      const std::string label = "\"" + printable(input) + "\" in " + encoding;
      IcuQueryEncoder encoder(encoding);
      if (!encoder.ok()) {
        failures.add(label + ": ICU has no converter");
        continue;
      }
      auto url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input, nullptr,
                            encoding == "utf-8" ? nullptr : &encoder);
      if (!url) {
        failures.add(label + ": does not parse");
        continue;
      }
      if (url->hash() != "#" + utf8) failures.add(label + ": hash is \"" + printable(url->hash()) + "\"");
      if (url->search() != "?" + expected.string) {
        failures.add(label + ": search is \"" + printable(url->search()) + "\", expected \"?" +
                     printable(expected.string) + "\"");
      }
    }
  }
  failures.report("percent-encoding.json");
}

}  // namespace
}  // namespace corvane_url
