#include "corvane_app/shell/projection/state.hpp"

#include <limits>

#include "corvane_app/shell/projection/revision.hpp"

namespace corvane_app::shell::projection {

std::string revision_text(Revision revision) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (std::size_t i = text.size(); i-- > 0;) {
    text[i] = kDigits[static_cast<unsigned>(revision & 0xF)];
    revision >>= 4;
  }
  return text;
}

std::string next_revision(Shell& shell) {
  if (shell.projection_revision != std::numeric_limits<Revision>::max()) ++shell.projection_revision;
  return revision_text(shell.projection_revision);
}

const std::string* projected_title(const Shell& shell, ItemId tab) {
  auto it = shell.projection.titles.find(tab);
  return it == shell.projection.titles.end() ? nullptr : &it->second;
}

}  // namespace corvane_app::shell::projection
