#include "corvane_core/blocker/picker.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::blocker::picker {
namespace {

ElementSelection advert(bool positional = false) {
  return ElementSelection{.selector = "div.ad", .label = "Advert", .count = 3, .positional = positional};
}

TEST(ElementSelectionFingerprint, KnownDigestsAndFraming) {
  using corvane_base::fingerprint::to_hex;
  EXPECT_EQ(to_hex(fingerprint(advert())),
            "2058b96cc4e6d15fe89408d3eb0bcc5b50e538e9b5c8b6b525d6f6e4a4955b24");
  EXPECT_EQ(to_hex(fingerprint(advert(true))),
            "50243d2bf340a1c4868396715e8982dbbc90ced19fa39b8c6840a98b8f07d1a3");
  const ElementSelection ab_c{.selector = "ab", .label = "c", .count = 1, .positional = false};
  const ElementSelection a_bc{.selector = "a", .label = "bc", .count = 1, .positional = false};
  EXPECT_NE(fingerprint(ab_c), fingerprint(a_bc));
}

TEST(ElementSelectionValidate, LimitsAreInclusive) {
  struct Case {
    std::string selector;
    std::string label;
    std::uint32_t count;
    std::optional<SelectionError> error;
  };
  const Case cases[] = {
      {"a", "b", 1, std::nullopt},
      {std::string(2048, 'a'), std::string(256, 'b'), 100, std::nullopt},
      {"", "b", 1, SelectionError::Selector},
      {std::string(2049, 'a'), "b", 1, SelectionError::Selector},
      {"a\nb", "b", 1, SelectionError::Selector},
      {"a\x7f", "b", 1, SelectionError::Selector},
      {"a", "", 1, SelectionError::Label},
      {"a", std::string(257, 'b'), 1, SelectionError::Label},
      {"a", "b", 0, SelectionError::Count},
      {"a", "b", 101, SelectionError::Count},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector.substr(0, 8) + "/" + c.label.substr(0, 8) + "/" + std::to_string(c.count));
    const auto result = validate(ElementSelection{c.selector, c.label, c.count, false});
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.has_value());
    }
  }
}

TEST(ElementSelectionJson, ReadsThePageReportAndRefusesWhatBreaksTheLimits) {
  const std::string text = R"({"selector":"div.ad","label":"Advert","count":3,"positional":false})";
  const auto read = corvane_json::from_text<ElementSelection>(text);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(*read, advert());
  EXPECT_EQ(corvane_json::to_json(*read), text);

  const auto too_many = corvane_json::from_text<ElementSelection>(
      R"({"selector":"div.ad","label":"Advert","count":101,"positional":false})");
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().display().find("count must be 1 to 100"), std::string::npos)
      << too_many.error().display();
  EXPECT_FALSE(corvane_json::from_text<ElementSelection>(
      R"({"selector":"div.ad","label":"Advert","count":3,"positional":false,"extra":1})"));
  EXPECT_FALSE(
      corvane_json::from_text<ElementSelection>(R"({"selector":"div.ad","label":"Advert","count":3})"));
}

TEST(ElementPickerCompletion, AnswersOnceWithPickNoneOrAbandoned) {
  std::vector<PickerOutcome> answers;
  const auto record = [&](PickerOutcome outcome) { answers.push_back(std::move(outcome)); };
  {
    ElementPickerCompletion picked(record);
    std::move(picked).finish(PickerOutcome{PickerOutcome::Picked{advert()}});
    ElementPickerCompletion none(record);
    std::move(none).finish(PickerOutcome{PickerOutcome::NoSelection{}});
    ElementPickerCompletion dropped(record);
    std::thread engine([owned = std::move(dropped)] {});  // dropped unfinished on another thread
    engine.join();
    std::move(dropped).finish(PickerOutcome{PickerOutcome::Picked{advert()}});  // moved from: frees the pick
  }
  const std::vector<PickerOutcome> expected = {PickerOutcome{PickerOutcome::Picked{advert()}},
                                               PickerOutcome{PickerOutcome::NoSelection{}},
                                               PickerOutcome{PickerOutcome::Abandoned{}}};
  EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace corvane_core::blocker::picker
