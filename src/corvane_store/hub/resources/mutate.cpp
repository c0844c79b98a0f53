#include "corvane_store/hub/resources/mutate.hpp"

#include <charconv>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>

#include "corvane_base/fingerprint.hpp"
#include "corvane_base/text.hpp"
#include "corvane_core/ids.hpp"
#include "corvane_core/resources/note_document.hpp"
#include "corvane_core/resources/resource.hpp"
#include "corvane_core/resources/tasks.hpp"
#include "corvane_core/resources/text_rules.hpp"
#include "corvane_json/record.hpp"
#include "corvane_sqlite/transaction.hpp"
#include "corvane_store/hub/resources/projection.hpp"

namespace corvane_store::hub::resources {

namespace {

using corvane_core::resources::ResourceCommand;
using corvane_core::resources::ResourceContent;
using corvane_core::resources::ResourceDraft;
using corvane_core::resources::ResourceError;
using corvane_core::resources::ResourceIntent;
using corvane_core::resources::ResourceRecord;
using corvane_core::resources::ResourceResponse;
using corvane_core::resources::TaskList;

// A rule failure of the command, or a storage failure, which is always "outcome_unknown": the statements
// run inside the command's transaction, so a failure may come before or after a write.
struct MutationError {
  ResourceError error;
  MutationError(ResourceError kind) : error(kind) {}  // NOLINT(google-explicit-constructor)
  MutationError(const StoreError&) : error(ResourceError::OutcomeUnknown) {}             // NOLINT
  MutationError(const corvane_sqlite::Error&) : error(ResourceError::OutcomeUnknown) {}  // NOLINT
};

template <class T>
using Mutation = corvane_base::Result<T, MutationError>;

std::unexpected<MutationError> mutate_refuse(ResourceError kind) {
  return std::unexpected(MutationError(kind));
}

bool mutate_same_digest(std::span<const std::byte> stored, const corvane_base::fingerprint::Digest& digest) {
  return stored.size() == digest.size() && std::memcmp(stored.data(), digest.data(), digest.size()) == 0;
}

std::span<const std::byte> mutate_bytes(const corvane_base::fingerprint::Digest& digest) {
  return std::as_bytes(std::span(digest));
}

Mutation<std::int64_t> mutate_scalar(corvane_sqlite::Database& db, std::string_view sql,
                                     std::optional<std::string_view> text = std::nullopt) {
  auto statement = TRY(db.cached(sql));
  if (text) TRY(statement->bind_text(1, *text));
  if (!TRY(statement->step())) return mutate_refuse(ResourceError::OutcomeUnknown);
  return statement->column_int(0);
}

// The revision after `current`: "capacity" when it cannot be raised.
Mutation<std::int64_t> mutate_next_revision(std::string_view current) {
  auto value = corvane_core::resources::revision(current);
  if (!value || *value == std::numeric_limits<std::int64_t>::max())
    return mutate_refuse(ResourceError::Capacity);
  return *value + 1;
}

std::string mutate_trimmed(std::string_view title) {
  return std::string(corvane_base::text::trim_white_space(title));
}

// --- Task lists -------------------------------------------------------------------------------------------

Mutation<TaskList> mutate_read_list(corvane_sqlite::Database& db, std::string_view id) {
  auto list = TRY(read_task_list(db, id));
  if (!list) return mutate_refuse(ResourceError::OutcomeUnknown);
  return std::move(*list);
}

Mutation<ResourceResponse> mutate_task_list(corvane_sqlite::Database& db, const ResourceCommand& command,
                                            std::int64_t now) {
  const auto digest = corvane_base::fingerprint::sha256(corvane_json::to_json(command));
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  {
    auto receipt = TRY(db.cached("SELECT digest,list_id FROM task_list_receipts WHERE request_id=?1"));
    TRY(receipt->bind_text(1, command.request_id));
    if (TRY(receipt->step())) {
      if (!mutate_same_digest(receipt->column_blob(0), digest)) return mutate_refuse(ResourceError::Conflict);
      const std::string list_id(receipt->column_text(1));
      receipt->reset();
      auto list = TRY(mutate_read_list(db, list_id));
      return ResourceResponse{ResourceResponse::TaskListApplied{command.request_id, std::move(list)}};
    }
  }
  if (TRY(mutate_scalar(db, "SELECT count(*) FROM task_list_receipts")) >= kMaxReceipts) {
    return mutate_refuse(ResourceError::Capacity);
  }
  std::string list_id;
  bool retained = false;
  if (const auto* create = std::get_if<ResourceIntent::CreateTaskList>(&command.intent.value)) {
    if (TRY(mutate_scalar(db, "SELECT count(*) FROM task_lists WHERE deleted=0")) >= kMaxLiveTaskLists) {
      return mutate_refuse(ResourceError::Capacity);
    }
    list_id = corvane_core::ids::ResourceId::generate().to_string();
    retained = true;
    auto insert = TRY(db.cached("INSERT INTO task_lists(id,title,revision,deleted) VALUES(?1,?2,1,0)"));
    TRY(insert->bind_text(1, list_id));
    TRY(insert->bind_text(2, mutate_trimmed(create->title)));
    TRY(insert->run());
  } else {
    const auto* rename = std::get_if<ResourceIntent::RenameTaskList>(&command.intent.value);
    const auto* remove = std::get_if<ResourceIntent::DeleteTaskList>(&command.intent.value);
    list_id = rename ? rename->id : remove->id;
    const std::string& expected = rename ? rename->expected_revision : remove->expected_revision;
    auto stored = TRY(read_task_list(db, list_id));
    if (!stored) return mutate_refuse(ResourceError::NotFound);
    if (stored->deleted || stored->revision != expected) return mutate_refuse(ResourceError::Conflict);
    const std::int64_t revision = TRY(mutate_next_revision(expected));
    if (rename) {
      auto update = TRY(db.cached("UPDATE task_lists SET title=?2,revision=?3 WHERE id=?1"));
      TRY(update->bind_text(1, list_id));
      TRY(update->bind_text(2, mutate_trimmed(rename->title)));
      TRY(update->bind_int(3, revision));
      TRY(update->run());
    } else {
      if (TRY(mutate_scalar(db,
                            "SELECT EXISTS(SELECT 1 FROM user_resources WHERE task_list=?1 AND "
                            "revision=9223372036854775807)",
                            list_id)) != 0) {
        return mutate_refuse(ResourceError::Capacity);
      }
      {
        auto inbox = TRY(db.cached(
            "UPDATE user_resources SET task_list=NULL,task_inbox=1,revision=revision+1,updated_at=?2,"
            "body=json_set(body,'$.content.details.list',NULL,'$.content.details.inbox',json('true')) WHERE "
            "task_list=?1"));
        TRY(inbox->bind_text(1, list_id));
        TRY(inbox->bind_int(2, now));
        TRY(inbox->run());
      }
      if (TRY(mutate_scalar(db, "SELECT bytes FROM user_resource_usage WHERE id=1")) > kMaxResourceBytes) {
        return mutate_refuse(ResourceError::Capacity);
      }
      auto update = TRY(db.cached("UPDATE task_lists SET deleted=1,revision=?2 WHERE id=?1"));
      TRY(update->bind_text(1, list_id));
      TRY(update->bind_int(2, revision));
      TRY(update->run());
    }
  }
  {
    auto receipt = TRY(
        db.cached("INSERT INTO task_list_receipts(request_id,digest,list_id,retained) VALUES(?1,?2,?3,?4)"));
    TRY(receipt->bind_text(1, command.request_id));
    TRY(receipt->bind_blob(2, mutate_bytes(digest)));
    TRY(receipt->bind_text(3, list_id));
    TRY(receipt->bind_int(4, retained ? 1 : 0));
    TRY(receipt->run());
  }
  auto list = TRY(mutate_read_list(db, list_id));
  TRY(transaction.commit());
  return ResourceResponse{ResourceResponse::TaskListApplied{command.request_id, std::move(list)}};
}

// --- Resources --------------------------------------------------------------------------------------------

// What the intent makes of the resource, before the checks every write passes.
struct ResourceWrite {
  std::string id;
  ResourceDraft draft;
  std::int64_t revision = 1;
  std::int64_t created_at = 0;
  bool trashed = false;
  bool retained = false;
  // The stored version's draft, for the completion time of a task that was already done.
  std::optional<ResourceDraft> stored;
};

bool mutate_is_note(const ResourceDraft& draft) {
  return std::holds_alternative<ResourceContent::Note>(draft.content.value);
}

Mutation<ResourceRecord> mutate_read_record(corvane_sqlite::Database& db, std::string_view id) {
  auto record = TRY(read_record(db, id));
  if (!record) return mutate_refuse(ResourceError::NotFound);
  return std::move(*record);
}

Mutation<std::int64_t> mutate_decimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return mutate_refuse(ResourceError::OutcomeUnknown);
  return value;
}

// The current record for an intent that changes one, checked against the expected revision.
Mutation<ResourceWrite> mutate_existing(corvane_sqlite::Database& db, const std::string& id,
                                        const std::string* expected_revision) {
  auto record = TRY(mutate_read_record(db, id));
  if (expected_revision && record.revision != *expected_revision)
    return mutate_refuse(ResourceError::Conflict);
  ResourceWrite write;
  write.id = id;
  write.revision = TRY(mutate_next_revision(record.revision));
  write.created_at = TRY(mutate_decimal(record.created_at));
  write.trashed = record.trashed;
  write.stored = record.draft;
  write.draft = std::move(record.draft);
  return write;
}

Mutation<ResourceWrite> mutate_intent(corvane_sqlite::Database& db, const ResourceIntent& intent,
                                      std::int64_t now) {
  auto new_resource = [&](ResourceDraft draft) -> Mutation<ResourceWrite> {
    if (TRY(mutate_scalar(db, "SELECT count(*) FROM user_resources")) >= kMaxResources) {
      return mutate_refuse(ResourceError::Capacity);
    }
    ResourceWrite write;
    write.id = corvane_core::ids::ResourceId::generate().to_string();
    write.draft = std::move(draft);
    write.created_at = now;
    return write;
  };
  return std::visit(
      [&](const auto& kind) -> Mutation<ResourceWrite> {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, ResourceIntent::Create>) {
          auto write = TRY(new_resource(kind.draft));
          write.retained = true;
          return write;
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::PreserveArtifact>) {
          // Preserving needs the stored work executions and their artifacts, which this store does not read
          // yet: the call cannot be carried out now.
          return mutate_refuse(ResourceError::Unavailable);
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::Replace>) {
          auto write = TRY(mutate_existing(db, kind.id, &kind.expected_revision));
          if (write.trashed || kind_of(write.draft) != kind_of(kind.draft)) {
            return mutate_refuse(ResourceError::Conflict);
          }
          write.draft = kind.draft;
          return write;
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::Trash>) {
          auto write = TRY(mutate_existing(db, kind.id, &kind.expected_revision));
          write.trashed = true;
          return write;
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::Restore>) {
          auto write = TRY(mutate_existing(db, kind.id, &kind.expected_revision));
          write.trashed = false;
          return write;
        } else if constexpr (std::is_same_v<Kind, ResourceIntent::UpdateTask>) {
          auto write = TRY(mutate_existing(db, kind.id, nullptr));
          if (write.trashed) return mutate_refuse(ResourceError::Conflict);
          auto updated = corvane_core::resources::update_task(write.draft, kind.set, kind.expect);
          if (!updated) return mutate_refuse(updated.error());
          if (!corvane_core::resources::validate(*updated)) return mutate_refuse(ResourceError::Invalid);
          write.draft = std::move(*updated);
          return write;
        } else {
          // The task-list intents never reach here.
          return mutate_refuse(ResourceError::Invalid);
        }
      },
      intent.value);
}

