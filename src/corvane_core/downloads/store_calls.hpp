#pragma once
// What the engine's download manager asks of the store, and the store's answers: the records of a profile's
// downloads, the staging files still to be removed, and the download preferences. A request travels to the
// store thread with a reply; the store answers every request exactly once.
//
// The store alone tells live downloads from stale ones: a page request names the engine session asking and
// the downloads it is running, and every other record still marked active becomes interrupted.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corvane_core/downloads/records.hpp"
#include "corvane_core/ids.hpp"

namespace corvane_core::downloads {

// A page request names at most this many running downloads.
inline constexpr std::size_t kMaxActiveDownloads = 8;

struct DownloadRequest {
  // Stores the record under its id, or replaces the stored one with a later revision of the same session.
  struct Save {
    DownloadRecord record;
  };
  // The stored records, newest first, after `cursor` (the last id of the previous page).
  struct Page {
    ids::DownloadId session;
    std::vector<ids::DownloadId> active;
    std::optional<ids::DownloadId> cursor;
    std::uint32_t limit = 0;
  };
  // The staging files to remove that no running download of `session` holds, oldest first, after `cursor`.
  struct CleanupPage {
    ids::DownloadId session;
    std::vector<ids::DownloadId> active;
    std::optional<ids::DownloadId> cursor;
    std::uint32_t limit = 0;
  };
  struct Get {
    ids::DownloadId id;
  };
  // Removes a finished download from the list.
  struct Forget {
    ids::DownloadId id;
  };
  // Removes every finished download.
  struct ClearFinished {};
  // Removes the finished downloads created at or after `since`.
  struct ClearSince {
    std::int64_t since = 0;
  };
  // The staging file of the download, with this identity (none when it had none), is gone.
  struct FinishCleanup {
    ids::DownloadId id;
    std::optional<FileIdentity> identity;
  };
  struct LoadPreferences {};
  // A new ask-where-to-save choice, or a new download folder with the identity the folder picker gave it.
  struct UpdatePreferences {
    struct Directory {
      std::string path;
      std::string identity;
    };
    std::variant<bool, Directory> change;
  };

  std::variant<Save, Page, CleanupPage, Get, Forget, ClearFinished, ClearSince, FinishCleanup,
               LoadPreferences, UpdatePreferences>
      value;
};

// Whether the store may be asked at all: a Save's record must pass validate(DownloadRecord).
bool may_post(const DownloadRequest& request);

struct DownloadReply {
  struct Done {};
  struct Profiles {
    std::vector<ids::ProfileId> profiles;
  };
  struct Page {
    std::vector<DownloadRecord> records;
  };
  struct Record {
    std::optional<DownloadRecord> record;
  };
  // Invalid (the request does not fit the stored records), Capacity (the tables are full of active
  // downloads) or Storage (the store failed, or does not serve the profile); Unavailable for a reply dropped
  // unanswered.
  struct Failed {
    DownloadError error = DownloadError::Storage;
  };

  std::variant<DownloadPreferences, Done, Profiles, Page, Record, Failed> value;
};

// What a download reply answers when it is dropped unanswered: the store never ran the request.
inline DownloadReply download_reply_dropped() {
  return DownloadReply{DownloadReply::Failed{DownloadError::Unavailable}};
}

}  // namespace corvane_core::downloads
