#include "corvane_core/downloads/store_calls.hpp"

namespace corvane_core::downloads {

bool may_post(const DownloadRequest& request) {
  const auto* save = std::get_if<DownloadRequest::Save>(&request.value);
  return save == nullptr || validate(save->record);
}

}  // namespace corvane_core::downloads
