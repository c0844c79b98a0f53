#include "corvane_private_fs/component.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace corvane_private_fs::component {
namespace {

struct ComponentCase {
  std::string text;
  std::optional<ComponentError> error;  // nothing: valid
  friend void PrintTo(const ComponentCase& c, std::ostream* os) {
    *os << (c.text.size() > 20 ? std::to_string(c.text.size()) + " bytes" : ::testing::PrintToString(c.text));
  }
};

class ComponentRules : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(ComponentRules, ValidatesAsTheRulesSay) {
  const ComponentCase& c = GetParam();
  const auto built = PrivateComponent::create(c.text);
  if (c.error) {
    ASSERT_FALSE(built) << c.text;
    EXPECT_EQ(built.error(), *c.error) << c.text;
    EXPECT_EQ(validate(c.text).error(), *c.error);
  } else {
    ASSERT_TRUE(built) << c.text << ": " << to_string(built.error());
    EXPECT_EQ(built->as_str(), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ComponentRules,
    ::testing::Values(
        ComponentCase{"a", {}}, ComponentCase{"a-b_c.d", {}}, ComponentCase{".hidden", {}},
        ComponentCase{".corvane-private-fs-lock-v1", {}}, ComponentCase{std::string(128, 'x'), {}},
        ComponentCase{"", ComponentError::Length},
        ComponentCase{std::string(129, 'x'), ComponentError::Length},
        ComponentCase{"A", ComponentError::Invalid}, ComponentCase{"a b", ComponentError::Invalid},
        ComponentCase{"a/b", ComponentError::Invalid}, ComponentCase{"\xC3\xA9", ComponentError::Invalid},
        ComponentCase{"x.", ComponentError::Invalid}, ComponentCase{".", ComponentError::Invalid},
        ComponentCase{"..", ComponentError::Invalid},
        ComponentCase{std::string("a\0b", 3), ComponentError::Invalid},
        ComponentCase{"nul", ComponentError::Reserved}, ComponentCase{"nul.txt", ComponentError::Reserved},
        ComponentCase{"com1", ComponentError::Reserved}, ComponentCase{"lpt9.log", ComponentError::Reserved},
        ComponentCase{"con", ComponentError::Reserved}, ComponentCase{"prn.a.b", ComponentError::Reserved},
        ComponentCase{"com0", {}}, ComponentCase{"com10", {}}, ComponentCase{"console", {}},
        ComponentCase{"auxi", {}}, ComponentCase{"x.nul", {}}));

TEST(PrivateComponent, OrdersByBytes) {
  const auto a = PrivateComponent::create("a-b");
  const auto b = PrivateComponent::create("a.b");
  const auto c = PrivateComponent::create("a_b");
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(*a, *b);  // '-' 0x2D < '.' 0x2E < '_' 0x5F
  EXPECT_LT(*b, *c);
}

}  // namespace
}  // namespace corvane_private_fs::component
