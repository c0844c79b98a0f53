#include "corvane_core/notes.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "corvane_json/description.hpp"
#include "corvane_json/record.hpp"

namespace corvane_core::notes {
namespace {

namespace attr = corvane_json::attr;

constexpr std::string_view kId = "01J9ZKQ4Y8V3W6T2R5N7M0P1AB";
constexpr std::string_view kRequestId = "req-0123456789abcdef";
constexpr std::string_view kRevision = "0123456789abcdef0123456789abcdef";

std::string json_text(std::string_view text) {
  return corvane_json::to_json(std::string(text));
}

// The verdict on a call given as JSON: "invalid", "valid", or the reader's message.
std::string verdict(const std::string& text) {
  auto call = corvane_json::from_text<NoteCall>(text);
  if (!call) return "error " + call.error().display();
  return validate(*call) ? "valid" : "invalid";
}

std::string list_call(std::string_view search, std::string_view after_json, int limit) {
  return R"({"kind":"list","query":{"search":)" + json_text(search) + R"(,"trashed":false,"after":)" +
         std::string(after_json) + R"(,"limit":)" + std::to_string(limit) + "}}";
}

std::string write_call(std::string_view request_id, std::string_view id, std::string_view revision,
                       std::string_view markdown) {
  return R"({"kind":"write","request_id":)" + json_text(request_id) + R"(,"id":)" + json_text(id) +
         R"(,"base_revision":)" + json_text(revision) + R"(,"markdown":)" + json_text(markdown) + "}";
}

std::string id_call(std::string_view kind, std::string_view id) {
  return R"({"kind":")" + std::string(kind) + R"(","id":)" + json_text(id) + "}";
}

std::string resolve_call(const std::vector<std::string>& targets) {
  return R"({"kind":"resolve","targets":)" + corvane_json::to_json(targets) + "}";
}

TEST(NoteCall, ValidateKeepsEveryLimit) {
  const std::string mib(kMaxMarkdownBytes, 'x');
  std::string with_zero = "# Title\n";
  with_zero.push_back('\0');
  const struct {
    std::string text;
    std::string_view verdict;
  } cases[] = {
      // list: limit, search and cursor
      {list_call("", "null", 1), "valid"},
      {list_call("", "null", 200), "valid"},
      {list_call("", "null", 0), "invalid"},
      {list_call("", "null", 201), "invalid"},
      {list_call(std::string(512, 's'), "null", 20), "valid"},
      {list_call(std::string(513, 's'), "null", 20), "invalid"},
      {list_call("", json_text(std::string(64, 'c')), 20), "valid"},
      {list_call("", json_text(std::string(65, 'c')), 20), "invalid"},
      {R"({"kind":"list","query":{"search":"plan","trashed":true,"limit":5}})", "valid"},
      // ids: the canonical text only
      {id_call("get", kId), "valid"},
      {id_call("get", "01j9zkq4y8v3w6t2r5n7m0p1ab"), "invalid"},
      {id_call("get", "81J9ZKQ4Y8V3W6T2R5N7M0P1AB"), "invalid"},
      {id_call("get", "Z1J9ZKQ4Y8V3W6T2R5N7M0P1AB"), "invalid"},
      {id_call("get", "01J9ZKQ4Y8V3W6T2R5N7M0P1A"), "invalid"},
      {id_call("trash", ""), "invalid"},
      {id_call("restore", kId), "valid"},
      {id_call("delete", "01J9ZKQ4Y8V3W6T2R5N7M0P1AU"), "invalid"},
      {id_call("backlinks", kId), "valid"},
      {R"({"kind":"set_pinned","id":")" + std::string(kId) + R"(","pinned":true})", "valid"},
      {R"({"kind":"set_pinned","id":"nope","pinned":true})", "invalid"},
      // create and write: request ids
      {R"({"kind":"create","request_id":)" + json_text(std::string(16, 'a')) + R"(,"markdown":""})", "valid"},
      {R"({"kind":"create","request_id":)" + json_text(std::string(128, 'Z')) + R"(,"markdown":""})",
       "valid"},
      {R"({"kind":"create","request_id":)" + json_text(std::string(15, 'a')) + R"(,"markdown":""})",
       "invalid"},
      {R"({"kind":"create","request_id":)" + json_text(std::string(129, 'a')) + R"(,"markdown":""})",
       "invalid"},
      {write_call("req_0123456789abcdef", kId, kRevision, "x"), "invalid"},
      {write_call("req/0123456789abcdef", kId, kRevision, "x"), "invalid"},
      {write_call("req 0123456789abcdef", kId, kRevision, "x"), "invalid"},
      {write_call("req-0123456789abcdé", kId, kRevision, "x"), "invalid"},
      // write: revision, id and content
      {write_call(kRequestId, kId, kRevision, "# Plan\n"), "valid"},
      {write_call(kRequestId, kId, "0123456789ABCDEF0123456789abcdef", "x"), "invalid"},
      {write_call(kRequestId, kId, kRevision.substr(1), "x"), "invalid"},
      {write_call(kRequestId, kId, std::string(kRevision) + "0", "x"), "invalid"},
      {write_call(kRequestId, kId, "0123456789abcdeg0123456789abcdef", "x"), "invalid"},
      {write_call(kRequestId, "01j9zkq4y8v3w6t2r5n7m0p1ab", kRevision, "x"), "invalid"},
      {write_call(kRequestId, kId, kRevision, mib), "valid"},
      {write_call(kRequestId, kId, kRevision, mib + "x"), "invalid"},
      {write_call(kRequestId, kId, kRevision, with_zero), "invalid"},
      {R"({"kind":"create","request_id":")" + std::string(kRequestId) + R"(","markdown":)" + json_text(mib) +
           "}",
       "valid"},
      {R"({"kind":"create","request_id":")" + std::string(kRequestId) + R"(","markdown":)" +
           json_text(with_zero) + "}",
       "invalid"},
      // resolve
      {resolve_call({}), "valid"},
      {resolve_call(std::vector<std::string>(128, std::string(512, 't'))), "valid"},
      {resolve_call(std::vector<std::string>(129, "t")), "invalid"},
      {resolve_call({"Plan", std::string(513, 't')}), "invalid"},
      {resolve_call({"Plan", ""}), "invalid"},
      // reveal
      {R"({"kind":"reveal"})", "valid"},
      {R"({"kind":"reveal","id":null})", "valid"},
      {id_call("reveal", kId), "valid"},
      {id_call("reveal", "01j9zkq4y8v3w6t2r5n7m0p1ab"), "invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.text), c.verdict) << c.text.substr(0, 200);
}

TEST(NoteCall, EveryKindReadsFromItsJsonForm) {
  const std::string id(kId);
  const struct {
    std::string text;
    NoteCall call;
  } cases[] = {
      {R"({"kind":"list","query":{"search":"a b","trashed":true,"after":"1:17:X","limit":50}})",
       NoteCall{NoteCall::List{NoteQuery{"a b", true, "1:17:X", 50}}}},
      {R"({"kind":"get","id":")" + id + R"("})", NoteCall{NoteCall::Get{id}}},
      {R"({"kind":"create","request_id":"r","markdown":"# A"})", NoteCall{NoteCall::Create{"r", "# A"}}},
      {R"({"kind":"write","request_id":"r","id":")" + id + R"(","base_revision":"v","markdown":"m"})",
       NoteCall{NoteCall::Write{"r", id, "v", "m", false}}},
      {R"({"kind":"write","request_id":"r","id":")" + id +
           R"(","base_revision":"v","markdown":"m","settle":true})",
       NoteCall{NoteCall::Write{"r", id, "v", "m", true}}},
      {R"({"kind":"set_pinned","id":")" + id + R"(","pinned":true})",
       NoteCall{NoteCall::SetPinned{id, true}}},
      {R"({"kind":"trash","id":")" + id + R"("})", NoteCall{NoteCall::Trash{id}}},
      {R"({"kind":"restore","id":")" + id + R"("})", NoteCall{NoteCall::Restore{id}}},
      {R"({"kind":"delete","id":")" + id + R"("})", NoteCall{NoteCall::Delete{id}}},
      {R"({"kind":"resolve","targets":["Plan","Q3"]})", NoteCall{NoteCall::Resolve{{"Plan", "Q3"}}}},
      {R"({"kind":"backlinks","id":")" + id + R"("})", NoteCall{NoteCall::Backlinks{id}}},
      {R"({"kind":"reveal"})", NoteCall{NoteCall::Reveal{std::nullopt}}},
      {R"({"id":")" + id + R"(","kind":"reveal"})", NoteCall{NoteCall::Reveal{id}}},
  };
  for (const auto& c : cases) {
    auto call = corvane_json::from_text<NoteCall>(c.text);
    ASSERT_TRUE(call) << c.text << ": " << call.error().display();
    EXPECT_EQ(*call, c.call) << c.text;
  }

  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"({"kind":"rename","id":"x"})",
       "unknown variant `rename`, expected one of `list`, `get`, `create`, `write`, `set_pinned`, `trash`, "
       "`restore`, `delete`, `resolve`, `backlinks`, `reveal` at line 1 column 16"},
      {R"({"kind":"list","query":{"search":"","trashed":false}})",
       "missing field `limit` at line 1 column 53"},
      {R"({"kind":"list","query":{"search":"","trashed":false,"limit":70000}})",
       "invalid value: integer `70000`, expected u16 at line 1 column 67"},
  };
  for (const auto& [text, message] : refusals) {
    auto call = corvane_json::from_text<NoteCall>(text);
    ASSERT_FALSE(call) << text;
    EXPECT_EQ(call.error().display(), message);
  }
}

