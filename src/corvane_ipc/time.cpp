#include "corvane_ipc/time.hpp"

#include <variant>

namespace corvane_ipc::time {
namespace {

struct TimeCallValidator {
  bool operator()(const TimeCall::FocusDays& days) const {
    return days.days >= 1 && days.days <= kMaxFocusDays;
  }
  bool operator()(const TimeCall::Report& report) const {
    if (report.bucket_hours != 24 && report.bucket_hours != 1) return false;
    if (report.buckets < 1 || report.buckets > kMaxTimeBuckets) return false;
    return !report.site || (!report.site->empty() && report.site->size() <= kMaxTimeSiteBytes);
  }
};

}  // namespace

bool validate(const TimeCall& call) {
  return std::visit(TimeCallValidator{}, call.value);
}

}  // namespace corvane_ipc::time
