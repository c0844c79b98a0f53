#include "corvane_core/certificates.hpp"

#include <gtest/gtest.h>

namespace corvane_core::certificates {
namespace {

TEST(IsLocalHost, Table) {
  struct Case {
    const char* host;
    bool local;
  };
  const Case cases[] = {
      {"LOCALHOST.", true},
      {"[::1]", true},
      {"printer.LOCAL", true},
      {"nas.home.arpa", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"example.com", false},
      {"1.2.3", false},
      {"my_host", false},
      {"intranet", true},
      {"10.1.2.3", true},
      {"127.0.0.1", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"169.254.10.1", true},
      {"192.168.1.1", true},
      {"192.169.1.1", false},
      {"8.8.8.8", false},
      {"100.127.255.255", true},
      {"100.63.255.255", false},
      {"fd00::1", true},
      {"[FE80::1]", true},
      {"fec0::1", false},
      {"[::ffff:192.168.1.1]", true},
      {"::ffff:8.8.8.8", false},
      {"2001:db8::1", false},
      {"", false},
      {".", false},
      {"a..b", false},
      {"foo.test", true},
      {"app.localhost", true},
      {"corp.internal", true},
      {"office.lan", true},
      {"home.arpa", true},
      {"localhost.example.com", false},
      {"examplelocal", true},
      {"notlocal.com", false},
      {"xlocal.com", false},
      {"010.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_host(c.host), c.local) << c.host;
}

}  // namespace
}  // namespace corvane_core::certificates
