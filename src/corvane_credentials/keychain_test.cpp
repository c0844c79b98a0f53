// For the one test helper that unlocks the keyring through the session of an open service.
#define SECRET_API_SUBJECT_TO_CHANGE 1

#include "corvane_credentials/keychain.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "corvane_credentials/identity.hpp"
#include "corvane_credentials/turn.hpp"

namespace corvane_credentials::keychain {
namespace {

// These tests talk to the Secret Service of the session bus. `make test` (scripts/run-tests) runs them in a
// private D-Bus session with its own gnome-keyring daemon; run by hand without a session bus they skip.
bool session_bus_present() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  return runtime != nullptr && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
}

#define REQUIRE_SESSION_BUS()                                                                          \
  if (!session_bus_present())                                                                          \
  GTEST_SKIP() << "no D-Bus session bus: the keyring tests need one; `make test` (scripts/run-tests) " \
                  "starts a private session with a real keyring"

// A service name of this test run only, so parallel runs and a developer's own keyring never collide.
std::string test_service(const char* what) {
  return "com.osvek.tiro.test." + std::string(what) + "." + std::to_string(::getpid());
}

// Runs a shell command, writing `input` to its standard input; gives its standard output and exit status.
std::pair<std::string, int> shell(const std::string& command, const std::string& input = {}) {
  const std::string output_path = "/tmp/corvane-keychain-test-" + std::to_string(::getpid());
  FILE* pipe = ::popen((command + " >" + output_path + " 2>/dev/null").c_str(), "w");
  if (pipe == nullptr) return {"", -1};
  std::fwrite(input.data(), 1, input.size(), pipe);
  const int status = ::pclose(pipe);
  std::string output;
  if (FILE* in = std::fopen(output_path.c_str(), "rb")) {
    char buffer[8192];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) output.append(buffer, got);
    std::fclose(in);
  }
  std::remove(output_path.c_str());
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The items with these coordinates in the default collection, locked ones included, counted directly.
int count_items(const std::string& service) {
  GError* error = nullptr;
  SecretService* secrets =
      secret_service_open_sync(secret_service_get_type(), nullptr, SECRET_SERVICE_NONE, nullptr, &error);
  if (secrets == nullptr) {
    g_clear_error(&error);
    return -1;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  int count = -1;
  if (collection != nullptr) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    const std::string account(application_identifier());
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    GList* items =
        secret_collection_search_sync(collection, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    if (error == nullptr) count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(collection);
  }
  g_clear_error(&error);
  g_object_unref(secrets);
  return count;
}

// Locks the default collection (no prompt needed); unlocking needs the password that scripts/run-tests gave
// the daemon.
bool lock_default_collection() {
  GError* error = nullptr;
  SecretService* secrets =
      secret_service_open_sync(secret_service_get_type(), nullptr, SECRET_SERVICE_NONE, nullptr, &error);
  if (secrets == nullptr) {
    g_clear_error(&error);
    return false;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  bool locked = false;
  if (collection != nullptr) {
    GList* objects = g_list_append(nullptr, collection);
    locked = secret_service_lock_sync(secrets, objects, nullptr, nullptr, &error) == 1;
    g_list_free(objects);
    g_object_unref(collection);
  }
  g_clear_error(&error);
  g_object_unref(secrets);
  return locked;
}

bool unlock_default_collection(const std::string& password) {
  GError* error = nullptr;
  SecretService* secrets = secret_service_open_sync(secret_service_get_type(), nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (secrets == nullptr) {
    g_clear_error(&error);
    return false;
  }
  SecretCollection* collection = secret_collection_for_alias_sync(secrets, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &error);
  bool unlocked = false;
  if (collection != nullptr) {
    // gnome-keyring's own unlock call, the one its login integration uses: no prompt.
    SecretValue* value =
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain");
    GVariant* secret = secret_service_encode_dbus_secret(secrets, value);
    secret_value_unref(value);
    GDBusProxy* proxy = reinterpret_cast<GDBusProxy*>(collection);
    GVariant* reply = g_dbus_connection_call_sync(
        g_dbus_proxy_get_connection(proxy), "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
        g_variant_new("(o@(oayays))", g_dbus_proxy_get_object_path(proxy), secret), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply != nullptr) {
      unlocked = true;
      g_variant_unref(reply);
    }
    g_object_unref(collection);
  }
  g_clear_error(&error);
  g_object_unref(secrets);
  return unlocked;
}

// A keychain call without the held turn does not compile.
static_assert(!std::is_invocable_v<decltype(&read), std::string_view>);
static_assert(!std::is_invocable_v<decltype(&write), std::string_view, std::string_view>);
static_assert(!std::is_invocable_v<decltype(&remove), std::string_view>);
static_assert(!std::is_invocable_v<decltype(&present), std::string_view>);

// Holds the keychain turn for the whole test, as a caller holds it around its accesses.
class Keychain : public ::testing::Test {
 protected:
  void SetUp() override {
    auto taken = turn_within(std::chrono::seconds(4));
    ASSERT_TRUE(taken) << "the keychain turn is held elsewhere";
    turn_.emplace(std::move(*taken));
  }
  void TearDown() override {
    if (!turn_) return;
    for (const std::string& service : created_) (void)remove(*turn_, service);
  }
  const Turn& turn() const { return *turn_; }
  std::string service(const char* what) {
    created_.push_back(test_service(what));
    return created_.back();
  }
  std::optional<Turn> turn_;
  std::vector<std::string> created_;
};

TEST_F(Keychain, WriteReadPresentAndRemoveRoundTrip) {
  REQUIRE_SESSION_BUS();
  const std::string name = service("round-trip");
  ASSERT_EQ(read(turn(), name).error(), CredentialError::NotFound);
  ASSERT_EQ(present(turn(), name), false);
  ASSERT_TRUE(write(turn(), name, "token-1"));
  EXPECT_EQ(read(turn(), name), std::string("token-1"));
  EXPECT_EQ(present(turn(), name), true);
  // Other tools find the item under the same coordinates.
  const auto [looked_up, status] = shell("secret-tool lookup service '" + name + "' account '" +
                                         std::string(application_identifier()) + "'");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(looked_up, "token-1");

  ASSERT_TRUE(remove(turn(), name));
  EXPECT_EQ(present(turn(), name), false);
  EXPECT_EQ(read(turn(), name).error(), CredentialError::NotFound);
  EXPECT_TRUE(remove(turn(), name)) << "removing an absent item succeeds";
}

TEST_F(Keychain, WriteReplacesTheValueInPlace) {
  REQUIRE_SESSION_BUS();
  const std::string name = service("replace");
  ASSERT_TRUE(write(turn(), name, "first"));
  ASSERT_TRUE(write(turn(), name, "second"));
  EXPECT_EQ(read(turn(), name), std::string("second"));
  EXPECT_EQ(count_items(name), 1) << "no second item appears";
}

struct ValueCase {
  const char* label;
  std::size_t size;
  bool stored;
  friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.label; }
};

class KeychainValueSizes : public Keychain, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(KeychainValueSizes, AreCheckedBeforeTheServiceIsTouched) {
  const ValueCase& c = GetParam();
  // The refusals come first, so they hold with or without a session bus.
  const std::string name = service("size");
  std::string value(c.size, '\0');
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i * 7 + 1);
  if (!c.stored) {
    EXPECT_EQ(write(turn(), name, value).error(), CredentialError::Invalid) << c.label;
    return;
  }
  REQUIRE_SESSION_BUS();
  ASSERT_TRUE(write(turn(), name, value)) << c.label;
  EXPECT_EQ(read(turn(), name), value) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Table, KeychainValueSizes,
                         ::testing::Values(ValueCase{"empty", 0, false}, ValueCase{"one byte", 1, true},
                                           ValueCase{"4,096 bytes of binary", 4096, true},
                                           ValueCase{"4,097 bytes", 4097, false}));

TEST_F(Keychain, AStoredValueAboveTheLimitIsInvalidNotCut) {
  REQUIRE_SESSION_BUS();
  const std::string name = service("oversized");
  const std::string account(application_identifier());
  ASSERT_EQ(shell("secret-tool store --label=x service '" + name + "' account '" + account + "'",
                  std::string(5000, 'v'))
                .second,
            0);
  EXPECT_EQ(read(turn(), name).error(), CredentialError::Invalid);
  EXPECT_EQ(present(turn(), name), true);
}

// A lookup that fails for another reason than "not found" must not lead to a second item: with the login
// keyring locked, the existing item cannot be read, and write gives Unavailable instead of adding one.
TEST_F(Keychain, WriteAddsNothingWhenTheLookupFails) {
  REQUIRE_SESSION_BUS();
  const char* password = std::getenv("CORVANE_TEST_KEYRING_PASSWORD");
  if (password == nullptr) {
    GTEST_SKIP() << "locking the keyring needs the private test keyring of scripts/run-tests";
  }
  const std::string name = service("locked");
  ASSERT_TRUE(write(turn(), name, "before"));
  ASSERT_TRUE(lock_default_collection());
  const auto written = write(turn(), name, "after");
  const auto read_locked = read(turn(), name);
  const int count_locked = count_items(name);
  ASSERT_TRUE(unlock_default_collection(password)) << "the keyring stays locked: later tests will fail";
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), CredentialError::Unavailable);
  EXPECT_EQ(read_locked.error(), CredentialError::Unavailable);
  EXPECT_EQ(count_locked, 1);
  EXPECT_EQ(count_items(name), 1);
  EXPECT_EQ(read(turn(), name), std::string("before"));
}

