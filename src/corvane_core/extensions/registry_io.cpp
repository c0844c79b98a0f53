#include "corvane_core/extensions/registry_io.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace corvane_core::extensions::registry_io {

namespace {

// The components of a path as written: separators collapse, and "." counts only as the first component.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> out;
  if (!text.empty() && text.front() == '/') out.emplace_back("/");
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = std::min(text.find('/', pos), text.size());
    const auto part = text.substr(pos, end - pos);
    const bool leading_dot = part == "." && pos == 0;
    if (!part.empty() && (part != "." || leading_dot)) out.push_back(part);
    pos = end + 1;
  }
  return out;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string& left = a.native();
  const std::string& right = b.native();
  return left == right || components(left) == components(right);
}

bool ExtensionPublicationTicket::allows(const std::filesystem::path& directory,
                                        ExtensionInstallId install_id) const {
  return install_id_ == install_id && same_path(directory_, directory) && active();
}

void ExtensionRegistryIo::drop_dead() {
  std::erase_if(tickets_, [](const auto& weak) { return weak.expired(); });
}

std::shared_ptr<ExtensionPublicationTicket> ExtensionRegistryIo::register_(std::filesystem::path directory,
                                                                           ExtensionInstallId install_id) {
  drop_dead();
  if (tickets_.size() >= kMaxLiveTickets) return nullptr;
  auto ticket = std::make_shared<ExtensionPublicationTicket>(install_id, std::move(directory));
  tickets_.push_back(ticket);
  return ticket;
}

std::size_t ExtensionRegistryIo::withdraw(const std::filesystem::path& directory,
                                          ExtensionInstallId install_id) {
  drop_dead();
  std::size_t cleared = 0;
  for (const auto& weak : tickets_) {
    const auto ticket = weak.lock();
    if (!ticket || ticket->install_id_ != install_id || !same_path(ticket->directory_, directory)) continue;
    ticket->active_.store(false, std::memory_order_seq_cst);
    ++cleared;
  }
  return cleared;
}

std::size_t ExtensionRegistryIo::live_count() const {
  return static_cast<std::size_t>(
      std::count_if(tickets_.begin(), tickets_.end(), [](const auto& weak) { return !weak.expired(); }));
}

}  // namespace corvane_core::extensions::registry_io
