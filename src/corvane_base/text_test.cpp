#include "corvane_base/text.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvane_base::text {
namespace {

std::string hex_bytes(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

// ICU's strict UTF-8 reader, as an independent judge of well-formedness.
bool icu_accepts(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// The byte offsets where walking the text with decode_char stops, the end included.
std::vector<std::size_t> walk_boundaries(std::string_view text) {
  std::vector<std::size_t> boundaries{0};
  for (std::size_t pos = 0; pos < text.size();) {
    pos += decode_char(text, pos).size;
    boundaries.push_back(pos);
  }
  return boundaries;
}

// --- Character classes ---

TEST(TextCharClass, BoundariesOfEachClass) {
  struct Case {
    char32_t c;
    bool control, bidi, white;
  };
  const Case cases[] = {
      {0x0000, true, false, false},  {0x0008, true, false, false},  {0x0009, true, false, true},
      {0x000D, true, false, true},   {0x000E, true, false, false},  {0x001F, true, false, false},
      {0x0020, false, false, true},  {0x0021, false, false, false}, {0x007E, false, false, false},
      {0x007F, true, false, false},  {0x0084, true, false, false},  {0x0085, true, false, true},
      {0x009F, true, false, false},  {0x00A0, false, false, true},  {0x00A1, false, false, false},
      {0x061B, false, false, false}, {0x061C, false, true, false},  {0x061D, false, false, false},
      {0x1680, false, false, true},  {0x1FFF, false, false, false}, {0x2000, false, false, true},
      {0x200A, false, false, true},  {0x200B, false, false, false}, {0x200D, false, false, false},
      {0x200E, false, true, false},  {0x200F, false, true, false},  {0x2010, false, false, false},
      {0x2027, false, false, false}, {0x2028, false, false, true},  {0x2029, false, false, true},
      {0x202A, false, true, false},  {0x202E, false, true, false},  {0x202F, false, false, true},
      {0x205F, false, false, true},  {0x2060, false, false, false}, {0x2065, false, false, false},
      {0x2066, false, true, false},  {0x2069, false, true, false},  {0x206A, false, false, false},
      {0x3000, false, false, true},  {0xFEFF, false, false, false}, {0x10FFFF, false, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(test.c));
    EXPECT_EQ(is_control(test.c), test.control);
    EXPECT_EQ(is_bidi_format(test.c), test.bidi);
    EXPECT_EQ(is_white_space(test.c), test.white);
  }
}

TEST(TextCharClass, WhiteSpaceMatchesIcuForEveryCodePoint) {
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool icu = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
    if (is_white_space(c) != icu) ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
    count += icu ? 1 : 0;
  }
  EXPECT_EQ(count, 25);
}

// --- UTF-8 ---

TEST(TextUtf8, ValidityTable) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"a", true},
      {"\x7F", true},
      {"\xC2\x80", true},               // U+0080, first two-byte character
      {"\xDF\xBF", true},               // U+07FF
      {"\xE0\xA0\x80", true},           // U+0800, first three-byte character
      {"\xED\x9F\xBF", true},           // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},           // U+E000, just above them
      {"\xEF\xBF\xBF", true},           // U+FFFF
      {"\xF0\x90\x80\x80", true},       // U+10000, first four-byte character
      {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF, the last one
      {"\x80", false},                  // continuation byte alone
      {"\xBF", false},                  // another one
      {"\xC0\x80", false},              // overlong U+0000
      {"\xC1\xBF", false},              // overlong U+007F
      {"\xE0\x80\x80", false},          // overlong U+0000
      {"\xE0\x9F\xBF", false},          // overlong U+07FF
      {"\xF0\x80\x80\x80", false},      // overlong U+0000
      {"\xF0\x8F\xBF\xBF", false},      // overlong U+FFFF
      {"\xED\xA0\x80", false},          // U+D800
      {"\xED\xBF\xBF", false},          // U+DFFF
      {"\xF4\x90\x80\x80", false},      // U+110000
      {"\xF5\x80\x80\x80", false},      // F5 to FF never start a sequence
      {"\xFF", false},                  // never in UTF-8
      {"\xC2", false},                  // truncated
      {"\xE2\x82", false},              // truncated
      {"\xF0\x9F\x98", false},          // truncated
      {"\xC2\x41", false},              // ASCII where a continuation belongs
      {"\xE2\x28\xA1", false},          // ASCII inside a three-byte sequence
      {"\xF0\x9F\x98\x80\x80", false},  // one continuation too many
  };
  // At every offset from the start, so that the eight-byte ASCII path meets the sequence at each alignment,
  // and with ASCII after it.
  for (const Case& test : cases) {
    for (std::size_t prefix = 0; prefix <= 17; ++prefix) {
      for (const std::string_view suffix : {"", "z", "0123456789abcdefg"}) {
        const std::string text = std::string(prefix, 'x') + std::string(test.bytes) + std::string(suffix);
        SCOPED_TRACE(hex_bytes(text));
        EXPECT_EQ(is_valid_utf8(text), test.valid);
      }
    }
  }
}

