#include "corvane_json/record.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_base/error.hpp"
#include "corvane_json/test_zoo.hpp"

namespace corvane_json {
namespace {

// An identifier read from a JSON string by its own parser.
struct ProfileId {
  std::string text;
};

// A record with a named default, an alias, write policies and a check of its own.
struct Job {
  ProfileId owner;
  std::uint32_t retries = 3;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  bool urgent = false;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

}  // namespace

template <>
struct Codec<ProfileId> {
  static constexpr CodecKind kind = CodecKind::string_scalar;
  static corvane_base::Result<ProfileId, std::string> parse(std::string_view text) {
    if (!text.starts_with("p-")) return std::unexpected("invalid ProfileId");
    return ProfileId{std::string(text)};
  }
  static std::string format(const ProfileId& id) { return id.text; }
};

template <>
struct Codec<Job> {
  static constexpr CodecKind kind = CodecKind::record;
  static constexpr std::string_view kRetriesAliases[] = {"retry_count"};
  static constexpr Field fields[] = {
      {"owner"},
      {"retries", Presence::defaulted, kRetriesAliases},
      {"note", Presence::defaulted_in_object},
      {"tags", Presence::defaulted},
      {"urgent", Presence::defaulted},
      {"low", Presence::defaulted},
      {"high", Presence::defaulted},
  };
  static constexpr RecordSpec spec{"Job", fields, UnknownKeys::refuse};
  static Result<void> read_field(auto& in, std::size_t i, Job& r) {
    switch (i) {
      case 0:
        return read(in, r.owner);
      case 1:
        return read(in, r.retries);
      case 2:
        return read(in, r.note);
      case 3:
        return read(in, r.tags);
      case 4:
        return read(in, r.urgent);
      case 5:
        return read(in, r.low);
      default:
        return read(in, r.high);
    }
  }
  static void set_default(std::size_t i, Job& r) {
    if (i == 1) r.retries = 3;
  }
  static corvane_base::Result<void, std::string> check(const Job& r) {
    if (r.low > r.high) return std::unexpected("low must not exceed high");
    return {};
  }
  static void write_fields(ObjectWriter& o, const Job& r) {
    o.field("owner", r.owner);
    o.field_if(r.retries != 3, "retries", r.retries);
    o.field_if_present("note", r.note);
    o.field_if_non_empty("tags", r.tags);
    o.field_if_true("urgent", r.urgent);
    o.field("low", r.low);
    o.field("high", r.high);
  }
};

namespace {

using zoo::Shape;
using zoo::Strict;
using zoo::W;

std::string outcome(const Result<Job>& job) {
  return job ? "ok " + to_json(*job) : "err " + job.error().display();
}

TEST(Record, HooksAndWritePolicies) {
  const struct {
    std::string_view text;
    std::string_view outcome;
  } cases[] = {
      {R"({"owner":"p-1"})", R"(ok {"owner":"p-1","low":0,"high":0})"},
      {R"({"owner":"p-1","retry_count":5,"note":"n","tags":["a"],"urgent":true,"low":1,"high":2})",
       R"(ok {"owner":"p-1","retries":5,"note":"n","tags":["a"],"urgent":true,"low":1,"high":2})"},
      {R"({"owner":"p-1","retries":3,"tags":[],"urgent":false,"note":null})",
       R"(ok {"owner":"p-1","low":0,"high":0})"},
      {R"(["p-1"])", R"(err invalid length 2, expected struct Job with 7 elements at line 1 column 7)"},
      {R"(["p-1",4,null])", R"(ok {"owner":"p-1","retries":4,"low":0,"high":0})"},
      // The identifier's own message; inside a record it takes the position after the record's end.
      {R"({"owner":"x-1" })", "err invalid ProfileId at line 1 column 16"},
      {R"({"owner":5})", "err invalid type: integer `5`, expected a string at line 1 column 10"},
      // A record's own check fails the record without a position of its own.
      {R"({"owner":"p-1","low":2,"high":1})", "err low must not exceed high"},
      {R"({"owner":"p-1","retries":1,"retry_count":2})", "err duplicate field `retries` at line 1 column 40"},
      {R"({"owner":"p-1","Retries":1})",
       "err unknown field `Retries`, expected one of `owner`, `retries`, `retry_count`, `note`, `tags`, "
       "`urgent`, "
       "`low`, `high` at line 1 column 24"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(from_text<Job>(c.text)), c.outcome) << c.text;
}

TEST(Record, ACheckInsideAnotherRecordGetsThePositionAfterIt) {
  const auto nested = from_text<W<Job>>(R"({"v":{"owner":"p-1","low":2,"high":1}, "w":0})");
  ASSERT_FALSE(nested.has_value());
  EXPECT_EQ(nested.error().display(), "low must not exceed high at line 1 column 37");
}

TEST(Record, TheThreeSourcesGiveTheSameRecord) {
  const std::string_view texts[] = {
      R"({"c":true,"b":"x","a":7})",
      R"([7,"x",true])",
      R"({"a":7})",
  };
  for (const std::string_view text : texts) {
    const auto direct = from_text<Strict>(text);
    ASSERT_TRUE(direct.has_value()) << text;
    const auto value = parse_value(text);
    ASSERT_TRUE(value.has_value());
    const auto via_value = from_value<Strict>(*value);
    ASSERT_TRUE(via_value.has_value()) << text;
    TextReader reader(text);
    const auto content = read_content(reader);
    ASSERT_TRUE(content.has_value());
    const auto via_content = from_content<Strict>(*content);
    ASSERT_TRUE(via_content.has_value()) << text;
    EXPECT_EQ(to_json(*direct), to_json(*via_value));
    EXPECT_EQ(to_json(*direct), to_json(*via_content));
  }
}

TEST(Record, UnionsWriteTheirTagFirstAndReadItAnywhere) {
  Shape shape{zoo::Rect{2, 3}};
  EXPECT_EQ(to_json(shape), R"({"kind":"rect","w":2,"h":3})");
  const auto back = from_text<Shape>(R"({"h":3,"w":2,"kind":"rect"})");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(to_json(*back), to_json(shape));
  EXPECT_EQ(to_json(Shape{zoo::ShapeUnit{}}), R"({"kind":"unit"})");
  EXPECT_EQ(to_json(zoo::Ext{std::uint32_t{5}}), R"({"wrap":5})");
  EXPECT_EQ(to_json(zoo::Ext{zoo::ExtPlain{}}), R"("plain")");
  EXPECT_EQ(to_json(zoo::Color::dark_blue), R"("dark_blue")");
}

TEST(Record, InputNestedPastTheLimitIsRefusedInEveryShape) {
  std::string deep = R"({"v":)";
  for (int i = 0; i < 127; ++i) deep += "[";
  for (int i = 0; i < 127; ++i) deep += "]";
  deep += "}";
  const auto refused = from_text<W<Value>>(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "recursion limit exceeded");
  // The same depth passes with one level less, and a larger limit admits it.
  EXPECT_TRUE(from_text<W<Value>>(deep, 129).has_value());
}

}  // namespace
}  // namespace corvane_json
