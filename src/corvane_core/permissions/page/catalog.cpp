#include "corvane_core/permissions/page/catalog.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

namespace corvane_core::permissions::page {
namespace {

constexpr std::array<std::string_view, 5> kKindTexts = {"geolocation", "camera", "microphone",
                                                        "notifications", "clipboard_read"};
constexpr std::array<std::string_view, 2> kDecisionTexts = {"allow", "deny"};

template <class T, std::size_t N>
std::optional<T> from_texts(const std::array<std::string_view, N>& texts, std::string_view text) {
  const auto at = std::find(texts.begin(), texts.end(), text);
  if (at == texts.end()) return std::nullopt;
  return static_cast<T>(at - texts.begin());
}

// The (origin, kind) pairs seen so far in a walk; the origins are views of grants or changes that outlive it.
class SeenPairs {
 public:
  // False when the pair was seen before.
  bool insert(const PageOrigin& origin, PagePermissionKind kind) {
    return pairs_.emplace(origin.as_str(), kind).second;
  }

 private:
  std::set<std::pair<std::string_view, PagePermissionKind>> pairs_;
};

}  // namespace

std::string_view to_string(PagePermissionKind kind) {
  return kKindTexts[static_cast<std::size_t>(kind)];
}

std::string_view to_string(RememberedPagePermission decision) {
  return kDecisionTexts[static_cast<std::size_t>(decision)];
}

template <>
std::optional<PagePermissionKind> from_persisted<PagePermissionKind>(std::string_view text) {
  return from_texts<PagePermissionKind>(kKindTexts, text);
}

template <>
std::optional<RememberedPagePermission> from_persisted<RememberedPagePermission>(std::string_view text) {
  return from_texts<RememberedPagePermission>(kDecisionTexts, text);
}

const PagePermissionGrantId& PagePermissionChange::id() const {
  return std::visit([](const auto& change) -> const PagePermissionGrantId& { return change.id; }, value);
}

std::string_view to_string(const PagePermissionPatchError& error) {
  static constexpr std::string_view kTexts[] = {"empty", "too many", "duplicate id", "duplicate origin"};
  return kTexts[error.value.index()];
}

std::string_view to_string(const PagePermissionCatalogError& error) {
  static constexpr std::string_view kTexts[] = {"too many", "duplicate id", "duplicate origin"};
  return kTexts[error.value.index()];
}

std::string_view to_string(PagePermissionPatchFailure failure) {
  switch (failure) {
    case PagePermissionPatchFailure::Conflict:
      return "conflict";
    case PagePermissionPatchFailure::Limit:
      return "limit";
    case PagePermissionPatchFailure::Overflow:
      return "overflow";
  }
  return "conflict";
}

corvane_base::Result<PagePermissionPatch, PagePermissionPatchError> PagePermissionPatch::create(
    std::vector<PagePermissionChange> changes) {
  using Error = PagePermissionPatchError;
  if (changes.empty()) return std::unexpected(Error{Error::Empty{}});
  if (changes.size() > kMaxPatchChanges) return std::unexpected(Error{Error::TooMany{changes.size()}});
  std::set<PagePermissionGrantId> ids;
  SeenPairs inserted;
  for (const auto& change : changes) {
    if (!ids.insert(change.id()).second) return std::unexpected(Error{Error::DuplicateId{change.id()}});
    if (const auto* insert = std::get_if<PagePermissionChange::Insert>(&change.value)) {
      if (!inserted.insert(insert->origin, insert->kind)) {
        return std::unexpected(Error{Error::DuplicateOrigin{insert->kind, insert->origin}});
      }
    }
  }
  return PagePermissionPatch(std::move(changes));
}

corvane_base::Result<PagePermissionCatalog, PagePermissionCatalogError> PagePermissionCatalog::create(
    std::uint64_t revision, std::vector<PagePermissionGrant> grants) {
  using Error = PagePermissionCatalogError;
  if (grants.size() > kMaxGrants) return std::unexpected(Error{Error::TooMany{grants.size()}});
  std::stable_sort(grants.begin(), grants.end(),
                   [](const PagePermissionGrant& a, const PagePermissionGrant& b) { return a.id < b.id; });
  SeenPairs pairs;
  for (std::size_t i = 0; i < grants.size(); ++i) {
    const auto& grant = grants[i];
    if (i > 0 && grants[i - 1].id == grant.id) return std::unexpected(Error{Error::DuplicateId{grant.id}});
    if (!pairs.insert(grant.origin, grant.kind)) {
      return std::unexpected(Error{Error::DuplicateOrigin{grant.kind, grant.origin}});
    }
  }
  return PagePermissionCatalog(revision, std::move(grants));
}

const PagePermissionGrant* PagePermissionCatalog::get(const PagePermissionGrantId& id) const {
  const auto at = std::lower_bound(grants_.begin(), grants_.end(), id,
                                   [](const PagePermissionGrant& grant, const PagePermissionGrantId& wanted) {
                                     return grant.id < wanted;
                                   });
  return at != grants_.end() && at->id == id ? &*at : nullptr;
}

corvane_base::Result<PagePermissionPatchOutcome, PagePermissionPatchFailure>
PagePermissionCatalog::apply_patch(const PagePermissionPatch& patch) && {
  using Failure = PagePermissionPatchFailure;
  using Change = PagePermissionChange;

  // Every precondition against the catalog as it is, and whether anything changes at all.
  bool changes_something = false;
  for (const auto& change : patch.changes()) {
    const PagePermissionGrant* grant = get(change.id());
    if (std::holds_alternative<Change::Insert>(change.value)) {
      if (grant != nullptr) return std::unexpected(Failure::Conflict);
      changes_something = true;
    } else if (const auto* update = std::get_if<Change::Update>(&change.value)) {
      if (grant == nullptr || grant->revision != update->expected_revision)
        return std::unexpected(Failure::Conflict);
      changes_something = changes_something || grant->decision != update->decision;
    } else {
      const auto& remove = std::get<Change::Remove>(change.value);
      if (grant == nullptr || grant->revision != remove.expected_revision)
        return std::unexpected(Failure::Conflict);
      changes_something = true;
    }
  }
  std::uint64_t revision = revision_;
  if (changes_something) {
    if (revision >= kMaxRevision) return std::unexpected(Failure::Overflow);
    ++revision;
  }

  std::vector<PagePermissionGrant> grants = std::move(grants_);
  const auto removed = [&patch](const PagePermissionGrant& grant) {
    const auto changes = patch.changes();
    return std::any_of(changes.begin(), changes.end(), [&grant](const Change& change) {
      return std::holds_alternative<Change::Remove>(change.value) && change.id() == grant.id;
    });
  };
  std::erase_if(grants, removed);
  for (auto& grant : grants) {
    for (const auto& change : patch.changes()) {
      const auto* update = std::get_if<Change::Update>(&change.value);
      if (update == nullptr || update->id != grant.id || update->decision == grant.decision) continue;
      if (grant.revision >= kMaxRevision) return std::unexpected(Failure::Overflow);
      ++grant.revision;
      grant.decision = update->decision;
    }
  }
  for (const auto& change : patch.changes()) {
    if (const auto* insert = std::get_if<Change::Insert>(&change.value)) {
      grants.push_back(PagePermissionGrant{.id = insert->id,
                                           .origin = insert->origin,
                                           .revision = 1,
                                           .kind = insert->kind,
                                           .decision = insert->decision});
    }
  }

  auto catalog = create(revision, std::move(grants));
  if (!catalog) {
    const bool too_many = std::holds_alternative<PagePermissionCatalogError::TooMany>(catalog.error().value);
    return std::unexpected(too_many ? Failure::Limit : Failure::Conflict);
  }
  std::vector<PagePermissionChangeResult> results;
  results.reserve(patch.changes().size());
  for (const auto& change : patch.changes()) {
    const PagePermissionGrant* grant = catalog->get(change.id());
    results.push_back({change.id(), grant != nullptr ? std::optional(*grant) : std::nullopt});
  }
  return PagePermissionPatchOutcome{
      .catalog = std::move(*catalog), .changes = std::move(results), .revision_raised = changes_something};
}

}  // namespace corvane_core::permissions::page
