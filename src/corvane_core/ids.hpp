#pragma once
// The identifiers of the browser's long-lived records. Each is its own type over one ULID value (see
// ulid.hpp); windows are not among them (they carry a small counter of their own).
//
// `parse` is the lenient reading that the records' JSON readers use (lower case accepted, written back in
// upper case); `parse_canonical` is the strict reading of front-end command arguments and resource calls. A
// refused text is reported by the JSON readers as `invalid_message()`, e.g. "invalid ProfileId".

#include <span>
#include <string_view>

#include "corvane_core/ulid.hpp"

namespace corvane_core::ids {

namespace tags {

#define CORVANE_BROWSER_ID_TAG(tag_name, json_form)           \
  struct tag_name {                                           \
    static constexpr std::string_view name = #tag_name;       \
    static constexpr IdReading reading = IdReading::Lenient;  \
    static constexpr IdJsonForm json = IdJsonForm::json_form; \
  }

CORVANE_BROWSER_ID_TAG(ProfileId, ReadWrite);
CORVANE_BROWSER_ID_TAG(SpaceId, ReadWrite);
CORVANE_BROWSER_ID_TAG(ItemId, ReadWrite);
CORVANE_BROWSER_ID_TAG(ResourceId, ReadWrite);
CORVANE_BROWSER_ID_TAG(DownloadId, ReadWrite);
CORVANE_BROWSER_ID_TAG(ClosedSessionId, ReadWrite);
CORVANE_BROWSER_ID_TAG(ExtensionInstallId, None);
CORVANE_BROWSER_ID_TAG(PagePermissionGrantId, None);
CORVANE_BROWSER_ID_TAG(UserscriptId, None);
CORVANE_BROWSER_ID_TAG(ScriptId, None);

#undef CORVANE_BROWSER_ID_TAG

}  // namespace tags

// A profile.
using ProfileId = TypedId<tags::ProfileId>;
// A space of a profile.
using SpaceId = TypedId<tags::SpaceId>;
// An item of the item tree: a tab or a folder.
using ItemId = TypedId<tags::ItemId>;
// A resource: a note, a task or a media asset.
using ResourceId = TypedId<tags::ResourceId>;
// A download.
using DownloadId = TypedId<tags::DownloadId>;
// An entry of the recently closed tabs, by which it is reopened.
using ClosedSessionId = TypedId<tags::ClosedSessionId>;
// One installation of a web extension (no JSON form).
using ExtensionInstallId = TypedId<tags::ExtensionInstallId>;
// One page-permission grant (no JSON form).
using PagePermissionGrantId = TypedId<tags::PagePermissionGrantId>;
// A user script of the catalog (no JSON form).
using UserscriptId = TypedId<tags::UserscriptId>;
// A script entry (no JSON form).
using ScriptId = TypedId<tags::ScriptId>;

// Every browser identifier kind, in the order above.
std::span<const IdKindInfo> all_kinds() noexcept;

}  // namespace corvane_core::ids
