#pragma once
// The remembered answers to pages' permission requests (location, camera, microphone, notifications,
// reading the clipboard): one grant per (origin, kind), gathered in a catalog with a revision of its own,
// and the patches that change it. A patch names the revision of every grant it changes, so two changes made
// from the same view cannot silently overwrite each other: the second finds its revision stale and is
// refused as a conflict. The store keeps the catalog, rebuilds it with `create` when it loads and changes it
// only with `apply_patch`; the shell turns the person's answers into patches.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/permissions/page/origin.hpp"

namespace corvane_core::permissions::page {

using ids::PagePermissionGrantId;

// The highest revision of a grant or of the catalog: revisions are stored in signed 64-bit columns.
inline constexpr std::uint64_t kMaxRevision = 9'223'372'036'854'775'807ULL;
inline constexpr std::size_t kMaxGrants = 512;
inline constexpr std::size_t kMaxPatchChanges = 4;

enum class PagePermissionKind : std::uint8_t {
  Geolocation,
  Camera,
  Microphone,
  Notifications,
  ClipboardRead
};
// The persisted text: "geolocation", "camera", "microphone", "notifications", "clipboard_read".
std::string_view to_string(PagePermissionKind kind);

enum class RememberedPagePermission : std::uint8_t { Allow, Deny };
// The persisted text: "allow", "deny".
std::string_view to_string(RememberedPagePermission decision);

// The value whose persisted text is exactly `text` (lower case, as written); none for anything else.
// `from_persisted<PagePermissionKind>("camera")`.
template <class T>
std::optional<T> from_persisted(std::string_view text);
template <>
std::optional<PagePermissionKind> from_persisted<PagePermissionKind>(std::string_view text);
template <>
std::optional<RememberedPagePermission> from_persisted<RememberedPagePermission>(std::string_view text);

// One remembered decision.
struct PagePermissionGrant {
  // Chosen by the caller when the grant is created.
  PagePermissionGrantId id;
  PageOrigin origin;
  // 1 when created, raised whenever the decision changes; at most kMaxRevision.
  std::uint64_t revision = 1;
  PagePermissionKind kind = PagePermissionKind::Geolocation;
  RememberedPagePermission decision = RememberedPagePermission::Allow;

  friend bool operator==(const PagePermissionGrant&, const PagePermissionGrant&) = default;
};

// One operation of a patch.
struct PagePermissionChange {
  // A new grant.
  struct Insert {
    PagePermissionGrantId id;
    PageOrigin origin;
    PagePermissionKind kind = PagePermissionKind::Geolocation;
    RememberedPagePermission decision = RememberedPagePermission::Allow;
    friend bool operator==(const Insert&, const Insert&) = default;
  };
  // A new decision for the grant with this id, which must still have `expected_revision`.
  struct Update {
    PagePermissionGrantId id;
    std::uint64_t expected_revision = 0;
    RememberedPagePermission decision = RememberedPagePermission::Allow;
    friend bool operator==(const Update&, const Update&) = default;
  };
  // The removal of the grant with this id, which must still have `expected_revision`.
  struct Remove {
    PagePermissionGrantId id;
    std::uint64_t expected_revision = 0;
    friend bool operator==(const Remove&, const Remove&) = default;
  };

  std::variant<Insert, Update, Remove> value;

  const PagePermissionGrantId& id() const;
  friend bool operator==(const PagePermissionChange&, const PagePermissionChange&) = default;
};

// Why a list of changes is not a patch.
struct PagePermissionPatchError {
  struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
  };
  struct TooMany {
    std::size_t count = 0;
    std::size_t limit = kMaxPatchChanges;
    friend bool operator==(const TooMany&, const TooMany&) = default;
  };
  // Two changes of the grant with this id.
  struct DuplicateId {
    PagePermissionGrantId id;
    friend bool operator==(const DuplicateId&, const DuplicateId&) = default;
  };
  // Two inserts of this (origin, kind).
  struct DuplicateOrigin {
    PagePermissionKind kind = PagePermissionKind::Geolocation;
    PageOrigin origin;
    friend bool operator==(const DuplicateOrigin&, const DuplicateOrigin&) = default;
  };

  std::variant<Empty, TooMany, DuplicateId, DuplicateOrigin> value;

  friend bool operator==(const PagePermissionPatchError&, const PagePermissionPatchError&) = default;
};
// "empty", "too many", "duplicate id", "duplicate origin".
std::string_view to_string(const PagePermissionPatchError& error);