// Every sequence of one or two bytes, and three- and four-byte sequences whose second byte takes every value
// and whose later bytes sit at the edges of the continuation range, against ICU.
TEST(TextUtf8, ValidityAgreesWithIcu) {
  const auto check = [](const std::string& text) {
    if (is_valid_utf8(text) != icu_accepts(text)) ADD_FAILURE() << hex_bytes(text);
  };
  const unsigned char edges[] = {0x7F, 0x80, 0xBF, 0xC0};
  for (unsigned b0 = 0; b0 < 256; ++b0) {
    check(std::string(1, static_cast<char>(b0)));
    for (unsigned b1 = 0; b1 < 256; ++b1) {
      std::string text{static_cast<char>(b0), static_cast<char>(b1)};
      check(text);
      if (b0 < 0xC0) continue;
      for (const unsigned char b2 : edges) {
        text.resize(2);
        text += static_cast<char>(b2);
        check(text);
        for (const unsigned char b3 : edges) {
          text.resize(3);
          text += static_cast<char>(b3);
          check(text);
        }
      }
    }
  }
}

TEST(TextUtf8, AppendCharMatchesIcuForEveryScalarAndDecodesBack) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string ours;
    append_char(ours, c);
    std::string expected;
    icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(expected);
    const DecodedChar decoded = decode_char(ours, 0);
    if (ours != expected || decoded.value != c || decoded.size != ours.size()) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << ": " << hex_bytes(ours);
    }
  }
  for (const char32_t not_scalar :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out;
    append_char(out, not_scalar);
    EXPECT_EQ(out, "\uFFFD");
  }
}

TEST(TextUtf8, DecodeCharReadsInvalidBytesAsOneReplacementChar) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    char32_t value;
    std::size_t size;
  };
  const Case cases[] = {
      {"a", 0, U'a', 1},
      {"\xC3\xA9", 0, 0xE9, 2},
      {"\xE2\x82\xAC", 0, 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4},
      {"\xEF\xBF\xBD", 0, 0xFFFD, 3},  // a real U+FFFD is three bytes
      {"\xC3\xA9", 1, 0xFFFD, 1},      // inside a character
      {"\xC0\x80", 0, 0xFFFD, 1},
      {"\xED\xA0\x80", 0, 0xFFFD, 1},
      {"\xF4\x90\x80\x80", 0, 0xFFFD, 1},
      {"\xE2\x82", 0, 0xFFFD, 1},  // cut off at the end of the text
      {"x\xF0\x9F\x98", 1, 0xFFFD, 1},
      {"\xFF", 0, 0xFFFD, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    const DecodedChar c = decode_char(test.text, test.pos);
    EXPECT_EQ(static_cast<std::uint32_t>(c.value), static_cast<std::uint32_t>(test.value));
    EXPECT_EQ(c.size, test.size);
  }
}

