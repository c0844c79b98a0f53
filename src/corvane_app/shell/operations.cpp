#include "corvane_app/shell/operations.hpp"

namespace corvane_app::shell::operations {

corvane_ipc::operation::OperationDisposition outcome_from_flags(std::uint32_t flags) {
  using corvane_ipc::operation::OperationOutcome;
  using corvane_ipc::operation::OperationReason;
  if (flags & kFlagRejected) {
    return {"", OperationOutcome::NativeAdmissionFailed, OperationReason::NativeDispatchRejected};
  }
  if (flags & kFlagUnsupported) return {"", OperationOutcome::Rejected, OperationReason::UnsupportedCommand};
  if (flags & kFlagPending) return {"", OperationOutcome::Deferred, OperationReason::NativeWorkPending};
  return {"", OperationOutcome::Applied, OperationReason::MutationApplied};
}

}  // namespace corvane_app::shell::operations