NoteSummary summary() {
  return NoteSummary{.id = std::string(kId),
                     .revision = std::string(kRevision),
                     .title = "Plan",
                     .preview = "Q3 and Q4",
                     .pinned = true,
                     .trashed = false,
                     .editable = true,
                     .created_at = "1700000000000",
                     .modified_at = "1700000000123",
                     .path = "work/Plan.md"};
}

TEST(NoteResponse, EveryKindWritesItsJsonForm) {
  const std::string s =
      R"({"id":"01J9ZKQ4Y8V3W6T2R5N7M0P1AB","revision":"0123456789abcdef0123456789abcdef",)"
      R"("title":"Plan","preview":"Q3 and Q4","pinned":true,"trashed":false,"editable":true,)"
      R"("created_at":"1700000000000","modified_at":"1700000000123","path":"work/Plan.md"})";
  const NoteRecord record{summary(), "# Plan\nQ3 and Q4\n"};
  const std::string r = R"({"summary":)" + s + R"(,"markdown":"# Plan\nQ3 and Q4\n"})";
  const struct {
    NoteResponse response;
    std::string json;
  } cases[] = {
      {NoteResponse{NoteResponse::Done{}}, R"({"kind":"done"})"},
      {NoteResponse{NoteResponse::Page{{summary()}, "1:1700000000123:01J9ZKQ4Y8V3W6T2R5N7M0P1AB"}},
       R"({"kind":"page","items":[)" + s + R"(],"next":"1:1700000000123:01J9ZKQ4Y8V3W6T2R5N7M0P1AB"})"},
      {NoteResponse{NoteResponse::Page{{}, std::nullopt}}, R"({"kind":"page","items":[],"next":null})"},
      {NoteResponse{NoteResponse::Record{record}}, R"({"kind":"record","record":)" + r + "}"},
      {NoteResponse{NoteResponse::Applied{"", summary()}},
       R"({"kind":"applied","request_id":"","summary":)" + s + "}"},
      {NoteResponse{NoteResponse::Conflict{record}}, R"({"kind":"conflict","current":)" + r + "}"},
      {NoteResponse{
           NoteResponse::Targets{{NoteTarget{"Plan", summary()}, NoteTarget{"Nowhere", std::nullopt}}}},
       R"({"kind":"targets","items":[{"target":"Plan","note":)" + s +
           R"(},{"target":"Nowhere","note":null}]})"},
      {NoteResponse{NoteResponse::Error{NoteError::OutcomeUnknown}},
       R"({"kind":"error","error":"outcome_unknown"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(corvane_json::to_json(c.response), c.json);

  const std::pair<NoteError, std::string_view> errors[] = {
      {NoteError::Invalid, "invalid"},
      {NoteError::NotFound, "not_found"},
      {NoteError::Capacity, "capacity"},
      {NoteError::TooLarge, "too_large"},
      {NoteError::ReadOnly, "read_only"},
      {NoteError::Unavailable, "unavailable"},
      {NoteError::OutcomeUnknown, "outcome_unknown"},
  };
  for (const auto& [error, text] : errors) {
    EXPECT_EQ(to_string(error), text);
    EXPECT_EQ(corvane_json::to_json(error), json_text(text));
  }
}

TEST(NoteReply, ChangesAndRepliesWriteEveryField) {
  const NoteChanges changes{.profile = "01J9ZKQ4Y8V3W6T2R5N7M0P1PR",
                            .notes = {ChangedNote{std::string(kId), std::string(kRevision)},
                                      ChangedNote{"01J9ZKQ4Y8V3W6T2R5N7M0P1CD", std::nullopt}},
                            .reset = true,
                            .links = {"plan", "q3"}};
  EXPECT_EQ(corvane_json::to_json(changes),
            R"({"profile":"01J9ZKQ4Y8V3W6T2R5N7M0P1PR","notes":[)"
            R"({"id":"01J9ZKQ4Y8V3W6T2R5N7M0P1AB","revision":"0123456789abcdef0123456789abcdef"},)"
            R"({"id":"01J9ZKQ4Y8V3W6T2R5N7M0P1CD","revision":null}],"reset":true,"links":["plan","q3"]})");
  EXPECT_EQ(corvane_json::to_json(NoteChanges{}), R"({"profile":"","notes":[],"reset":false,"links":[]})");

  EXPECT_EQ(
      corvane_json::to_json(NoteReply{"01J9ZKQ4Y8V3W6T2R5N7M0P1PR", NoteResponse{NoteResponse::Done{}}}),
      R"({"profile":"01J9ZKQ4Y8V3W6T2R5N7M0P1PR","response":{"kind":"done"}})");
  EXPECT_EQ(
      corvane_json::to_json(NoteReply{std::nullopt, NoteResponse{NoteResponse::Error{NoteError::Capacity}}}),
      R"({"profile":null,"response":{"kind":"error","error":"capacity"}})");
}

const corvane_json::NamedDescription& entry(const corvane_json::DescriptionCollection& collection,
                                            std::string_view name) {
  const auto* description = collection.find("corvane_core::notes::" + std::string(name));
  EXPECT_NE(description, nullptr) << name;
  return *description;
}

template <class Shape>
const Shape& body(const corvane_json::DescriptionCollection& collection, std::string_view name) {
  return std::get<Shape>(entry(collection, name).body->value);
}

std::vector<std::pair<std::string_view, std::string_view>> documented_fields(
    const std::vector<corvane_json::FieldDescription>& fields) {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (const auto& field : fields) out.emplace_back(field.name, field.doc);
  return out;
}

TEST(NoteRecords, TypeDescriptionsCarryTheDocumentationAndAttributes) {
  corvane_json::DescriptionCollection collection;
  corvane_json::describe<NoteCall>(collection);
  corvane_json::describe<NoteResponse>(collection);
  corvane_json::describe<NoteChanges>(collection);
  corvane_json::describe<NoteReply>(collection);

  const auto& call = body<corvane_json::UnionShape>(collection, "NoteCall");
  const corvane_json::AttributeSet tagged{{attr::kOutputCase, std::string("snake_case")},
                                          {attr::kInputCase, std::string("snake_case")},
                                          {attr::kTag, std::string("kind")}};
  EXPECT_EQ(call.attributes, tagged);
  std::vector<std::pair<std::string_view, std::string_view>> variants;
  for (const auto& variant : call.variants) variants.emplace_back(variant.name, variant.doc);
  EXPECT_EQ(variants,
            (std::vector<std::pair<std::string_view, std::string_view>>{
                {"List", ""},
                {"Get", ""},
                {"Create", ""},
                {"Write",
                 " Replaces the file only if it still holds `base_revision`. Replaying the\n"
                 " same write after an unknown outcome succeeds without a second change."},
                {"SetPinned", ""},
                {"Trash", ""},
                {"Restore", ""},
                {"Delete", " Permanent. Only a note already in the trash can be deleted."},
                {"Resolve", ""},
                {"Backlinks", ""},
                {"Reveal", " Shows the note, or the folder when `id` is absent, in the system file manager."},
            }));
  const auto& write_fields = std::get<std::vector<corvane_json::FieldDescription>>(call.variants[3].fields);
  ASSERT_EQ(write_fields.size(), 5u);
  EXPECT_EQ(write_fields[4].name, "settle");
  EXPECT_EQ(write_fields[4].doc,
            " The person has stopped retitling the note, or left it. Only then\n"
            " does a file named after its title take the new one, so typing a\n"
            " heading does not rename the file on every pause.");
  EXPECT_EQ(write_fields[4].attributes, (corvane_json::AttributeSet{{attr::kFieldDefault, true}}));

  const auto& response = body<corvane_json::UnionShape>(collection, "NoteResponse");
  EXPECT_EQ(response.attributes, tagged);
  ASSERT_EQ(response.variants.size(), 7u);
  EXPECT_EQ(response.variants[4].name, "Conflict");
  EXPECT_EQ(response.variants[4].doc, " The file changed since `base_revision`; nothing was written.");
  const auto& error = body<corvane_json::UnionShape>(collection, "NoteError");
  EXPECT_EQ(error.variants.size(), 7u);
  EXPECT_EQ(error.attributes, (corvane_json::AttributeSet{{attr::kOutputCase, std::string("snake_case")},
                                                          {attr::kInputCase, std::string("snake_case")}}));

  EXPECT_EQ(documented_fields(body<corvane_json::RecordShape>(collection, "NoteSummary").fields),
            (std::vector<std::pair<std::string_view, std::string_view>>{
                {"id", ""},
                {"revision",
                 " Content hash of the bytes on disk. Stable across restarts and index\n"
                 " rebuilds, so a writer can prove which version it edited."},
                {"title", ""},
                {"preview", " Plain text after the title, collapsed to one line."},
                {"pinned", ""},
                {"trashed", ""},
                {"editable",
                 " False when the file is too large or not UTF-8. It is listed and\n"
                 " readable elsewhere but never rewritten from a partial view."},
                {"created_at", " Milliseconds since the Unix epoch, as decimal strings."},
                {"modified_at", ""},
                {"path", " Folder-relative path with `/` separators, for display only."},
            }));
  EXPECT_EQ(documented_fields(body<corvane_json::RecordShape>(collection, "NoteChanges").fields),
            (std::vector<std::pair<std::string_view, std::string_view>>{
                {"profile", ""},
                {"notes", ""},
                {"reset", ""},
                {"links",
                 " Link keys that may now lead to a different note, because a note's\n"
                 " title or file name changed from or to them. A retitled note is news\n"
                 " for its links, not for the listing."},
            }));

  const std::pair<std::string_view, std::string_view> record_docs[] = {
      {"NoteTarget", " What a `[[target]]` in a note currently points at."},
      {"ChangedNote",
       " A note that changed, and the revision it now has on disk, or `None` when\n it no longer exists."},
      {"NoteChanges",
       " Notes that changed on disk, by this browser or anything else. `reset`\n"
       " means the listing itself may have changed beyond the named notes."},
      {"NoteSummary", ""},
      {"NoteRecord", ""},
      {"NoteReply", ""},
      {"NoteQuery", ""},
  };
  for (const auto& [name, doc] : record_docs) {
    EXPECT_EQ(entry(collection, name).doc, doc) << name;
    EXPECT_EQ(entry(collection, name).module_path, "corvane_core::notes");
  }
}

}  // namespace
}  // namespace corvane_core::notes
