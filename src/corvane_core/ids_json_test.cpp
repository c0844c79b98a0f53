// Identifiers, revisions and the shared work enumerations through the JSON layer, in all three read modes.

#include "corvane_core/ids_json.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "corvane_core/ids.hpp"
#include "corvane_core/ids_json_test.records.hpp"
#include "corvane_core/work/ids.hpp"
#include "corvane_core/work/revision_json.hpp"
#include "corvane_json/content.hpp"
#include "corvane_json/text_reader.hpp"
#include "corvane_json/value.hpp"

namespace corvane_core {
namespace {

using work::WorkLifecycle;
using work::WorkRevision;
using work::ids::WorkId;

constexpr std::string_view kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

std::string holder(std::string_view profile, std::string_view work, std::string_view revision,
                   std::string_view lifecycle = "\"active\"") {
  return std::string("{\"profile\":") + std::string(profile) + ",\"work\":" + std::string(work) +
         ",\"revision\":" + std::string(revision) + ",\"lifecycle\":" + std::string(lifecycle) + "}";
}

std::string json_string(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The outcome of reading `text` as a Holder: "ok " and the record written back, or "err " and the message.
std::string read_text(const std::string& text) {
  auto holder = corvane_json::from_text<Holder>(text);
  return holder ? "ok " + corvane_json::to_json(*holder) : "err " + holder.error().display();
}
std::string read_value_tree(const std::string& text) {
  auto value = corvane_json::parse_value(text);
  if (!value) return "err " + value.error().display();
  auto holder = corvane_json::from_value<Holder>(*value);
  return holder ? "ok " + corvane_json::to_json(*holder) : "err " + holder.error().display();
}

TEST(IdentifierJson, ReadingsAndMessagesInEveryMode) {
  const std::string lower = "01arz3ndektsv4rrffq69g5fav";
  const std::string canonical_written = holder(json_string(kId), json_string(kId), "\"7\"");
  const struct {
    std::string text;
    std::string want_text;   // read from text
    std::string want_value;  // read from a value tree (no positions)
  } cases[] = {
      {canonical_written, "ok " + canonical_written, "ok " + canonical_written},
      // Browser identifiers read lower case and write it back in upper case; work identities refuse it.
      {holder(json_string(lower), json_string(kId), "\"7\""), "ok " + canonical_written,
       "ok " + canonical_written},
      {holder(json_string(kId), json_string(lower), "\"7\""), "err invalid WorkId at line 1 column 75",
       "err invalid WorkId"},
      // A first character above 7 would not fit in 128 bits: refused by every reading.
      {holder("\"81ARZ3NDEKTSV4RRFFQ69G5FAV\"", json_string(kId), "\"7\""),
       "err invalid ProfileId at line 1 column 39", "err invalid ProfileId"},
      {holder("\"01ARZ3NDEKTSV4RRFFQ69G5FA\"", json_string(kId), "\"7\""),
       "err invalid ProfileId at line 1 column 38", "err invalid ProfileId"},
      {holder("\"01ARZ3NDEKTSV4RRFFQ69G5FAO\"", json_string(kId), "\"7\""),
       "err invalid ProfileId at line 1 column 39", "err invalid ProfileId"},
      // Escapes are resolved before the text is read.
      {holder("\"\\u00301ARZ3NDEKTSV4RRFFQ69G5FAV\"", json_string(kId), "\"7\""), "ok " + canonical_written,
       "ok " + canonical_written},
      // Another JSON type is the reader's type error, not the identifier's message.
      {holder("5", json_string(kId), "\"7\""),
       "err invalid type: integer `5`, expected a string at line 1 column 12",
       "err invalid type: integer `5`, expected a string"},
      {holder("null", json_string(kId), "\"7\""),
       "err invalid type: null, expected a string at line 1 column 15",
       "err invalid type: null, expected a string"},
      // Revisions are decimal strings of 1 to 2^63 - 1 in canonical spelling.
      {holder(json_string(kId), json_string(kId), "7"),
       "err invalid type: integer `7`, expected a string at line 1 column 88",
       "err invalid type: integer `7`, expected a string"},
      {holder(json_string(kId), json_string(kId), "\"07\""), "err invalid Work revision at line 1 column 91",
       "err invalid Work revision"},
      {holder(json_string(kId), json_string(kId), "\"0\""), "err invalid Work revision at line 1 column 90",
       "err invalid Work revision"},
      {holder(json_string(kId), json_string(kId), "\"9223372036854775808\""),
       "err invalid Work revision at line 1 column 108", "err invalid Work revision"},
      // The lifecycle is a string enumeration with exact spellings.
      {holder(json_string(kId), json_string(kId), "\"7\"", "\"Archived\""),
       "err unknown variant `Archived`, expected `active` or `archived` at line 1 column 113",
       "err unknown variant `Archived`, expected `active` or `archived`"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_text(c.text), c.want_text) << c.text;
    EXPECT_EQ(read_value_tree(c.text), c.want_value) << c.text;
  }
}

TEST(IdentifierJson, BufferedReadingMatchesTheOtherModes) {
  // A record nested in a buffered object reads from the tree that the text reader built.
  const std::string lower = "01arz3ndektsv4rrffq69g5fav";
  for (const auto& [work, ok] : {std::pair{std::string(kId), true}, std::pair{lower, false}}) {
    const std::string text = holder(json_string(lower), json_string(work), "\"12\"", "\"archived\"");
    corvane_json::TextReader reader(text);
    auto content = corvane_json::read_content(reader);
    ASSERT_TRUE(content) << content.error().display();
    auto holder = corvane_json::from_content<Holder>(*content);
    ASSERT_EQ(holder.has_value(), ok) << text;
    if (ok) {
      EXPECT_EQ(holder->profile.to_string(), kId);
      EXPECT_EQ(holder->revision, WorkRevision(12));
      EXPECT_EQ(holder->lifecycle, WorkLifecycle::Archived);
    } else {
      EXPECT_EQ(holder.error().display(), "invalid WorkId");
    }
  }
}

// Kinds that are written only have no reader; kinds without a JSON form have no codec.
template <class T>
concept Readable = requires(std::string_view text) {
  corvane_json::Codec<T>::parse(text);
};
template <class T>
concept HasCodec = requires {
  corvane_json::Codec<T>::kind;
};
static_assert(Readable<ids::ProfileId> && Readable<WorkId> && Readable<work::ids::WorkPlanId>);
static_assert(HasCodec<work::ids::WorkRuntimeSessionId> && !Readable<work::ids::WorkRuntimeSessionId>);
static_assert(!HasCodec<ids::ScriptId>);

}  // namespace
}  // namespace corvane_core
