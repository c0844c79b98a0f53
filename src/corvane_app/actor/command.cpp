#include "corvane_app/actor/command.hpp"

namespace corvane_app::actor {

namespace {

using corvane_core::ports::engine_event::EngineEventRecord;

constexpr std::uint32_t family_of(CommandKind kind, std::uint32_t sub = 0) noexcept {
  return static_cast<std::uint32_t>(kind) * 256 + sub;
}

QueueKey plain_key(CommandKind kind, std::uint32_t sub = 0) noexcept {
  return QueueKey{family_of(kind, sub)};
}

template <class Id>
QueueKey id_key(CommandKind kind, const Id& id, std::uint32_t sub = 0) noexcept {
  return QueueKey{family_of(kind, sub), true, id.value(), 0};
}

namespace engine_events = corvane_core::ports::engine_event;
using engine_events::EventKind;

// The engine event's key of the given sub-family, carrying the fields the event kind keys on: the event's
// subject and number, so an identifier and a second 64-bit field for kind 2, the 64-bit field alone for kind
// 68 (which has no subject), else the identifier (kind 3's is optional, and two absent ones are equal).
QueueKey event_key(const EngineEventRecord& event, std::uint32_t sub) noexcept {
  QueueKey key{family_of(CommandKind::EngineEvent, sub)};
  const auto subject = engine_events::subject(event);
  key.has_id = subject.has_value();
  key.id = subject ? subject->value() : 0;
  key.number = engine_events::number(event);
  return key;
}

std::uint32_t sub_of(EventKind kind) noexcept {
  return static_cast<std::uint32_t>(kind);
}

std::optional<QueueKey> event_coalescing_key(const EngineEventRecord& event) noexcept {
  switch (event.kind()) {
    case EventKind::ContentPolicySettled:
    case EventKind::UserContentSettled:
    case EventKind::ViewCloseRequested:
    case EventKind::ExtensionPageState:
    case EventKind::ToolbarActionInvalidated:
    case EventKind::TitleChanged:
    case EventKind::UrlCommitted:
    case EventKind::ZoomSettled:
    case EventKind::ZoomGesture:
    case EventKind::LoadingChanged:
    case EventKind::MediaCaptureChanged:
    case EventKind::PageRequestSettled:
    case EventKind::AudioPlayingChanged:
    case EventKind::MediaPlayerChanged:
    case EventKind::FullscreenExited:
    case EventKind::FaviconCandidates:
    case EventKind::FaviconChanged:
    case EventKind::PageMemorySample:
    case EventKind::HistoryFlagsChanged:
    case EventKind::SplitTreeChanged:
      return event_key(event, sub_of(event.kind()));
    case EventKind::DocumentCommitted:
    case EventKind::CommitAnnounced:
      return event_key(event, sub_of(EventKind::DocumentCommitted));
    case EventKind::HistoryCommandFailed:
    case EventKind::PopupBlocked:
      return event_key(event, sub_of(EventKind::HistoryCommandFailed));
    case EventKind::FaviconDiscovered:
    case EventKind::FaviconRasterized:
      return event_key(event, sub_of(EventKind::FaviconDiscovered));
    default:
      return std::nullopt;
  }
}

std::optional<QueueKey> event_retention_key(const EngineEventRecord& event) noexcept {
  switch (event.kind()) {
    case EventKind::HostStarted:
      return plain_key(CommandKind::EngineEvent, 0);
    case EventKind::ContentPolicySettled:
    case EventKind::UserContentSettled:
    case EventKind::UrlCommitted:
    case EventKind::NavigationRefused:
    case EventKind::ZoomSettled:
    case EventKind::HistoryCommandFailed:
    case EventKind::MediaCaptureChanged:
    case EventKind::AudioPlayingChanged:
    case EventKind::FullscreenExited:
    case EventKind::ViewsWithdrawn:
    case EventKind::SplitTreeChanged:
      return event_key(event, sub_of(event.kind()));
    case EventKind::DocumentCommitted:
    case EventKind::CommitAnnounced:
      return event_key(event, sub_of(EventKind::DocumentCommitted));
    case EventKind::ViewDiscarded:
    case EventKind::DiscardRefused:
    case EventKind::ViewFailed:
    case EventKind::ViewEnded:
      return event_key(event, sub_of(EventKind::ViewDiscarded));
    default:
      return std::nullopt;
  }
}

bool flag_clear(std::uint8_t flag) noexcept {
  return flag == 0;
}

// Copies a payload whose large parts are shared. Only the must-deliver kinds' payloads are copyable.
struct CopyRetained {
  template <class P>
  std::optional<Command> operator()(const P& payload) const {
    if constexpr (std::is_copy_constructible_v<P>) {
      return Command(P(payload));
    } else {
      return std::nullopt;
    }
  }
};

// The kinds whose newer result replaces a queued one and is also what a shutdown keeps: one key per
// presentation or profile.
std::optional<QueueKey> progress_key(const Command& command) noexcept {
  const auto kind = command.kind();
  switch (kind) {
    case CommandKind::PresentationVerdict:
      return id_key(kind, command.get<PresentationVerdict>()->presentation);
    case CommandKind::ProfileDeletionProgress:
      return id_key(kind, command.get<ProfileDeletionProgress>()->profile);
    case CommandKind::ContentPolicyCompiled:
      return id_key(kind, command.get<ContentPolicyCompiled>()->profile);
    case CommandKind::BlockerSitesResult:
      return id_key(kind, command.get<BlockerSitesResult>()->profile);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Command> make_operation(std::string operation_id, Command inner) {
  if (operation_id.empty() || operation_id.size() > kMaxOperationIdBytes ||
      !operation_capable(inner.kind())) {
    return std::nullopt;
  }
  return Command(Operation{std::move(operation_id), std::make_unique<Command>(std::move(inner))});
}

bool must_deliver(const Command& command) noexcept {
  switch (command.kind()) {
    case CommandKind::TabPreviewCaptured:
    case CommandKind::MemoryPressure:
    case CommandKind::Pump:
    case CommandKind::PrivilegedPageReturned:
    case CommandKind::PagePermissionDecision:
    case CommandKind::PagePermissionStored:
    case CommandKind::PagePermissionDeadline:
    case CommandKind::PatchPagePermissions:
    case CommandKind::StoreOperationSettled:
    case CommandKind::PresentationVerdict:
    case CommandKind::ProfileDeletionProgress:
    case CommandKind::ContentPolicyCompiled:
    case CommandKind::BlockerSitesResult:
      return true;
    case CommandKind::ShowPagePermissionPrompt:
      return flag_clear(command.get<ShowPagePermissionPrompt>()->flag);
    case CommandKind::SetPermissionCardHost:
      return flag_clear(command.get<SetPermissionCardHost>()->flag);
    case CommandKind::SetChromeModal:
      return flag_clear(command.get<SetChromeModal>()->flag);
    case CommandKind::PositionChrome:
      return (command.get<PositionChrome>()->flag & 1U) == 0;
    case CommandKind::EngineEvent: {
      const auto& event = command.get<EngineEvent>()->event;
      return event != nullptr && engine_events::must_deliver(event->kind());
    }
    default:
      return false;
  }
}

bool is_status_query(const Command& command) noexcept {
  return status_query(command.kind());
}

std::optional<QueueKey> coalescing_key(const Command& command) noexcept {
  const auto kind = command.kind();
  switch (kind) {
    case CommandKind::Pump:
    case CommandKind::TabsBootstrap:
    case CommandKind::FocusDeadline:
    case CommandKind::TabAudioDeadline:
    case CommandKind::VisitTitleDeadline:
    case CommandKind::TabPreviewCaptured:
    case CommandKind::MemoryPressure:
    case CommandKind::WindowResized:
    case CommandKind::WindowFocusChanged:
    case CommandKind::SetSidebarWidth:
    case CommandKind::SetSidebarHidden:
    case CommandKind::SidebarPeek:
    case CommandKind::SetWorkPaneRect:
    case CommandKind::TabDragOver:
    case CommandKind::DividerDrag:
    case CommandKind::ContentPolicyDeadline:
    case CommandKind::ContentPolicyChanged:
    case CommandKind::SessionSaveDeadline:
    case CommandKind::MaintenanceDeadline:
      return plain_key(kind);
    case CommandKind::PositionChrome:
      return plain_key(kind, command.get<PositionChrome>()->flag & 1U);
    case CommandKind::SuggestAddress:
    case CommandKind::LauncherSearch:
      return plain_key(CommandKind::SuggestAddress);
    case CommandKind::FaviconDeadline:
      return id_key(kind, command.get<FaviconDeadline>()->key);
    case CommandKind::PresentationRetryDeadline:
      return id_key(kind, command.get<PresentationRetryDeadline>()->tab);
    case CommandKind::TabDeadline:
      return id_key(kind, command.get<TabDeadline>()->tab);
    case CommandKind::SettleViews:
      return id_key(kind, command.get<SettleViews>()->tab);
    case CommandKind::ContentPolicyHoldDeadline:
      return id_key(kind, command.get<ContentPolicyHoldDeadline>()->profile);
    case CommandKind::ContentPolicyStartupDeadline:
      return id_key(kind, command.get<ContentPolicyStartupDeadline>()->profile);
    case CommandKind::ProfileDeletionDeadline:
      return id_key(kind, command.get<ProfileDeletionDeadline>()->profile);
    case CommandKind::PresentationVerdict:
    case CommandKind::ProfileDeletionProgress:
    case CommandKind::ContentPolicyCompiled:
    case CommandKind::BlockerSitesResult:
      return progress_key(command);
    case CommandKind::StoreReadResult: {
      const auto& outcome = command.get<StoreReadResult>()->outcome;
      if (outcome == nullptr) return std::nullopt;
      if (const auto* icon = std::get_if<store_reads::TabIconResult>(&outcome->value)) {
        return id_key(kind, icon->tab, 1);
      }
      const auto sub = store_reads::result_kind(*outcome);
      if (sub == 0 || sub == 2) return plain_key(kind, sub);
      return std::nullopt;
    }
    case CommandKind::EngineEvent: {
      const auto& event = command.get<EngineEvent>()->event;
      if (event == nullptr) return std::nullopt;
      return event_coalescing_key(*event);
    }
    default:
      return std::nullopt;
  }
}

std::optional<QueueKey> retention_key(const Command& command) noexcept {
  const auto kind = command.kind();
  switch (kind) {
    case CommandKind::TabPreviewCaptured:
    case CommandKind::MemoryPressure:
      return plain_key(kind);
    case CommandKind::PositionChrome:
      if ((command.get<PositionChrome>()->flag & 1U) != 0) return std::nullopt;
      return plain_key(kind);
    case CommandKind::PresentationVerdict:
    case CommandKind::ProfileDeletionProgress:
    case CommandKind::ContentPolicyCompiled:
    case CommandKind::BlockerSitesResult:
      return progress_key(command);
    case CommandKind::EngineEvent: {
      const auto& event = command.get<EngineEvent>()->event;
      if (event == nullptr) return std::nullopt;
      return event_retention_key(*event);
    }
    default:
      return std::nullopt;
  }
}

std::optional<Command> retained_copy(const Command& command) {
  if (!must_deliver(command)) return std::nullopt;
  return std::visit(CopyRetained{}, command.payload);
}

}  // namespace corvane_app::actor
