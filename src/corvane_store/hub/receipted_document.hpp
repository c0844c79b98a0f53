#pragma once
// The one algorithm of the profile's small front-end documents (the tiro home, the tiro library and the
// image-visibility choices): each is the JSON text of the one row of its state table, read, checked, and
// changed only through calls that carry a request id, so that a call whose answer was lost can be sent
// again without being applied twice. In the same transaction as the new state, a receipt keeps the request
// id, the SHA-256 of the change's JSON (the change alone) and the revision it produced; the receipts
// table's trigger keeps the newest 128. A repeat with the same change answers the current state without
// writing; the same id with another change is a conflict.
//
// A document is a struct of its statements and rules (see hub/tiro.cpp):
//   using State, Call;                          Call holds std::variant<Call::Read, Call::Change>
//   kReceiptLookup, kStateWrite, kReceiptWrite  the statements, each with its table's name
//   read(db) -> Result<State, StoreError>       the initial state without a row; the store's own message
//                                               for a text that does not read or breaks the rules
//   valid(state), apply(state, change) -> Result<void, TiroError>

#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "corvane_base/error.hpp"
#include "corvane_base/fingerprint.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/tiro.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/database.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/hub/hub.hpp"

namespace corvane_store::hub::receipted_document {

using corvane_core::tiro::TiroError;

template <class State>
using DocumentAnswer = corvane_base::Result<State, TiroError>;

namespace detail {

// Whether the request id's receipt holds this digest (a repeat), another one (a conflict), or none.
enum class Receipt { Absent, Same, Other };

inline corvane_base::Result<Receipt, StoreError> find_receipt(
    corvane_sqlite::Database& db, std::string_view lookup, std::string_view id,
    const corvane_base::fingerprint::Digest& digest) {
  auto query = TRY(db.cached(lookup));
  TRY(query->bind_text(1, id));
  if (!TRY(query->step())) return Receipt::Absent;
  const auto stored = query->column_blob(0);
  const bool same =
      stored.size() == digest.size() && std::memcmp(stored.data(), digest.data(), digest.size()) == 0;
  return same ? Receipt::Same : Receipt::Other;
}

inline corvane_base::Result<void, StoreError> write_state(corvane_sqlite::Database& db,
                                                          std::string_view state_write,
                                                          std::string_view receipt_write,
                                                          std::string_view state, std::string_view id,
                                                          const corvane_base::fingerprint::Digest& digest,
                                                          std::uint32_t revision) {
  {
    auto write = TRY(db.cached(state_write));
    TRY(write->bind_text(1, state));
    TRY(write->run());
  }
  auto receipt = TRY(db.cached(receipt_write));
  TRY(receipt->bind_text(1, id));
  TRY(receipt->bind_blob(2, std::as_bytes(std::span(digest))));
  TRY(receipt->bind_int(3, revision));
  TRY(receipt->run());
  return {};
}

}  // namespace detail

// One call on the profile's connection, the call already found valid: read the state ("invalid" for a
// stored text that does not read or a state that breaks its rules, for loads too), answer it for a load,
// or replay, refuse or apply a change and store the new state with its receipt. Every failure of the
// database, the state's size check included, answers "unavailable", and nothing is kept.
template <class Document>
DocumentAnswer<typename Document::State> apply_call(corvane_sqlite::Database& db,
                                                    const typename Document::Call& call) {
  using State = typename Document::State;
  using Change = typename Document::Call::Change;
  const auto failure = [](TiroError error) { return std::unexpected(error); };
  auto transaction = corvane_sqlite::Transaction::begin(db);
  if (!transaction) return failure(TiroError::Unavailable);
  auto read = Document::read(db);
  if (!read) {
    // The readers refuse a text that does not read, or a state that breaks its rules, with their own
    // message; every other failure is the database's.
    return failure(read.error().own_message() ? TiroError::Invalid : TiroError::Unavailable);
  }
  State state = std::move(*read);
  if (!Document::valid(state)) return failure(TiroError::Invalid);

  const Change* change = std::get_if<Change>(&call.value);
  if (change == nullptr) {
    if (!transaction->commit()) return failure(TiroError::Unavailable);
    return state;
  }

  const auto digest = corvane_base::fingerprint::sha256(corvane_json::to_json(change->change));
  auto receipt = detail::find_receipt(db, Document::kReceiptLookup, change->id, digest);
  if (!receipt) return failure(TiroError::Unavailable);
  // A repeat answers the current state and writes nothing: the transaction rolls back as it goes.
  if (*receipt == detail::Receipt::Same) return state;
  if (*receipt == detail::Receipt::Other) return failure(TiroError::Conflict);

  if (auto applied = Document::apply(state, *change); !applied) return failure(applied.error());
  const std::string text = corvane_json::to_json(state);
  if (!detail::write_state(db, Document::kStateWrite, Document::kReceiptWrite, text, change->id, digest,
                           state.revision)) {
    return failure(TiroError::Unavailable);
  }
  if (!transaction->commit()) return failure(TiroError::Unavailable);
  return state;
}

// The whole call on the store thread: "invalid" for a call that breaks its rules (before any database is
// opened), "unavailable" for a profile the hub refuses (a profile not yet registered once the pending
// session, which may register it, is written; a degraded one; any in session recovery mode), then
// apply_call.
template <class Document>
DocumentAnswer<typename Document::State> serve_call(Hub& hub, const corvane_core::ids::ProfileId& profile,
                                                    const typename Document::Call& call, bool call_valid) {
  if (!call_valid) return std::unexpected(TiroError::Invalid);
  auto db = hub.request_connection(profile);
  if (!db) return std::unexpected(TiroError::Unavailable);
  return apply_call<Document>(**db, call);
}

}  // namespace corvane_store::hub::receipted_document
