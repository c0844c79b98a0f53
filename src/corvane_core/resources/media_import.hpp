#pragma once
// A file to keep as a media resource: the bytes (shared, not copied, on their way to the store), the name it
// was offered under and where it came from. The request id makes a repeated import answer the first one.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane_core/resources/media.records.hpp"

namespace corvane_core::resources {

struct MediaImport {
  std::string request_id;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  std::string name;
  MediaOrigin origin;
};

}  // namespace corvane_core::resources