// char_count and is_char_boundary agree with a walk by decode_char, also on invalid text.
TEST(TextUtf8, CountAndBoundariesFollowTheWalk) {
  const std::string_view texts[] = {
      "",
      "plain ascii text that is longer than sixteen bytes",
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z",
      "\xC0\x80",
      "\xE2\x82",
      "a\x80\x80"
      "b",
      "\xF0\x9F\x98"
      "\x80\x80",
      "\xE2\x82\xE2\x82\xAC",
      "\xED\xA0\x80\xC3\xA9",
      "0123456789abcdef\xC3\xA9"
      "0123456789abcdef\xFF",
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(hex_bytes(text));
    const std::vector<std::size_t> walk = walk_boundaries(text);
    EXPECT_EQ(char_count(text), walk.size() - 1);
    for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
      const bool on_walk = std::find(walk.begin(), walk.end(), pos) != walk.end();
      EXPECT_EQ(is_char_boundary(text, pos), on_walk) << "at " << pos;
    }
  }
}

// --- Cutting ---

TEST(TextCut, CutsNeverSplitACharacter) {
  // One, two, three and four bytes wide, then a run of ASCII long enough for the fast path.
  const std::string text =
      "a\u00E9\u20AC\U0001F600b\u00E9\u20AC\U0001F600"
      "0123456789abcdefghij\u00E9";
  const std::vector<std::size_t> boundaries = walk_boundaries(text);
  for (std::size_t max = 0; max <= text.size() + 1; ++max) {
    const std::string_view cut = cut_to_bytes(text, max);
    // The largest boundary not above max.
    std::size_t expected = 0;
    for (const std::size_t b : boundaries) {
      if (b <= max) expected = b;
    }
    EXPECT_EQ(cut.size(), expected) << "max " << max;
    EXPECT_EQ(cut.data(), text.data());
  }
  const std::size_t count = boundaries.size() - 1;
  for (std::size_t n = 0; n <= count + 1; ++n) {
    const std::string_view cut = cut_to_chars(text, n);
    EXPECT_EQ(cut.size(), boundaries[std::min(n, count)]) << "n " << n;
  }
}

TEST(TextCut, Examples) {
  EXPECT_EQ(cut_to_bytes("\u00E9\u00E9", 3), "\u00E9");
  EXPECT_EQ(cut_to_bytes("a\u20AC", 3), "a");
  EXPECT_EQ(cut_to_bytes("\U0001F600", 3), "");
  EXPECT_EQ(cut_to_bytes("\U0001F600", 4), "\U0001F600");
  EXPECT_EQ(cut_to_chars("\u00E9\u20AC\U0001F600x", 3), "\u00E9\u20AC\U0001F600");
  EXPECT_EQ(cut_to_chars("abc", 10), "abc");
  // An invalid byte counts as one character.
  EXPECT_EQ(cut_to_chars("\xFF\xFFx", 2), "\xFF\xFF");
}

// --- Trimming ---

TEST(TextTrim, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view text, start, end, both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"   ", "", "", ""},
      {" a b ", "a b ", " a b", "a b"},
      {"\t\n\v\f\r a\r\n", "a\r\n", "\t\n\v\f\r a", "a"},
      {"\u3000\u00A0x\u2028\u0085", "x\u2028\u0085", "\u3000\u00A0x", "x"},
      {"\u1680\u2000\u200Ax\u202F\u205F\u2029", "x\u202F\u205F\u2029", "\u1680\u2000\u200Ax", "x"},
      // Not white space: zero-width space, word joiner, BOM, a control character.
      {"\u200Bx\u2060", "\u200Bx\u2060", "\u200Bx\u2060", "\u200Bx\u2060"},
      {"\uFEFFx\x01", "\uFEFFx\x01", "\uFEFFx\x01", "\uFEFFx\x01"},
      // A continuation byte after white space is not white space.
      {"x\u00A0\xA0", "x\u00A0\xA0", "x\u00A0\xA0", "x\u00A0\xA0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    EXPECT_EQ(trim_white_space_start(test.text), test.start);
    EXPECT_EQ(trim_white_space_end(test.text), test.end);
    EXPECT_EQ(trim_white_space(test.text), test.both);
  }
}

