#include "corvane_core/downloads/records.hpp"

#include <limits>
#include <string>
#include <utility>

#include "corvane_core/downloads/file_names.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/permissions/page/origin.hpp"

namespace corvane_core::downloads {

namespace {

bool valid_path(std::string_view path) {
  return !path.empty() && path.size() <= kMaxPathBytes && path.front() == '/';
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool valid_directory_identity(std::string_view identity) {
  constexpr std::size_t kColumn = 16;
  if (identity.size() != 33 && identity.size() != 49) return false;
  for (std::size_t i = 0; i < identity.size(); ++i) {
    if (i == kColumn ? identity[i] != ':' : !is_hex_digit(identity[i])) return false;
  }
  return true;
}

}  // namespace

bool canonical_id(std::string_view text) {
  return ids::DownloadId::parse_canonical(text).has_value();
}

bool validate(const DownloadRecord& record) {
  if (record.writer && (record.writer->process == 0 || record.writer->created == 0)) return false;
  if (record.revision == 0 || record.created_at < 0) return false;
  if (record.filename.empty() || record.filename.size() > kMaxFilenameBytes ||
      !valid_filename(record.filename)) {
    return false;
  }
  if (record.source.size() > kMaxSourceBytes) return false;
  if (!permissions::page::PageOrigin::parse_exact(record.source)) return false;
  if (record.destination && !valid_path(*record.destination)) return false;
  if (record.staging && !valid_path(*record.staging)) return false;
  if (record.state == DownloadState::Completed && (!record.destination || !record.identity)) return false;
  return true;
}

bool update_progress(DownloadRecord& record, std::uint64_t received, std::optional<std::uint64_t> total) {
  if (record.state != DownloadState::Receiving) return false;
  if (record.revision == std::numeric_limits<std::uint32_t>::max()) return false;
  if (received == record.received && (!total || total == record.total)) return false;
  ++record.revision;
  record.received = received;
  if (total) record.total = total;
  return true;
}

DownloadView view(const DownloadRecord& record) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string revision(8, '0');
  for (std::size_t i = 0; i < 8; ++i) revision[7 - i] = kHex[(record.revision >> (4 * i)) & 0xF];
  return DownloadView{
      .id = record.id.to_string(),
      .revision = std::move(revision),
      .created_at = std::to_string(record.created_at),
      .filename = record.filename,
      .source = record.source,
      .source_is_context = record.source_is_context,
      .state = record.state,
      .received = std::to_string(record.received),
      .total = record.total ? std::optional(std::to_string(*record.total)) : std::nullopt,
      .error = record.error,
      .insecure = record.insecure,
  };
}

bool validate(const DownloadPreferences& preferences) {
  if (preferences.directory_identity && !valid_directory_identity(*preferences.directory_identity))
    return false;
  if (preferences.directory) {
    const std::string_view directory = *preferences.directory;
    if (!valid_path(directory) || directory.find('\0') != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace corvane_core::downloads
