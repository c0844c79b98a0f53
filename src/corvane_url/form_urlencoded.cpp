#include "corvane_url/form_urlencoded.hpp"

#include "corvane_base/text.hpp"
#include "corvane_url/percent_encoding.hpp"

namespace corvane_url::form_urlencoded {
namespace detail {

std::string decode(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  std::string bytes = percent_decode(plus_as_space);
  if (corvane_base::text::is_valid_utf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto decoded = corvane_base::text::decode_char(bytes, i);
    corvane_base::text::append_char(out, decoded.value);
    i += decoded.size;
  }
  return out;
}

}  // namespace detail

Pairs parse(std::string_view input) {
  Pairs pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view sequence = input.substr(start, end - start);
    if (!sequence.empty()) {
      const std::size_t eq = sequence.find('=');
      const std::string_view name = sequence.substr(0, eq);
      const std::string_view value =
          eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
      pairs.emplace_back(detail::decode(name), detail::decode(value));
    }
    start = end + 1;
  }
  return pairs;
}

void append_encoded(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == ' ') {
      out.push_back('+');
    } else if (encode_sets::kFormUrlencoded.contains(static_cast<unsigned char>(c))) {
      append_percent_byte(out, static_cast<unsigned char>(c));
    } else {
      out.push_back(c);
    }
  }
}

void append_pair(std::string& out, std::string_view name, std::string_view value) {
  if (!out.empty()) out.push_back('&');
  append_encoded(out, name);
  out.push_back('=');
  append_encoded(out, value);
}

std::string serialize(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) append_pair(out, name, value);
  return out;
}

}  // namespace corvane_url::form_urlencoded