Mutation<bool> mutate_exists(corvane_sqlite::Database& db, std::string_view sql, std::string_view id) {
  return TRY(mutate_scalar(db, sql, id)) != 0;
}

// The completion time, the named list, and the resources the draft relates to.
Mutation<void> mutate_check_links(corvane_sqlite::Database& db, ResourceWrite& write, std::int64_t now) {
  if (auto* task = std::get_if<ResourceContent::Task>(&write.draft.content.value)) {
    if (task->details.list &&
        !TRY(mutate_exists(db, "SELECT EXISTS(SELECT 1 FROM task_lists WHERE id=?1 AND deleted=0)",
                           *task->details.list))) {
      return mutate_refuse(ResourceError::NotFound);
    }
    if (task->status == corvane_core::resources::TaskStatus::Done) {
      const ResourceContent::Task* before =
          write.stored ? std::get_if<ResourceContent::Task>(&write.stored->content.value) : nullptr;
      const bool was_done = before && before->status == corvane_core::resources::TaskStatus::Done &&
                            before->details.completed_at;
      task->details.completed_at = was_done ? *before->details.completed_at : std::to_string(now);
    } else {
      task->details.completed_at.reset();
    }
  }
  for (const auto& related : write.draft.related) {
    if (related == write.id) continue;
    if (!TRY(mutate_exists(db, "SELECT EXISTS(SELECT 1 FROM user_resources WHERE id=?1)", related))) {
      return mutate_refuse(ResourceError::NotFound);
    }
  }
  if (const auto* note = std::get_if<ResourceContent::Note>(&write.draft.content.value)) {
    for (auto reference : corvane_core::resources::references(note->document)) {
      if (reference == write.id) continue;
      if (!TRY(mutate_exists(db, "SELECT EXISTS(SELECT 1 FROM user_resources WHERE id=?1 AND kind='note')",
                             reference))) {
        return mutate_refuse(ResourceError::NotFound);
      }
    }
  }
  return {};
}

