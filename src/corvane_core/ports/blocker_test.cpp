#include "corvane_core/ports/blocker.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::ports::blocker {
namespace {

namespace core_blocker = corvane_core::blocker;

// A managed blocker in miniature: one object behind both ports. It keeps the replies it took, as a worker
// queue would, and drops them when it shuts down.
class TwoPortBlocker final : public BlockerCompiler, public BlockerCatalog {
 public:
  std::optional<std::shared_ptr<const core_blocker::sites::PreparedBlockerSites>> prepare_site_preferences(
      const core_blocker::sites::BlockerSitePreferences&) override {
    return std::nullopt;
  }
  std::optional<std::string> validate_personal_selector(std::string_view selector) override {
    return std::string(selector);
  }
  CompileAdmission compile(ids::ProfileId, std::uint64_t, bool, Reply<CompileResult> reply) override {
    if (stopped_) return CompileAdmission::Unavailable;
    compiles_.push_back(std::move(reply));
    if (waker_) waker_();
    return CompileAdmission::Accepted;
  }
  bool retire_profile(ids::ProfileId, Reply<bool> reply) override {
    if (stopped_) return false;
    retirements_.push_back(std::move(reply));
    return true;
  }
  bool shutdown_until(corvane_base::Deadline) override {
    stopped_ = true;
    compiles_.clear();
    retirements_.clear();
    return true;
  }
  void set_change_waker(std::move_only_function<void()> waker) override { waker_ = std::move(waker); }

 private:
  bool stopped_ = false;
  std::vector<Reply<CompileResult>> compiles_;
  std::vector<Reply<bool>> retirements_;
  std::move_only_function<void()> waker_;
};

TEST(BlockerPorts, OneSharedObjectOffersBothPortsAndAnswersEveryRequestWhenItStops) {
  auto managed = std::make_shared<TwoPortBlocker>();
  std::shared_ptr<BlockerCompiler> compiler = managed;
  std::shared_ptr<BlockerCatalog> catalog = managed;
  managed.reset();
  EXPECT_EQ(static_cast<void*>(dynamic_cast<TwoPortBlocker*>(compiler.get())),
            static_cast<void*>(dynamic_cast<TwoPortBlocker*>(catalog.get())));
  EXPECT_EQ(compiler.use_count(), 2);

  int wakes = 0;
  catalog->set_change_waker([&wakes] { ++wakes; });

  std::vector<std::optional<core_blocker::ContentBlockerFailureKind>> compiled;
  std::vector<bool> retired;
  const ids::ProfileId profile(static_cast<unsigned __int128>(1));
  EXPECT_EQ(compiler->compile(profile, 1, true,
                              Reply<CompileResult>(
                                  [&](CompileResult result) {
                                    compiled.push_back(result ? std::nullopt
                                                              : std::optional(result.error().kind()));
                                  },
                                  compile_dropped())),
            CompileAdmission::Accepted);
  EXPECT_TRUE(
      compiler->retire_profile(profile, Reply<bool>([&](bool done) { retired.push_back(done); }, false)));
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(compiled.empty());

  // The catalog's holder alone keeps the object alive.
  EXPECT_TRUE(compiler->shutdown_until(corvane_base::deadline_after(std::chrono::seconds(1))));
  compiler.reset();
  EXPECT_EQ(catalog.use_count(), 1);
  EXPECT_EQ(compiled, (std::vector<std::optional<core_blocker::ContentBlockerFailureKind>>{
                          core_blocker::ContentBlockerFailureKind::CompilerUnavailable}));
  EXPECT_EQ(retired, std::vector<bool>{false});
}

}  // namespace
}  // namespace corvane_core::ports::blocker
