#include "corvane_core/extensions/registry_io.hpp"

#include <gtest/gtest.h>

namespace corvane_core::extensions::registry_io {
namespace {

const ExtensionInstallId kInstall(static_cast<unsigned __int128>(7));
const ExtensionInstallId kOther(static_cast<unsigned __int128>(8));

TEST(RegistryIo, RefusesTheSixtyFifthLiveTicketUntilOneIsDropped) {
  ExtensionRegistryIo registry;
  std::vector<std::shared_ptr<ExtensionPublicationTicket>> held;
  for (std::size_t i = 0; i < kMaxLiveTickets; ++i) {
    auto ticket = registry.register_("/profiles/a/extensions", kInstall);
    ASSERT_NE(ticket, nullptr) << i;
    EXPECT_TRUE(ticket->active());
    held.push_back(std::move(ticket));
  }
  EXPECT_EQ(registry.register_("/profiles/a/extensions", kInstall), nullptr);
  EXPECT_EQ(registry.live_count(), kMaxLiveTickets);
  held.erase(held.begin() + 10);
  EXPECT_EQ(registry.live_count(), kMaxLiveTickets - 1);
  auto next = registry.register_("/profiles/a/extensions", kInstall);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(registry.live_count(), kMaxLiveTickets);
}

TEST(RegistryIo, AllowsTheSameDirectoryAsWrittenDifferentlyUntilWithdrawn) {
  ExtensionRegistryIo registry;
  const auto ticket = registry.register_("/profiles/a/extensions", kInstall);
  ASSERT_NE(ticket, nullptr);
  EXPECT_TRUE(ticket->allows("/profiles/a/extensions", kInstall));
  EXPECT_TRUE(ticket->allows("/profiles//a/extensions/", kInstall));
  EXPECT_TRUE(ticket->allows("/profiles/./a/extensions", kInstall));
  EXPECT_FALSE(ticket->allows("/profiles/a/extensions", kOther));
  EXPECT_FALSE(ticket->allows("/profiles/b/extensions", kInstall));
  EXPECT_FALSE(ticket->allows("profiles/a/extensions", kInstall));
  EXPECT_FALSE(ticket->allows("/profiles/a/../a/extensions", kInstall));

  EXPECT_EQ(registry.withdraw("/profiles/a/extensions", kOther), 0u);
  EXPECT_TRUE(ticket->active());
  EXPECT_EQ(registry.withdraw("/profiles/a//extensions/", kInstall), 1u);
  EXPECT_FALSE(ticket->active());
  EXPECT_FALSE(ticket->allows("/profiles/a/extensions", kInstall));
}

TEST(RegistryIo, WithdrawalClearsOnlyMatchingTickets) {
  ExtensionRegistryIo registry;
  const auto a = registry.register_("/p/a", kInstall);
  const auto b = registry.register_("/p/a", kOther);
  const auto c = registry.register_("/p/b", kInstall);
  EXPECT_EQ(registry.withdraw("/p/a", kInstall), 1u);
  EXPECT_FALSE(a->active());
  EXPECT_TRUE(b->active());
  EXPECT_TRUE(c->active());
}

TEST(RegistryIo, SamePathComparesComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  for (const auto& c :
       {Case{"/a/b", "/a/b", true}, Case{"/a/b", "/a//b", true}, Case{"/a/b", "/a/b/", true},
        Case{"/a/b", "/a/./b", true}, Case{"./a", "./a/", true}, Case{"./a", "a", false},
        Case{"/a", "a", false}, Case{"/a/b", "/a/c", false}, Case{"/a/b", "/a/b/..", false}}) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
  }
}

TEST(RegistryIo, ProcessRegistryIsUsedUnderItsLock) {
  const ExtensionInstallId id(static_cast<unsigned __int128>(99));
  auto guard = REGISTRY_IO.lock();
  ASSERT_TRUE(guard.has_value());
  const auto ticket = (*guard)->register_("/process/extensions", id);
  ASSERT_NE(ticket, nullptr);
  EXPECT_EQ((*guard)->withdraw("/process/extensions", id), 1u);
  EXPECT_FALSE(ticket->allows("/process/extensions", id));
}

}  // namespace
}  // namespace corvane_core::extensions::registry_io