corvane_base::Result<void, corvane_sqlite::Error> mutate_bind_optional(
    corvane_sqlite::CachedStatement& statement, int index, const std::optional<std::string>& value) {
  return value ? statement->bind_text(index, *value) : statement->bind_null(index);
}

corvane_base::Result<void, corvane_sqlite::Error> mutate_bind_optional(
    corvane_sqlite::CachedStatement& statement, int index, const std::optional<std::string_view>& value) {
  return value ? statement->bind_text(index, *value) : statement->bind_null(index);
}

Mutation<void> mutate_write_row(corvane_sqlite::Database& db, const ResourceWrite& write,
                                const std::string& body, std::int64_t now) {
  const ResourceProjection projection = project(write.draft);
  {
    auto upsert = TRY(db.cached(
        "INSERT INTO "
        "user_resources(id,kind,revision,title,pinned,trashed,created_at,updated_at,body,search_text,"
        "completed,due_date,status,assignee,origin,context_url,context_title,sort_key,work,due_time) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16,?17,?18,?19,?20) ON CONFLICT(id) DO "
        "UPDATE "
        "SET revision=excluded.revision,title=excluded.title,pinned=excluded.pinned,trashed=excluded.trashed,"
        "updated_at=excluded.updated_at,body=excluded.body,search_text=excluded.search_text,"
        "completed=excluded.completed,due_date=excluded.due_date,status=excluded.status,"
        "assignee=excluded.assignee,origin=excluded.origin,context_url=excluded.context_url,"
        "context_title=excluded.context_title,sort_key=excluded.sort_key,work=excluded.work,"
        "due_time=excluded.due_time"));
    TRY(upsert->bind_text(1, write.id));
    TRY(upsert->bind_text(2, projection.kind));
    TRY(upsert->bind_int(3, write.revision));
    TRY(upsert->bind_text(4, write.draft.title));
    TRY(upsert->bind_int(5, write.draft.pinned ? 1 : 0));
    TRY(upsert->bind_int(6, write.trashed ? 1 : 0));
    TRY(upsert->bind_int(7, write.created_at));
    TRY(upsert->bind_int(8, now));
    TRY(upsert->bind_text(9, body));
    TRY(upsert->bind_text(10, projection.search_text));
    if (projection.completed) {
      TRY(upsert->bind_int(11, *projection.completed ? 1 : 0));
    } else {
      TRY(upsert->bind_null(11));
    }
    TRY(mutate_bind_optional(upsert, 12, projection.due_date));
    TRY(mutate_bind_optional(upsert, 13, projection.status));
    TRY(mutate_bind_optional(upsert, 14, projection.assignee));
    TRY(mutate_bind_optional(upsert, 15, projection.origin));
    TRY(mutate_bind_optional(upsert, 16, projection.context_url));
    TRY(mutate_bind_optional(upsert, 17, projection.context_title));
    TRY(mutate_bind_optional(upsert, 18, projection.sort_key));
    TRY(mutate_bind_optional(upsert, 19, projection.work));
    TRY(mutate_bind_optional(upsert, 20, projection.due_time));
    TRY(upsert->run());
  }
  if (const auto* task = std::get_if<ResourceContent::Task>(&write.draft.content.value)) {
    const TaskColumns columns = task_columns(task->details);
    auto update =
        TRY(db.cached("UPDATE user_resources SET "
                      "task_list=?2,task_inbox=?3,task_priority=?4,task_steps=?5,task_steps_done=?6,"
                      "task_completed_at=?7,task_deadline=?8,task_duration=?9 WHERE id=?1"));
    TRY(update->bind_text(1, write.id));
    TRY(mutate_bind_optional(update, 2, columns.list));
    TRY(update->bind_int(3, columns.inbox ? 1 : 0));
    TRY(update->bind_text(4, columns.priority));
    TRY(update->bind_int(5, columns.steps));
    TRY(update->bind_int(6, columns.steps_done));
    TRY(mutate_bind_optional(update, 7, columns.completed_at));
    TRY(mutate_bind_optional(update, 8, columns.deadline));
    if (columns.duration) {
      TRY(update->bind_int(9, *columns.duration));
    } else {
      TRY(update->bind_null(9));
    }
    TRY(update->run());
  }
  return {};
}