// --- Names and titles ---

TEST(TextLabel, HasControl) {
  struct Case {
    std::string_view text;
    bool strict, allowing_tab_and_line_feed;
  };
  const Case cases[] = {
      {"plain", false, false},
      {"tab\there", true, false},
      {"line\nfeed", true, false},
      {"carriage\rreturn", true, true},
      {std::string_view("nul\0x", 5), true, true},
      {"del\x7F", true, true},
      {"c1 \u0080", true, true},
      {"c1 \u009F", true, true},
      {"nbsp \u00A0 and \u00A1", false, false},
      {"bidi \u202E is not control", false, false},
      {"\xC2", false, false},  // a cut-off C2 is invalid, not a control character
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    EXPECT_EQ(has_control(test.text), test.strict);
    EXPECT_EQ(has_control(test.text, true), test.allowing_tab_and_line_feed);
  }
}

TEST(TextLabel, StripControlAndBidi) {
  struct Case {
    std::string_view text, stripped;
  };
  const Case cases[] = {
      {"", ""},
      {"keep \u00E9\u20AC\U0001F600", "keep \u00E9\u20AC\U0001F600"},
      {"\x01"
       "a\tb\nc\x7F"
       "d\u0085e\u009F",
       "abcde"},
      {"\u061Ca\u200Eb\u200Fc\u202Ad\u202Ee\u2066f\u2069", "abcdef"},
      // Neighbours of the bidi ranges stay.
      {"\u061B\u200D\u2010\u2029\u202F\u2065\u206A", "\u061B\u200D\u2010\u2029\u202F\u2065\u206A"},
      // Invalid bytes become U+FFFD, so the result is valid UTF-8.
      {"a\xFF"
       "b\xC0\x80",
       "a\uFFFDb\uFFFD\uFFFD"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    EXPECT_EQ(strip_control_and_bidi(test.text), test.stripped);
  }
}

TEST(TextLabel, SanitizeLabel) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string sanitized;
  };
  const std::string e_acute = "\u00E9";
  std::string letters_300;
  std::string letters_256;
  for (int i = 0; i < 300; ++i) letters_300 += i % 2 == 0 ? "a" : e_acute;
  for (int i = 0; i < 256; ++i) letters_256 += i % 2 == 0 ? "a" : e_acute;
  const Case cases[] = {
      // A name of 300 letters keeps 256 characters (not bytes: half are two bytes wide).
      {letters_300, 256, letters_256},
      // U+202E inside: every other character stays.
      {"My \u202Eprofile\u202C name", 256, "My profile name"},
      // Only white space and control characters.
      {" \t\x01\u3000\x7F\u0085 ", 256, ""},
      {"  Work  ", 256, "Work"},
      // White space that dropping a character brings to an end is trimmed too.
      {"\x01 Work \u200F", 256, "Work"},
      // The limit counts characters left after dropping, and the trailing space it leaves goes.
      {"ab\x01\x02\x03 cd", 3, "ab"},
      {"\u202E\u202Eabc", 2, "ab"},
      {"\u00E9\u00E9\u00E9", 2, "\u00E9\u00E9"},
      {"abc", 0, ""},
      // White space inside stays as it is.
      {"a\u00A0\u00A0b", 256, "a\u00A0\u00A0b"},
      {"bad \xFF byte", 256, "bad \uFFFD byte"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    EXPECT_EQ(sanitize_label(test.text, test.max_chars), test.sanitized);
  }
}

// --- Normalisation and case ---

