#include "corvane_store/text_filters.hpp"

#include "corvane_base/text.hpp"

namespace corvane_store::text_filters {

namespace text = corvane_base::text;

std::string filter_name(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t pos = 0; pos < input.size();) {
    const auto c = text::decode_char(input, pos);
    if (!text::is_control(c.value) && c.value != U'/' && c.value != U'\\') {
      out.append(input.substr(pos, c.size));
    }
    pos += c.size;
  }
  return out;
}

std::vector<std::string> fts_terms(std::string_view input, std::size_t max_words) {
  std::vector<std::string> terms;
  std::size_t words = 0;
  std::size_t pos = 0;
  while (words < max_words) {
    while (pos < input.size()) {
      const auto c = text::decode_char(input, pos);
      if (!text::is_white_space(c.value)) break;
      pos += c.size;
    }
    if (pos == input.size()) break;
    ++words;
    std::string term = "\"";
    std::size_t kept = 0;
    while (pos < input.size()) {
      const auto c = text::decode_char(input, pos);
      if (text::is_white_space(c.value)) break;
      if (kept < kMaxTermChars && !text::is_control(c.value) && c.value != U'"') {
        term.append(input.substr(pos, c.size));
        ++kept;
      }
      pos += c.size;
    }
    if (kept == 0) continue;
    term += "\"*";
    terms.push_back(std::move(term));
  }
  return terms;
}

std::string admitted_media_name(std::string_view suggested) {
  const std::string filtered = filter_name(suggested);
  const std::string_view name = text::cut_to_bytes(text::trim_white_space(filtered), kMaxMediaNameBytes);
  if (name.empty()) return std::string(kFallbackMediaName);
  return std::string(name);
}

std::optional<std::string> history_search_query(std::string_view input) {
  if (input.size() > kMaxHistorySearchBytes) return std::nullopt;
  const auto terms = fts_terms(input, kMaxHistorySearchWords);
  if (terms.empty()) return std::nullopt;
  std::string query;
  for (const auto& term : terms) {
    if (!query.empty()) query += ' ';
    query += term;
  }
  return query;
}

}  // namespace corvane_store::text_filters