Mutation<ResourceResponse> mutate_resource(corvane_sqlite::Database& db, const ResourceCommand& command,
                                           std::int64_t now) {
  if (const auto* create = std::get_if<ResourceIntent::Create>(&command.intent.value);
      create && mutate_is_note(create->draft)) {
    return mutate_refuse(ResourceError::Invalid);
  }
  if (const auto* replace = std::get_if<ResourceIntent::Replace>(&command.intent.value);
      replace && mutate_is_note(replace->draft)) {
    return mutate_refuse(ResourceError::Invalid);
  }
  const std::string command_json = corvane_json::to_json(command);
  if (command_json.size() > kMaxCommandBytes) return mutate_refuse(ResourceError::Invalid);
  const auto digest = corvane_base::fingerprint::sha256(command_json);
  auto transaction = TRY(corvane_sqlite::Transaction::begin(db));
  {
    auto receipt =
        TRY(db.cached("SELECT digest,resource_id,revision FROM user_resource_receipts WHERE request_id=?1"));
    TRY(receipt->bind_text(1, command.request_id));
    if (TRY(receipt->step())) {
      if (!mutate_same_digest(receipt->column_blob(0), digest)) return mutate_refuse(ResourceError::Conflict);
      const std::string resource_id(receipt->column_text(1));
      const std::string revision = std::to_string(receipt->column_int(2));
      receipt->reset();
      auto record = TRY(read_record(db, resource_id));
      if (!record) return mutate_refuse(ResourceError::OutcomeUnknown);
      return ResourceResponse{ResourceResponse::Applied{command.request_id, revision, std::move(*record)}};
    }
  }
  if (TRY(mutate_scalar(db, "SELECT count(*) FROM user_resource_receipts")) >= kMaxReceipts) {
    return mutate_refuse(ResourceError::Capacity);
  }
  ResourceWrite write = TRY(mutate_intent(db, command.intent, now));
  TRY(mutate_check_links(db, write, now));
  const std::string body = corvane_json::to_json(write.draft);
  {
    auto usage = TRY(db.cached(
        "SELECT bytes-coalesce((SELECT length(CAST(body AS BLOB)) FROM user_resources WHERE id=?1),0) FROM "
        "user_resource_usage WHERE id=1"));
    TRY(usage->bind_text(1, write.id));
    if (!TRY(usage->step())) return mutate_refuse(ResourceError::OutcomeUnknown);
    const std::int64_t others = usage->column_int(0);
    if (others < 0 || static_cast<std::uint64_t>(others) + body.size() > kMaxResourceBytes) {
      return mutate_refuse(ResourceError::Capacity);
    }
  }
  TRY(mutate_write_row(db, write, body, now));
  {
    auto receipt =
        TRY(db.cached("INSERT INTO user_resource_receipts(request_id,digest,resource_id,revision,retained) "
                      "VALUES(?1,?2,?3,?4,?5)"));
    TRY(receipt->bind_text(1, command.request_id));
    TRY(receipt->bind_blob(2, mutate_bytes(digest)));
    TRY(receipt->bind_text(3, write.id));
    TRY(receipt->bind_int(4, write.revision));
    TRY(receipt->bind_int(5, write.retained ? 1 : 0));
    TRY(receipt->run());
  }
  TRY(transaction.commit());
  ResourceRecord record{
      .id = write.id,
      .revision = std::to_string(write.revision),
      .created_at = std::to_string(write.created_at),
      .updated_at = std::to_string(now),
      .trashed = write.trashed,
      .draft = std::move(write.draft),
  };
  return ResourceResponse{ResourceResponse::Applied{command.request_id, record.revision, std::move(record)}};
}

bool mutate_is_list_intent(const ResourceIntent& intent) {
  return std::holds_alternative<ResourceIntent::CreateTaskList>(intent.value) ||
         std::holds_alternative<ResourceIntent::RenameTaskList>(intent.value) ||
         std::holds_alternative<ResourceIntent::DeleteTaskList>(intent.value);
}

}  // namespace

ResourceAnswer apply_command(corvane_sqlite::Database& db, const ResourceCommand& command, std::int64_t now) {
  auto applied = mutate_is_list_intent(command.intent) ? mutate_task_list(db, command, now)
                                                       : mutate_resource(db, command, now);
  if (!applied) return std::unexpected(applied.error().error);
  return std::move(*applied);
}

}  // namespace corvane_store::hub::resources