TEST(TextUnicode, Nfc) {
  struct Case {
    std::string_view text, nfc;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ASCII", "plain ASCII"},
      {"e\u0301", "\u00E9"},               // decomposed é
      {"caf\u00E9", "caf\u00E9"},          // already composed
      {"\u212B", "\u00C5"},                // ANGSTROM SIGN is a singleton
      {"\u1100\u1161\u11A8", "\uAC01"},    // Hangul jamo
      {"a\u0301\u0327", "\u00E1\u0327"},   // reordered, then the acute composes past the cedilla
      {"x\u0327\u0301", "x\u0327\u0301"},  // marks in canonical order, nothing to compose
      {"x\u0301\u0327", "x\u0327\u0301"},  // reordered by combining class
      {"A\xFF"
       "e\u0301",
       "A\uFFFD\u00E9"},  // invalid bytes become U+FFFD
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    EXPECT_EQ(to_nfc(test.text), test.nfc);
    EXPECT_EQ(is_nfc(test.text), test.text == test.nfc);
  }
}

TEST(TextUnicode, LowerCase) {
  struct Case {
    std::string_view text, lower;
  };
  const Case cases[] = {
      {"", ""},
      {"Hello, WORLD 123 [@`]", "hello, world 123 [@`]"},
      {"\u0130", "i\u0307"},  // İ becomes two characters
      {"ISTANBUL \u0130STANBUL", "istanbul i\u0307stanbul"},
      {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},      // ΟΔΟΣ: final sigma
      {"\u039F\u0394\u039F\u03A3 X", "\u03BF\u03B4\u03BF\u03C2 x"},  // final before a space
      {"\u03A3\u0391", "\u03C3\u03B1"},                              // ΣΑ: not final
      {"\u03A3", "\u03C3"},                                          // alone: not final
      {"\u0391\u03A3.\u0392", "\u03B1\u03C3.\u03B2"},  // a case-ignorable dot does not end a word
      {"\u1E9E", "\u00DF"},                            // capital sharp s
      {"\u00C9COLE", "\u00E9cole"},
      {"A\xFF"
       "B",
       "a\uFFFDb"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(hex_bytes(test.text));
    EXPECT_EQ(to_lower_full(test.text), test.lower);
  }
}

TEST(TextUnicode, LowerCaseIgnoresTheDefaultLocale) {
  const std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string lower = to_lower_full("I\u00C9");
  uloc_setDefault(saved.c_str(), &status);
  EXPECT_EQ(lower, "i\u00E9");  // Turkish would give a dotless ı
}

// Texts handed to ICU in pieces give what one call gives, whatever the piece size.
TEST(TextUnicode, PiecesGiveTheWholeResult) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    // Final-sigma contexts around every case-ignorable ASCII character, combining marks after ASCII letters.
    text +=
        "\u0391\u03A3.\u0392 \u0391\u03A3:\u0392 \u0391\u03A3'\u0392 \u0391\u03A3^\u0392 "
        "\u0391\u03A3`\u0392 ";
    text += "\u0391\u03A3 e\u0301x\u0327\u0301 \u212B\u1100\u1161 ";
  }
  const std::string nfc = to_nfc(text);
  const std::string lower = to_lower_full(text);
  ASSERT_NE(nfc, text);
  ASSERT_NE(lower, text);
  for (std::size_t piece = 24; piece <= 64; ++piece) {
    SCOPED_TRACE(piece);
    EXPECT_EQ(detail::to_nfc(text, piece), nfc);
    EXPECT_EQ(detail::to_lower_full(text, piece), lower);
    EXPECT_FALSE(detail::is_nfc(text, piece));
    EXPECT_TRUE(detail::is_nfc(nfc, piece));
  }
  // Without a place to split, a piece ends at a character boundary and the output stays valid.
  std::string combining = "e";
  for (int i = 0; i < 30; ++i) combining += "\u0301";
  EXPECT_TRUE(is_valid_utf8(detail::to_nfc(combining, 8)));
}

}  // namespace
}  // namespace corvane_base::text
