#pragma once
// A minimal JSON reader for the web-platform-tests data files: enough for their objects, arrays, strings
// (with \u escapes; a lone surrogate becomes U+FFFD, as a JavaScript string becomes a USVString), numbers,
// true, false and null. Test code only. The project's JSON layer cannot serve: it refuses lone surrogates,
// which these files hold on purpose.

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane_base/text.hpp"
#include "corvane_url/shared_testdata_test_support.hpp"

namespace corvane_url::wpt {

struct Json {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::vector<std::pair<std::string, Json>> object;

  bool is_null() const { return kind == Kind::Null; }
  bool is_string() const { return kind == Kind::String; }
  bool is_object() const { return kind == Kind::Object; }
  const Json* find(std::string_view key) const {
    for (const auto& [k, v] : object) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // The member `key`, or null when there is none.
  const Json& at(std::string_view key) const {
    static const Json kNull;
    const Json* v = find(key);
    return v != nullptr ? *v : kNull;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<Json> read() {
    auto value = value_();
    skip_space();
    if (!value || pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }
  bool take(char c) {
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool take_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }
  std::optional<unsigned> hex4() {
    if (pos_ + 4 > text_.size()) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }
  std::optional<std::string> string_() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          char32_t cp = *unit;
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
            const std::size_t save = pos_;
            pos_ += 2;
            auto low = hex4();
            if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              pos_ = save;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          corvane_base::text::append_char(out, cp);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }
  std::optional<Json> value_() {
    skip_space();
    if (pos_ >= text_.size()) return std::nullopt;
    Json v;
    const char c = text_[pos_];
    if (c == '"') {
      auto s = string_();
      if (!s) return std::nullopt;
      v.kind = Json::Kind::String;
      v.string = std::move(*s);
    } else if (c == '[') {
      ++pos_;
      v.kind = Json::Kind::Array;
      if (take(']')) return v;
      do {
        auto item = value_();
        if (!item) return std::nullopt;
        v.array.push_back(std::move(*item));
      } while (take(','));
      if (!take(']')) return std::nullopt;
    } else if (c == '{') {
      ++pos_;
      v.kind = Json::Kind::Object;
      if (take('}')) return v;
      do {
        skip_space();
        auto key = string_();
        if (!key || !take(':')) return std::nullopt;
        auto item = value_();
        if (!item) return std::nullopt;
        v.object.emplace_back(std::move(*key), std::move(*item));
      } while (take(','));
      if (!take('}')) return std::nullopt;
    } else if (take_word("true")) {
      v.kind = Json::Kind::Boolean;
      v.boolean = true;
    } else if (take_word("false")) {
      v.kind = Json::Kind::Boolean;
    } else if (take_word("null")) {
      v.kind = Json::Kind::Null;
    } else {
      const std::size_t start = pos_;
      while (pos_ < text_.size() &&
             std::string_view("+-0123456789.eE").find(text_[pos_]) != std::string_view::npos) {
        ++pos_;
      }
      if (pos_ == start) return std::nullopt;
      v.kind = Json::Kind::Number;
      v.number = std::stod(std::string(text_.substr(start, pos_ - start)));
    }
    return v;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The path of one data file, relative to the project root where the tests run.
inline std::string data_path(std::string_view name) {
  return std::string(kSharedTestdataRoot) + "wpt-url/" + std::string(name);
}

// Reads one data file; none when it cannot be read or is not JSON. Tests first check that the file is there
// with REQUIRE_SHARED_TESTDATA, so none here means a damaged file.
inline std::optional<Json> load(std::string_view name) {
  std::ifstream file(data_path(name), std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream buffer;
  buffer << file.rdbuf();
  return JsonReader(buffer.str()).read();
}

// The text of a string for a failure message: non-ASCII and control bytes as \xNN.
inline std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace corvane_url::wpt