// 1 to kMaxPatchChanges changes with distinct ids and no two inserts of one (origin, kind).
class PagePermissionPatch {
 public:
  // Checks, in order: Empty, TooMany, then the changes in order for a repeated id (DuplicateId) and an
  // insert of an (origin, kind) an earlier insert named (DuplicateOrigin).
  static corvane_base::Result<PagePermissionPatch, PagePermissionPatchError> create(
      std::vector<PagePermissionChange> changes);

  std::span<const PagePermissionChange> changes() const { return changes_; }

  friend bool operator==(const PagePermissionPatch&, const PagePermissionPatch&) = default;

 private:
  explicit PagePermissionPatch(std::vector<PagePermissionChange> changes) : changes_(std::move(changes)) {}
  std::vector<PagePermissionChange> changes_;
};

// Why a set of grants is not a catalog.
struct PagePermissionCatalogError {
  struct TooMany {
    std::size_t count = 0;
    std::size_t limit = kMaxGrants;
    friend bool operator==(const TooMany&, const TooMany&) = default;
  };
  struct DuplicateId {
    PagePermissionGrantId id;
    friend bool operator==(const DuplicateId&, const DuplicateId&) = default;
  };
  struct DuplicateOrigin {
    PagePermissionKind kind = PagePermissionKind::Geolocation;
    PageOrigin origin;
    friend bool operator==(const DuplicateOrigin&, const DuplicateOrigin&) = default;
  };

  std::variant<TooMany, DuplicateId, DuplicateOrigin> value;

  friend bool operator==(const PagePermissionCatalogError&, const PagePermissionCatalogError&) = default;
};
// "too many", "duplicate id", "duplicate origin".
std::string_view to_string(const PagePermissionCatalogError& error);

// Why a patch was not applied. Nothing of it is kept.
enum class PagePermissionPatchFailure : std::uint8_t {
  // A grant to insert exists, a grant to update or remove is missing or has another revision, or the
  // result would hold an id or an (origin, kind) twice.
  Conflict,
  // The result would hold more than kMaxGrants grants.
  Limit,
  // A revision would pass kMaxRevision.
  Overflow,
};
// "conflict", "limit", "overflow".
std::string_view to_string(PagePermissionPatchFailure failure);

class PagePermissionCatalog;

// What one change of an applied patch left: the grant after the patch, none for a removed one.
struct PagePermissionChangeResult {
  PagePermissionGrantId id;
  std::optional<PagePermissionGrant> grant;
  friend bool operator==(const PagePermissionChangeResult&, const PagePermissionChangeResult&) = default;
};

struct PagePermissionPatchOutcome;

// The grants, sorted by id (as 128-bit numbers): at most kMaxGrants, no id twice, no (origin, kind) twice;
// and the catalog's revision, raised by every patch that changes something.
class PagePermissionCatalog {
 public:
  // The catalog of the grants: TooMany beyond kMaxGrants, else the grants sorted by id and walked in order,
  // where a repeated id gives DuplicateId and a repeated (origin, kind) gives DuplicateOrigin.
  static corvane_base::Result<PagePermissionCatalog, PagePermissionCatalogError> create(
      std::uint64_t revision, std::vector<PagePermissionGrant> grants);

  std::uint64_t revision() const { return revision_; }
  std::span<const PagePermissionGrant> grants() const { return grants_; }
  // The grant with this id, or none (a bisection over the sorted grants).
  const PagePermissionGrant* get(const PagePermissionGrantId& id) const;

  // Applies the patch to this catalog, which it consumes: a caller that needs the catalog after a failure
  // passes a copy (`PagePermissionCatalog(catalog).apply_patch(patch)`). Every change is checked against
  // the catalog first (Conflict); removals go, updates that change the decision raise the grant's revision,
  // inserts come in at revision 1; the catalog's revision is raised unless every change is an update to the
  // decision the grant already has. The result is rebuilt by `create`, whose refusals become Limit or
  // Conflict; a revision past kMaxRevision is Overflow.
  corvane_base::Result<PagePermissionPatchOutcome, PagePermissionPatchFailure> apply_patch(
      const PagePermissionPatch& patch) &&;

  friend bool operator==(const PagePermissionCatalog&, const PagePermissionCatalog&) = default;

 private:
  PagePermissionCatalog(std::uint64_t revision, std::vector<PagePermissionGrant> grants)
      : revision_(revision), grants_(std::move(grants)) {}
  std::uint64_t revision_ = 0;
  std::vector<PagePermissionGrant> grants_;
};

// An applied patch: the new catalog, one result per change in the patch's order, and whether the catalog's
// revision was raised.
struct PagePermissionPatchOutcome {
  PagePermissionCatalog catalog;
  std::vector<PagePermissionChangeResult> changes;
  bool revision_raised = false;
};

}  // namespace corvane_core::permissions::page
