// The download operations: the caller's check of a record before it is posted, and on the store thread the
// admission of the profile (registered, or, for the requests that clean up after a deleted profile, with its
// deletion journalled) before the hub's download code runs on the profile's connection. Nothing here is
// logged: every failure is answered as the storage failure.

#include <algorithm>
#include <utility>
#include <vector>

#include "corvane_store/actor/store.hpp"
#include "corvane_store/hub/deletion/journal.hpp"
#include "corvane_store/hub/downloads.hpp"

namespace corvane_store::actor {

namespace {

using corvane_core::downloads::DownloadError;
using corvane_core::downloads::DownloadReply;
using corvane_core::downloads::DownloadRequest;
using corvane_core::ids::ProfileId;

DownloadReply downloads_storage_failure() {
  return DownloadReply{DownloadReply::Failed{DownloadError::Storage}};
}

DownloadReply downloads_serve(hub::Hub& hub, const ProfileId& profile, const DownloadRequest& request) {
  if (hub.in_recovery()) return downloads_storage_failure();
  if (!hub.registered_for_request(profile)) {
    if (!hub::downloads::serves_deleted_profile(request)) return downloads_storage_failure();
    auto journal = hub::deletion::journal_profile_ids(hub.meta(), hub.registry());
    if (!journal || std::find(journal->begin(), journal->end(), profile) == journal->end()) {
      return downloads_storage_failure();
    }
  }
  // A degraded profile is refused here.
  auto database = hub.connection_for(profile);
  if (!database) return downloads_storage_failure();
  return hub::downloads::serve_download_request(**database, request);
}

DownloadReply downloads_recovery(hub::Hub& hub) {
  if (hub.in_recovery()) return downloads_storage_failure();
  return hub::downloads::recovery_profiles(hub.registry(),
                                           hub::deletion::journal_profile_ids(hub.meta(), hub.registry()));
}

}  // namespace

bool SqliteStore::download_recovery_profiles(corvane_core::ports::Reply<DownloadReply> reply) {
  return post_task(HubTask{[reply = std::move(reply)](hub::Hub& hub) mutable {
    std::move(reply).answer(downloads_recovery(hub));
  }});
}

bool SqliteStore::download_call(ProfileId profile, DownloadRequest request,
                                corvane_core::ports::Reply<DownloadReply> reply) {
  if (!corvane_core::downloads::may_post(request)) return false;
  return post_task(
      HubTask{[profile, request = std::move(request), reply = std::move(reply)](hub::Hub& hub) mutable {
        std::move(reply).answer(downloads_serve(hub, profile, request));
      }});
}

}  // namespace corvane_store::actor