TEST_F(Keychain, ServiceNamesMustBeText) {
  EXPECT_EQ(read(turn(), std::string("a\0b", 3)).error(), CredentialError::Invalid);
  EXPECT_EQ(present(turn(), "\xFF").error(), CredentialError::Invalid);
}

// A Turn that was moved from no longer holds the keychain turn: every operation refuses it as if the turn had
// not been had, and the service sees nothing (the item stays absent for the holder of the moved turn).
TEST(KeychainWithASpentTurn, EveryOperationTimesOutAndTouchesNothing) {
  auto taken = turn_within(std::chrono::seconds(4));
  ASSERT_TRUE(taken);
  const Turn holder = std::move(*taken);
  const Turn& spent = *taken;
  const std::string name = test_service("spent-turn");
  const std::unexpected timed_out(CredentialError::TimedOut);
  EXPECT_EQ(write(spent, name, "x"), timed_out);
  EXPECT_EQ(read(spent, name), timed_out);
  EXPECT_EQ(present(spent, name), timed_out);
  EXPECT_EQ(remove(spent, name), timed_out);
  REQUIRE_SESSION_BUS();
  EXPECT_EQ(present(holder, name), false) << "the write with the spent turn reached the keyring";
  (void)remove(holder, name);
}

// Without a session bus every operation is Unavailable. GLib keeps one bus connection per process, so the
// check runs in a fresh copy of this test binary whose bus address leads nowhere.
TEST(KeychainWithoutBus, EveryOperationIsUnavailable) {
  if (std::getenv("CORVANE_KEYCHAIN_NO_BUS_CHILD") != nullptr) {
    const auto turn = turn_within(std::chrono::seconds(4));
    ASSERT_TRUE(turn);
    const std::string name = test_service("no-bus");
    EXPECT_EQ(read(*turn, name).error(), CredentialError::Unavailable);
    EXPECT_EQ(write(*turn, name, "x").error(), CredentialError::Unavailable);
    EXPECT_EQ(remove(*turn, name).error(), CredentialError::Unavailable);
    EXPECT_EQ(present(*turn, name).error(), CredentialError::Unavailable);
    return;
  }
  // Everything the child needs is prepared before the fork: GLib may already run threads here.
  std::vector<std::string> environment = {"CORVANE_KEYCHAIN_NO_BUS_CHILD=1",
                                          "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/corvane-no-bus"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("DBUS_SESSION_BUS_ADDRESS=")) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "keychain-no-bus";
  std::string filter = "--gtest_filter=KeychainWithoutBus.EveryOperationIsUnavailable";
  char* argv[] = {program.data(), filter.data(), nullptr};
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(devnull, 1);
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  ::close(devnull);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the operations without a bus did not all give unavailable";
}

}  // namespace
}  // namespace corvane_credentials::keychain
