#pragma once
// The readers of the work records the store keeps as JSON text: a plan node (with its expected outputs) from
// a work_plan_nodes body, a question from a work_questions body, and the decisions and relations an
// environment body holds. Each reads one whole text strictly (an object with its keys in any order or an
// array of its values in key order; a duplicate, unknown or missing key, a wrong type, a short array or
// trailing characters refuse the whole text) and gives the work model's record or the reader's one error,
// position included. They check the JSON form only: the records' own rules (question.hpp, plan.hpp) are the
// caller's next step, after the bounded scan that runs before them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane_base/error.hpp"
#include "corvane_core/work/environment/relations.hpp"
#include "corvane_core/work/plan.hpp"
#include "corvane_core/work/question.hpp"
#include "corvane_core/work/revision.hpp"
#include "corvane_json/error.hpp"
#include "corvane_store/error.hpp"
#include "corvane_store/work_records.records.hpp"  // IWYU pragma: export

namespace corvane_store::work_records {

template <class T>
using Decoded = corvane_base::Result<T, corvane_json::Error>;

inline constexpr std::string_view kInvalidRevisionMessage = "invalid Work revision";

// A stored revision: the canonical decimal text (digits only, no sign, no leading zero) of 1 to 2^64 - 1.
// Wider than the work model's own reader, which stops at 2^63 - 1; a revision that large is the work model's
// rules' to refuse, not the reader's.
std::optional<corvane_core::work::WorkRevision> parse_stored_revision(std::string_view text) noexcept;

Decoded<corvane_core::work::WorkPlanNode> decode_plan_node(std::string_view text);
Decoded<corvane_core::work::WorkExpectedOutput> decode_expected_output(std::string_view text);
// Revisions by parse_stored_revision; any other value where a revision stands is "invalid Work revision".
Decoded<corvane_core::work::WorkQuestion> decode_question(std::string_view text);
Decoded<corvane_core::work::environment::WorkDecision> decode_decision(std::string_view text);
Decoded<corvane_core::work::environment::WorkRelation> decode_relation(std::string_view text);

// The whole reads of a work's questions and of one plan revision's nodes, over the bodies of the rows the
// hub selected in position order (at most one row past the limit, so that too many rows are seen). A body is
// none when it was longer than kMaxStoredBodyBytes and the query left it out. Any failure fails the whole
// read with one StoreError: the row count, a missing body, the bounded scan, the decoder (its message and
// position) or the records' own rules.
inline constexpr std::size_t kMaxStoredBodyBytes = 131'072;
inline constexpr std::size_t kMaxStoredQuestions = 32;
inline constexpr std::size_t kMaxStoredPlanNodes = 64;

using StoredBody = std::optional<std::string>;

// Each question is scanned, decoded and then held to its own rules.
corvane_base::Result<std::vector<corvane_core::work::WorkQuestion>, StoreError> read_work_questions(
    std::span<const StoredBody> bodies);

// Each node is scanned and decoded; the nodes, assembled into the draft of `plan`, are then held to the
// draft's rules.
corvane_base::Result<corvane_core::work::WorkPlanDraft, StoreError> read_plan_nodes(
    const corvane_core::work::ids::WorkPlanId& plan, std::span<const StoredBody> bodies);

}  // namespace corvane_store::work_records
