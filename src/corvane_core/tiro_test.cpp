#include "corvane_core/tiro.hpp"

#include <string_view>

#include <gtest/gtest.h>

namespace corvane_core::tiro {
namespace {

TEST(RequestId, AcceptsOnlyLowerCaseHyphenatedUuidText) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2b", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"0F8E2C1A-3B4D-4E5F-9A6B-7C8D9E0F1A2B", false},   // capitals
      {"0f8e2c1a3b4d4e5f9a6b7c8d9e0f1a2b", false},       // no hyphens
      {"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2", false},    // 35 bytes
      {"0f8e2c1a-3b4d-4e5f-9a6b-7c8d9e0f1a2bc", false},  // 37 bytes
      {"0f8e2c1a-3b4d-4e5f-9a6b7-c8d9e0f1a2b", false},   // hyphen moved
      {"0f8e2c1g-3b4d-4e5f-9a6b-7c8d9e0f1a2b", false},   // not hexadecimal
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(valid_request_id(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace corvane_core::tiro
