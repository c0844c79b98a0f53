#pragma once
// Engine events for the queue's tests: an event of any kind with its key fields set, the rest at their
// defaults, so a table of kinds can say which events coalesce or are retained.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "corvane_core/ids.hpp"
#include "corvane_core/ports/engine_event.hpp"

namespace corvane_app::actor::detail {

namespace events = corvane_core::ports::engine_event;

template <std::size_t... I>
events::EngineEventRecord blank_event_of(std::size_t kind, std::index_sequence<I...>) {
  using Make = events::EngineEventRecord (*)();
  static constexpr std::array<Make, sizeof...(I)> kMakers = {
      +[] { return events::EngineEventRecord{events::EngineEventRecord::Value(std::in_place_index<I>)}; }...};
  return kMakers.at(kind)();
}

// Puts the identifier where the payload keeps the subject the queue keys on.
struct SetSubject {
  corvane_core::Ulid id;
  void operator()(events::UserContentSettled& event) const {
    event.profile = corvane_core::ids::ProfileId(id);
  }
  void operator()(events::ExtensionBrowserRequest& event) const {
    event.request.profile = corvane_core::ids::ProfileId(id);
  }
  template <class P>
  void operator()(P& event) const {
    if constexpr (requires { event.view = corvane_core::ids::ItemId(id); }) {
      event.view = corvane_core::ids::ItemId(id);
    } else if constexpr (requires {
                           { event.tab } -> std::same_as<corvane_core::ids::ItemId&>;
                         }) {
      event.tab = corvane_core::ids::ItemId(id);
    } else if constexpr (requires {
                           { event.profile } -> std::same_as<corvane_core::ids::ProfileId&>;
                         }) {
      event.profile = corvane_core::ids::ProfileId(id);
    }
  }
};

}  // namespace corvane_app::actor::detail

namespace corvane_app::actor {

// An event of `kind` about `subject` (a tab, a profile, or kind 3's owner), with `number` as the revision of
// kind 2 or the window of kind 68.
inline std::shared_ptr<const corvane_core::ports::engine_event::EngineEventRecord> test_engine_event(
    std::uint8_t kind, std::optional<unsigned> subject = std::nullopt, std::uint64_t number = 0) {
  namespace events = corvane_core::ports::engine_event;
  auto record = detail::blank_event_of(kind, std::make_index_sequence<events::kEventKindCount>{});
  if (subject) {
    std::visit(detail::SetSubject{corvane_core::Ulid(static_cast<unsigned __int128>(*subject))},
               record.value);
  }
  if (auto* settled = std::get_if<events::ContentPolicySettled>(&record.value)) settled->revision = number;
  if (auto* split = std::get_if<events::SplitTreeChanged>(&record.value)) split->window = number;
  return std::make_shared<const events::EngineEventRecord>(std::move(record));
}

}  // namespace corvane_app::actor
