#include "corvane_credentials/identity.hpp"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane_credentials {
namespace {

// The claimed identity is set once per process, so each claim runs in a forked child with a fresh slot.
// Gives the child's exit status, which the body chooses.
template <class Body>
int in_fresh_process(Body body) {
  const pid_t child = ::fork();
  if (child < 0) return 255;
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 254;
  return WEXITSTATUS(status);
}

struct IdentityCase {
  std::string identifier;
  bool admitted;
  friend void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << (c.identifier.size() > 40 ? std::to_string(c.identifier.size()) + " bytes"
                                     : ::testing::PrintToString(c.identifier));
  }
};

class IdentityForms : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityForms, AdmitOnlyTheApplicationsOwnIdentifiers) {
  const IdentityCase& c = GetParam();
  const int status = in_fresh_process([&] {
    const auto claimed = claim_application_identity(c.identifier);
    if (claimed) return claimed_application_identity() == c.identifier ? 0 : 3;
    return claimed.error() == CredentialError::Invalid ? 1 : 2;
  });
  EXPECT_EQ(status, c.admitted ? 0 : 1) << c.identifier;
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdentityForms,
    ::testing::Values(IdentityCase{"com.osvek.tiro", true}, IdentityCase{"com.osvek.tiro.dev-2", true},
                      IdentityCase{"com.osvek.tiro.", true}, IdentityCase{"com.osvek.tiro.a.b", true},
                      IdentityCase{"com.osvek.tiro." + std::string(85, 'x'), true},   // 100 bytes
                      IdentityCase{"com.osvek.tiro." + std::string(86, 'x'), false},  // 101 bytes
                      IdentityCase{"com.osvek.tiroX", false}, IdentityCase{"com.osvek.tir", false},
                      IdentityCase{"com.osvek.tiro.Beta", false}, IdentityCase{"com.osvek.tiro.a_b", false},
                      IdentityCase{"com.osvek.tiro-x", false}, IdentityCase{"", false},
                      IdentityCase{"io.corvane.Corvane", false}, IdentityCase{"COM.OSVEK.TIRO", false}));

TEST(ApplicationIdentity, IsClaimedOnceForTheProcess) {
  const int status = in_fresh_process([] {
    if (claimed_application_identity()) return 1;
    if (!claim_application_identity("com.osvek.tiro")) return 2;
    if (!claim_application_identity("com.osvek.tiro")) return 3;
    const auto other = claim_application_identity("com.osvek.tiro.dev");
    if (other || other.error() != CredentialError::Invalid) return 4;
    return claimed_application_identity() == "com.osvek.tiro" ? 0 : 5;
  });
  EXPECT_EQ(status, 0) << "failed at step " << status;
}

TEST(ApplicationIdentity, RacingClaimsLeaveExactlyOneWinner) {
  const int status = in_fresh_process([] {
    std::vector<std::thread> threads;
    std::atomic<int> admitted{0};
    std::atomic<bool> go{false};
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        if (claim_application_identity("com.osvek.tiro.t" + std::to_string(i))) admitted.fetch_add(1);
      });
    }
    go.store(true);
    for (auto& t : threads) t.join();
    return admitted.load();
  });
  EXPECT_EQ(status, 1);
}

TEST(ApplicationIdentity, TheAccountTextOfAnUnpackagedBuild) {
  EXPECT_EQ(application_identifier(), "com.osvek.tiro.unbundled");
  EXPECT_EQ(application_identifier().data(), application_identifier().data()) << "worked out once";
}

}  // namespace
}  // namespace corvane_credentials
