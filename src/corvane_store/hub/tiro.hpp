#pragma once
// The tiro home and library documents: each is the JSON text in the one row of its table in the profile
// database ("tiro_home_v1", "tiro_library_v1"), read back by the stored form of tiro.records and then
// checked by the core's validity rule before anyone uses it, and changed by the front end's calls with
// their receipts (hub/receipted_document.hpp).
//
//   auto home = read_tiro_state(profile_db);         // the stored home, or the initial one without a row
//   auto parsed = decode_tiro_state(R"({"version":3,...})");  // the decoder alone, with the reader's error
//   auto answer = tiro_call(hub, profile, call);     // the front end's call on the store thread

#include <string_view>

#include "corvane_base/error.hpp"
#include "corvane_core/tiro.hpp"
#include "corvane_core/tiro_library.hpp"
#include "corvane_json/error.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"
#include "corvane_store/hub/tiro.records.hpp"

namespace corvane_store::hub::tiro {

inline constexpr std::string_view kInvalidTiroHome = "invalid stored tiro home";
inline constexpr std::string_view kInvalidTiroLibrary = "invalid stored tiro library";

// The stored texts decoded, with nothing checked beyond their form and integer widths; the error is the
// JSON reader's.
corvane_base::Result<corvane_core::tiro::TiroState, corvane_json::Error> decode_tiro_state(
    std::string_view text);
corvane_base::Result<corvane_core::tiro_library::TiroLibraryState, corvane_json::Error>
decode_tiro_library_state(std::string_view text);

// The profile's document: the stored one, or the core's initial document when the table has no row. A
// document that does not decode or breaks the core's validity rule is refused with kInvalidTiroHome or
// kInvalidTiroLibrary; SQLite's failures pass up as they are.
corvane_base::Result<corvane_core::tiro::TiroState, StoreError> read_tiro_state(corvane_sqlite::Database& db);
corvane_base::Result<corvane_core::tiro_library::TiroLibraryState, StoreError> read_tiro_library_state(
    corvane_sqlite::Database& db);

// The front end's calls on the store thread: "invalid" for a call that breaks its rules, "unavailable" for
// a profile the hub refuses, then the call on the profile's connection.
corvane_base::Result<corvane_core::tiro::TiroState, corvane_core::tiro::TiroError> tiro_call(
    Hub& hub, const corvane_core::ids::ProfileId& profile, const corvane_core::tiro::TiroCall& call);
corvane_base::Result<corvane_core::tiro_library::TiroLibraryState, corvane_core::tiro::TiroError>
tiro_library_call(Hub& hub, const corvane_core::ids::ProfileId& profile,
                  const corvane_core::tiro_library::TiroLibraryCall& call);

// A call already found valid, on the profile's connection: the state for a load; for a change the state it
// produced (or, repeated, the current one), "conflict" for a reused request id or an older revision,
// "capacity" for a change the state cannot take; "invalid" for a stored document that does not read or
// breaks the rules; "unavailable" for every failure of the database, the row's 4,096 or 65,536 bytes
// included.
corvane_base::Result<corvane_core::tiro::TiroState, corvane_core::tiro::TiroError> apply_tiro_call(
    corvane_sqlite::Database& db, const corvane_core::tiro::TiroCall& call);
corvane_base::Result<corvane_core::tiro_library::TiroLibraryState, corvane_core::tiro::TiroError>
apply_tiro_library_call(corvane_sqlite::Database& db,
                        const corvane_core::tiro_library::TiroLibraryCall& call);

}  // namespace corvane_store::hub::tiro
