#include "corvane_core/resources/work_object.hpp"

#include <algorithm>
#include <string>

#include "corvane_json/error.hpp"

namespace corvane_core::resources {
namespace {

// The artifact content rules in the resource mode. The work model's artifact records and their content
// validator are not part of the code yet; until they are, data of a known kind is accepted here and this is
// the one place where that validator joins, given the number of links the object holds.
bool work_object_fields_valid(const corvane_json::Value& data, std::size_t evidence_links) {
  (void)evidence_links;
  return artifact_kind(data).has_value();
}

}  // namespace

std::optional<std::string_view> artifact_kind(const corvane_json::Value& data) {
  if (data.kind() != corvane_json::Value::Kind::Object) return std::nullopt;
  const corvane_json::Value* kind = data.find("kind");
  if (kind == nullptr || kind->kind() != corvane_json::Value::Kind::String) return std::nullopt;
  const auto known = std::ranges::find(kArtifactKinds, std::string_view(kind->string()));
  if (known == kArtifactKinds.end()) return std::nullopt;
  return *known;
}

// The reader's check of an object's data: an object whose "kind" names an artifact kind, with the messages
// a tagged union's reader gives.
corvane_base::Result<void, std::string> check_artifact_data(const corvane_json::Value& data) {
  if (data.kind() != corvane_json::Value::Kind::Object) {
    return std::unexpected(
        corvane_json::errors::invalid_type(data.unexpected(), "internally tagged enum WorkArtifactDataV1")
            .message());
  }
  const corvane_json::Value* kind = data.find("kind");
  if (kind == nullptr) return std::unexpected(corvane_json::errors::missing_field("kind").message());
  if (kind->kind() != corvane_json::Value::Kind::String) {
    return std::unexpected(
        corvane_json::errors::invalid_type(kind->unexpected(), "variant identifier").message());
  }
  if (!artifact_kind(data)) {
    return std::unexpected(corvane_json::errors::unknown_variant(kind->string(), kArtifactKinds).message());
  }
  return {};
}

bool validate(const WorkObjectV1& object) {
  if (object.version != 1) return false;
  if (object.evidence.size() > kMaxEvidenceLinks) return false;
  for (auto link = object.evidence.begin(); link != object.evidence.end(); ++link) {
    if (link->source_id == 0) return false;
    if (std::find(object.evidence.begin(), link, *link) != link) return false;
  }
  const auto kind = artifact_kind(object.data);
  if (!kind || *kind == kBrowserResourcePreviewKind) return false;
  return work_object_fields_valid(object.data, object.evidence.size());
}

}  // namespace corvane_core::resources
