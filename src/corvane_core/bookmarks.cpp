#include "corvane_core/bookmarks.hpp"

#include "corvane_base/text.hpp"

namespace corvane_core::bookmarks {

namespace text = corvane_base::text;

std::string clean_title(std::string_view title) {
  std::string out;
  bool gap = false;  // a separator was seen since the last character written
  for (std::size_t pos = 0; pos < title.size();) {
    const auto c = text::decode_char(title, pos);
    pos += c.size;
    if (text::is_white_space(c.value) || text::is_control(c.value)) {
      gap = true;
      continue;
    }
    if (gap && !out.empty()) out += ' ';
    gap = false;
    text::append_char(out, c.value);
  }
  out.resize(text::cut_to_bytes(out, kMaxTitleBytes).size());
  return out;
}

}  // namespace corvane_core::bookmarks
