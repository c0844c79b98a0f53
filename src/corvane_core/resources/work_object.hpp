#pragma once
// Work objects held as resources: a work's artifact the person keeps, editable like a note, that lives on
// after the work. Callers create and replace objects with content of their own; only the core copies an
// artifact with its provenance (the "preserve_artifact" intent), so the check here leaves provenance alone
// and the call rules decide where it may appear.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "corvane_core/resources/work_object.records.hpp"
#include "corvane_json/value.hpp"

namespace corvane_core::resources {

// At most this many evidence links on one object.
inline constexpr std::size_t kMaxEvidenceLinks = 64;

// The artifact kinds an object's data may name in its "kind", in the artifact union's order.
inline constexpr std::array<std::string_view, 23> kArtifactKinds = {
    "document",
    "table",
    "comparison",
    "chart",
    "checklist",
    "evidence_collection",
    "comparison_matrix",
    "findings",
    "browser_resource_preview",
    "diagram",
    "code",
    "answer",
    "reply",
    "picks",
    "plan",
    "list",
    "sheet",
    "plot",
    "diff",
    "draft",
    "project",
    "media",
    "subject",
};

// A live page preview belongs to its work and is never kept as the person's own object.
inline constexpr std::string_view kBrowserResourcePreviewKind = "browser_resource_preview";

// The kind an object's data names: its "kind" member when the data is an object whose "kind" is one of
// kArtifactKinds; nothing otherwise.
std::optional<std::string_view> artifact_kind(const corvane_json::Value& data);

// Whether the object may be kept: version 1, at most kMaxEvidenceLinks links, none with source 0, no link
// twice, data of a known kind other than a page preview, and data that the artifact content rules accept
// in their resource mode (where a list of rows may be empty).
bool validate(const WorkObjectV1& object);

}  // namespace corvane_core::resources
