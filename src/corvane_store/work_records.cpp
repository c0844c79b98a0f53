#include "corvane_store/work_records.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corvane_json/record.hpp"
#include "corvane_store/bounded_json/check_bounds.hpp"

namespace corvane_store::work_records {

namespace {

namespace core = corvane_core::work;

// The revision a stored question's reader accepted (stored_revision_valid ran on it): none for null.
std::optional<core::WorkRevision> stored_revision_of(const std::optional<corvane_json::Value>& value) {
  if (!value || value->is_null()) return std::nullopt;
  return parse_stored_revision(value->string());
}

// One stored body through the scan and the decoder; `what` names the record in the store's messages.
template <class T, class Decode>
corvane_base::Result<T, StoreError> work_read_body(const StoredBody& body, std::string_view what,
                                                   Decode&& decode) {
  if (!body) return std::unexpected(StoreError::message(std::string(what) + " exceeds byte budget"));
  const auto text = bounded_json::check_bounds(*body, bounded_json::kStoredStringLimit);
  if (!text) {
    return std::unexpected(StoreError::message("invalid " + std::string(what) + ": " +
                                               std::string(bounded_json::to_string(text.error()))));
  }
  auto decoded = decode(*text);
  if (!decoded) {
    return std::unexpected(
        StoreError::message("invalid " + std::string(what) + ": " + decoded.error().display()));
  }
  return std::move(*decoded);
}

}  // namespace

std::optional<core::WorkRevision> parse_stored_revision(std::string_view text) noexcept {
  if (text.empty() || text.front() == '0') return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return core::WorkRevision(value);
}

// The field check of the stored question's two revisions (work_records.records): null reads as none, a
// string must hold a stored revision, and every other value is refused with the revision's message.
corvane_base::Result<void, std::string> stored_revision_valid(
    const std::optional<corvane_json::Value>& value) {
  if (!value || value->is_null()) return {};
  if (value->kind() == corvane_json::Value::Kind::String && parse_stored_revision(value->string())) return {};
  return std::unexpected(std::string(kInvalidRevisionMessage));
}

Decoded<core::WorkPlanNode> decode_plan_node(std::string_view text) {
  return corvane_json::from_text<core::WorkPlanNode>(text);
}

Decoded<core::WorkExpectedOutput> decode_expected_output(std::string_view text) {
  return corvane_json::from_text<core::WorkExpectedOutput>(text);
}

Decoded<core::WorkQuestion> decode_question(std::string_view text) {
  WorkQuestion stored = TRY(corvane_json::from_text<WorkQuestion>(text));
  return core::WorkQuestion{
      .basis_revision = stored_revision_of(stored.basis_revision),
      .objective_revision = stored_revision_of(stored.objective_revision),
      .state = stored.state,
      .author = stored.author,
      .answer_author = stored.answer_author,
      .id = stored.id,
      .prompt = std::move(stored.prompt),
      .options = std::move(stored.options),
      .answer = std::move(stored.answer),
  };
}

Decoded<core::environment::WorkDecision> decode_decision(std::string_view text) {
  return corvane_json::from_text<core::environment::WorkDecision>(text);
}

Decoded<core::environment::WorkRelation> decode_relation(std::string_view text) {
  return corvane_json::from_text<core::environment::WorkRelation>(text);
}

corvane_base::Result<std::vector<core::WorkQuestion>, StoreError> read_work_questions(
    std::span<const StoredBody> bodies) {
  if (bodies.size() > kMaxStoredQuestions) {
    return std::unexpected(StoreError::message("work questions exceed persistence limit"));
  }
  std::vector<core::WorkQuestion> questions;
  for (const StoredBody& body : bodies) {
    core::WorkQuestion question =
        TRY(work_read_body<core::WorkQuestion>(body, "work question", decode_question));
    if (const auto valid = core::validate(question); !valid) {
      return std::unexpected(
          StoreError::message("work question is invalid: " + std::string(core::to_string(valid.error()))));
    }
    questions.push_back(std::move(question));
  }
  return questions;
}

corvane_base::Result<core::WorkPlanDraft, StoreError> read_plan_nodes(const core::ids::WorkPlanId& plan,
                                                                      std::span<const StoredBody> bodies) {
  if (bodies.size() > kMaxStoredPlanNodes) {
    return std::unexpected(StoreError::message("work plan nodes exceed persistence limit"));
  }
  core::WorkPlanDraft draft{.id = plan, .nodes = {}};
  for (const StoredBody& body : bodies) {
    draft.nodes.push_back(TRY(work_read_body<core::WorkPlanNode>(body, "work plan node", decode_plan_node)));
  }
  if (const auto valid = core::validate(draft); !valid) {
    return std::unexpected(
        StoreError::message("work plan is invalid: " + std::string(core::to_string(valid.error()))));
  }
  return draft;
}

}  // namespace corvane_store::work_records
