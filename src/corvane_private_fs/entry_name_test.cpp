#include "corvane_private_fs/entry_name.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace corvane_private_fs::entry_name {
namespace {

struct EntryCase {
  const char* label;
  std::string text;
  std::optional<EntryNameError> error;  // nothing: valid
  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.label; }
};

class EntryNameRules : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryNameRules, ValidatesAsTheRulesSay) {
  const EntryCase& c = GetParam();
  const auto built = PrivateEntryName::create(c.text);
  if (c.error) {
    ASSERT_FALSE(built) << c.label;
    EXPECT_EQ(to_string(built.error()), to_string(*c.error)) << c.label;
  } else {
    ASSERT_TRUE(built) << c.label << ": " << to_string(built.error());
    EXPECT_EQ(built->as_str(), c.text) << "kept as given";
  }
}

const std::string kFourLigatures = "\xEF\xB7\xBA\xEF\xB7\xBA\xEF\xB7\xBA\xEF\xB7\xBA";  // U+FDFA x4

INSTANTIATE_TEST_SUITE_P(
    Table, EntryNameRules,
    ::testing::Values(
        EntryCase{"plain", "Report 2024.txt", {}},
        EntryCase{"precomposed letters",
                  "\xC3\x9Cn\xC3\xAF"
                  "c\xC3\xB6"
                  "d\xC3\xA9",
                  {}},
        EntryCase{"cjk", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", {}},
        EntryCase{"upper case", "Readme.txt", {}}, EntryCase{"leading ascii space", " notes", {}},
        EntryCase{"128 bytes", std::string(128, 'n'), {}},
        EntryCase{"ordinal indicator U+00AA", "\xC2\xAA", {}}, EntryCase{"empty", "", EntryNameError::Empty},
        EntryCase{"129 bytes", std::string(129, 'n'), EntryNameError::TooLong},
        EntryCase{"four U+FDFA: 132 bytes in NFKC", kFourLigatures, EntryNameError::TooLong},
        EntryCase{"combining acute", "e\xCC\x81", EntryNameError::UnsupportedCharacter},
        EntryCase{"copyright U+00A9", "\xC2\xA9", EntryNameError::UnsupportedCharacter},
        EntryCase{"no-break space U+00A0",
                  "a\xC2\xA0"
                  "b",
                  EntryNameError::UnsupportedCharacter},
        EntryCase{"fullwidth solidus",
                  "a\xEF\xBC\x8F"
                  "b",
                  EntryNameError::UnsupportedCharacter},
        EntryCase{"hangul filler U+3164", "a\xE3\x85\xA4", EntryNameError::UnsupportedCharacter},
        EntryCase{"leading space then e acute", " \xC3\xA9", EntryNameError::UnsupportedCharacter},
        EntryCase{"U+037A normalises to a leading space", "\xCD\xBA", EntryNameError::UnsupportedCharacter},
        EntryCase{"invalid utf-8", "a\xFF", EntryNameError::UnsupportedCharacter},
        EntryCase{"dot", ".", EntryNameError::DotName}, EntryCase{"dot dot", "..", EntryNameError::DotName},
        EntryCase{"colon", "a:b", EntryNameError::ForbiddenCharacter},
        EntryCase{"percent", "50%", EntryNameError::ForbiddenCharacter},
        EntryCase{"tab", "a\tb", EntryNameError::ForbiddenCharacter},
        EntryCase{"del", "a\x7F", EntryNameError::ForbiddenCharacter},
        EntryCase{"trailing dot", "notes.", EntryNameError::TrailingSpaceOrDot},
        EntryCase{"trailing space", "notes ", EntryNameError::TrailingSpaceOrDot},
        EntryCase{"U+2488 normalises to 1.", "\xE2\x92\x88", EntryNameError::TrailingSpaceOrDot},
        EntryCase{"Con.txt", "Con.txt", EntryNameError::ReservedDeviceName},
        EntryCase{"lpt3", "lpt3", EntryNameError::ReservedDeviceName},
        EntryCase{"Conin$.log", "Conin$.log", EntryNameError::ReservedDeviceName},
        EntryCase{"fullwidth CON", "\xEF\xBC\xA3\xEF\xBC\xAF\xEF\xBC\xAE",
                  EntryNameError::ReservedDeviceName},
        EntryCase{"com0 is free", "com0", {}}));

}  // namespace
}  // namespace corvane_private_fs::entry_name
