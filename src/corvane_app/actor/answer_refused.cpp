#include "corvane_app/actor/answer_refused.hpp"

#include <utility>
#include <vector>

namespace corvane_app::actor {

namespace {

template <class T>
void answer(ReplySender<T>& reply, T value) {
  if (reply) std::move(*reply).send(std::move(value));
}

}  // namespace

void answer_refused(Command command, std::uint8_t status) {
  switch (command.kind()) {
    case CommandKind::WebExtensionTarget:
      answer(command.get<WebExtensionTarget>()->reply, Shared<const WebExtensionTargetAnswer>());
      break;
    case CommandKind::WebExtensionStatus:
      answer(command.get<WebExtensionStatus>()->reply, std::vector<Shared<const WebExtensionStatusEntry>>());
      break;
    case CommandKind::ElementPicker:
      answer(command.get<ElementPicker>()->reply, Shared<const ElementPickerAnswer>());
      break;
    case CommandKind::SitePermissions:
      answer(command.get<SitePermissions>()->reply, Shared<const SitePermissionsView>());
      break;
    case CommandKind::ContentPolicyStatus:
      answer(command.get<ContentPolicyStatus>()->reply, Shared<const ContentPolicyStatusView>());
      break;
    case CommandKind::BlockerStatistics:
      answer(command.get<BlockerStatistics>()->reply, Shared<const BlockerStatisticsView>());
      break;
    case CommandKind::FocusedContentPolicyStatus:
      answer(command.get<FocusedContentPolicyStatus>()->reply, Shared<const BlockerStatusView>());
      break;
    case CommandKind::WorkProfileBinding:
      answer(command.get<WorkProfileBinding>()->reply, kRefusedBindingStatus);
      break;
    case CommandKind::Shutdown:
      answer(command.get<Shutdown>()->status, status);
      break;
    default:
      break;
  }
  // The command goes here with whatever it still carries.
}

}  // namespace corvane_app::actor
