#include "corvane_notes/library/calls.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "corvane_base/temp_dir.hpp"
#include "corvane_json/record.hpp"
#include "corvane_notes/markdown.hpp"

namespace corvane_notes::library {
namespace {

namespace notes = corvane_core::notes;
using index::NoteRow;
using notes::NoteCall;
using notes::NoteError;
using notes::NoteResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using corvane_base::TempDir;

constexpr std::int64_t kNow = 1'750'000'000'000;

// A 26-character note id ending in the number.
std::string note_id(int n) {
  std::string digits = std::to_string(n);
  return std::string(26 - digits.size(), '0').replace(0, 3, "01J") + digits;
}

std::string request(int n) {
  return "request-" + std::string(10 - std::to_string(n).size(), '0') + std::to_string(n);
}

NoteResponse error(NoteError kind) {
  return NoteResponse{NoteResponse::Error{kind}};
}

TEST(EncodeText, WritesTheLineEndsAndMarkTheFileHad) {
  struct Case {
    std::string_view text;
    bool crlf;
    bool bom;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"# A\nb\n", false, false, "# A\nb\n"},
      {"# A\r\nb\n", false, false, "# A\r\nb\n"},  // sent as is without the flag
      {"# A\nb\n", true, false, "# A\r\nb\r\n"},
      {"# A\r\nb\nc", true, false, "# A\r\nb\r\nc"},  // no "\r\r\n"
      {"a\rb\n", true, false, "a\rb\r\n"},            // a lone "\r" stays
      {"# A\n", false, true, "\xEF\xBB\xBF# A\n"},
      {"# A\n", true, true, "\xEF\xBB\xBF# A\r\n"},
      {"", true, true, "\xEF\xBB\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_text(c.text, c.crlf, c.bom), c.bytes)
        << c.text << " crlf " << c.crlf << " bom " << c.bom;
    if (c.text.find('\r') == std::string_view::npos) {
      const markdown::DecodedText decoded = markdown::decode_text(encode_text(c.text, c.crlf, c.bom));
      EXPECT_EQ(decoded.text, c.text);
      EXPECT_EQ(decoded.bom, c.bom);
    }
  }
}

TEST(SearchExpression, QuotesTheFirstEightWordsAsPrefixPhrases) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\n ", ""},
      {"apple", R"("apple"*)"},
      {"  apple \u00A0 pie ", R"("apple"* "pie"*)"},
      {R"(say "hi")", R"("say"* """hi"""*)"},
      {"a b c d e f g h i j", R"("a"* "b"* "c"* "d"* "e"* "f"* "g"* "h"*)"},
  };
  for (const auto& [text, expression] : cases) EXPECT_EQ(search_expression(text), expression) << text;
}

class CallsTest : public ::testing::Test {
 protected:
  CallsTest() : library_(open()) {}

  Library open() {
    std::filesystem::create_directory(dir_ / "Notes");
    auto folder = folder::Folder::open((dir_ / "Notes").string());
    auto index = index::Index::open(dir_ / "index.sqlite");
    if (!folder || !index) std::abort();
    return Library{corvane_core::ids::ProfileId::generate(),
                   std::move(*folder),
                   std::move(*index),
                   std::nullopt,
                   nullptr,
                   std::nullopt};
  }

  // Carries out a call that must not fail; its changes are kept in `changes_`.
  NoteResponse call(NoteCall call) {
    EXPECT_TRUE(notes::validate(call));
    changes_ = PendingChanges{};
    auto response = handle_call(library_, call, kNow, changes_);
    EXPECT_TRUE(response) << (response ? "" : failure_text(response.error()));
    return response ? std::move(*response) : error(NoteError::Unavailable);
  }

  NoteResponse create(int request_number, std::string markdown) {
    return call(NoteCall{NoteCall::Create{request(request_number), std::move(markdown)}});
  }
  NoteResponse write(std::string id, std::string base, std::string markdown, bool settle = false,
                     int request_number = 99) {
    return call(NoteCall{NoteCall::Write{request(request_number), std::move(id), std::move(base),
                                         std::move(markdown), settle}});
  }
  NoteResponse on(auto variant) { return call(NoteCall{std::move(variant)}); }

  // A file as another program leaves it.
  void put(const std::string& path, std::string_view bytes) {
    const std::filesystem::path place = dir_ / "Notes" / path;
    std::filesystem::create_directories(place.parent_path());
    std::ofstream(place, std::ios::binary | std::ios::trunc) << bytes;
  }
  // A file and its row, as the folder scan leaves them.
  NoteRow put_note(const std::string& path, std::string_view bytes, int n) {
    put(path, bytes);
    const auto file = library_.folder.read(path);
    EXPECT_TRUE(file);
    const NoteRow base = markdown::row_from_file(note_id(n), path, *file).row;
    auto row = library_.index.upsert_note(base, path, *file, path.starts_with(".trash/"), kNow);
    EXPECT_TRUE(row);
    return *row;
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(dir_ / "Notes" / path); }
  std::string contents(const std::string& path) const {
    std::ifstream in(dir_ / "Notes" / path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  NoteRow row(const std::string& id) {
    auto found = library_.index.note_by_id(id);
    EXPECT_TRUE(found && *found) << id;
    return found && *found ? **found : NoteRow{};
  }
  std::optional<std::string> named_after(const std::string& id) {
    return *library_.index.setting(std::string(index::kNamedAfterPrefix) + id);
  }
  NoteResponse applied(const std::string& request_id, const NoteRow& row) const {
    return NoteResponse{NoteResponse::Applied{request_id, index::summary_of_row(row)}};
  }
  static const NoteResponse::Applied& as_applied(const NoteResponse& response) {
    static const NoteResponse::Applied none;
    const auto* applied = std::get_if<NoteResponse::Applied>(&response.value);
    EXPECT_NE(applied, nullptr) << corvane_json::to_json(response);
    return applied ? *applied : none;
  }
  static std::vector<std::string> ids_of(const NoteResponse& response) {
    std::vector<std::string> ids;
    if (const auto* page = std::get_if<NoteResponse::Page>(&response.value))
      for (const auto& item : page->items) ids.push_back(item.id);
    return ids;
  }

  TempDir dir_;
  Library library_;
  PendingChanges changes_;
};

TEST_F(CallsTest, FreeNotePathSkipsNamesHeldByRowsOrFiles) {
  const NoteRow plan = put_note("Plan.md", "# Plan\n", 1);
  put("Plan 2.md", "not indexed yet");
  put("Trip/Plan.md", "# Plan\n");
  struct Case {
    std::string_view prefix;
    std::string_view base;
    std::optional<std::string_view> current;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"", "Plan", std::nullopt, "Plan 3.md"},  // a row holds the first, a file the second
      {"", "plan", std::nullopt, "plan 2.md"},  // a row holds a name in any letter case, a file in its own
      {"", "Plan", "Plan.md", "Plan.md"},       // the note keeps its own place
      {"", "Plan", "PLAN.md", "Plan.md"},       // also in another letter case
      {"Trip/", "Plan", std::nullopt, "Trip/Plan 2.md"},
      {".trash/", "Plan", std::nullopt, ".trash/Plan.md"},
      {"", "Fresh", std::nullopt, "Fresh.md"},
      {"", ".hidden", std::nullopt, std::nullopt},  // no candidate is a note path
  };
  for (const Case& c : cases)
    EXPECT_EQ(free_note_path(library_, c.prefix, c.base, c.current), c.path) << c.prefix << c.base;
  EXPECT_EQ(row(plan.id), plan);
}

TEST_F(CallsTest, CreateNamesTheFileAfterTheTitleAndAnswersARepeatedRequestWithTheFirstNote) {
  const NoteResponse first = create(1, "# Shopping list\n- milk\n");
  const std::string id = as_applied(first).summary.id;
  const NoteRow made = row(id);
  EXPECT_EQ(first, applied(request(1), made));
  EXPECT_TRUE(notes::valid_note_id(id));
  EXPECT_EQ(made.path, "Shopping list.md");
  EXPECT_EQ(contents("Shopping list.md"), "# Shopping list\n- milk\n");
  EXPECT_EQ(made.revision, markdown::revision_of("# Shopping list\n- milk\n"));
  EXPECT_FALSE(made.trashed_at);
  EXPECT_EQ(changes_, (PendingChanges{{id}, {}, true}));

  // The answer was lost and the front end asks again: the same note, nothing new.
  EXPECT_EQ(create(1, "# Shopping list\n- milk\n"), first);
  EXPECT_EQ(changes_, PendingChanges{});
  EXPECT_EQ(*library_.index.note_count(), 1);

  struct Case {
    int request_number;
    std::string markdown;
    std::string path;
  };
  const Case cases[] = {
      {2, "# Shopping list\n- eggs\n", "Shopping list 2.md"},
      {3, "no heading here\n", "Untitled.md"},
      {4, "", "Untitled 2.md"},
      {5, "# a/b: c?\n", "a b c.md"},
  };
  for (const Case& c : cases) {
    const std::string made_id = as_applied(create(c.request_number, c.markdown)).summary.id;
    EXPECT_EQ(row(made_id).path, c.path) << c.markdown;
    EXPECT_EQ(contents(c.path), c.markdown);
  }

  // A receipt whose note has gone no longer answers: the request makes a new note.
  ASSERT_TRUE(library_.index.remove_note(id));
  const std::string again = as_applied(create(1, "# Shopping list\n- milk\n")).summary.id;
  EXPECT_NE(again, id);
  EXPECT_EQ(row(again).path, "Shopping list 3.md");  // the old file is still there
}

TEST_F(CallsTest, CreateRefusesTheNoteAfterTheTenThousandth) {
  NoteRow filler = put_note("Filler.md", "# Filler\n", 0);
  for (int n = 1; n < kMaxLibraryNotes - 1; ++n) {
    filler.id = note_id(n);
    filler.path = "f" + std::to_string(n) + ".md";
    ASSERT_TRUE(library_.index.write_note(filler, "", {}));
  }
  ASSERT_EQ(*library_.index.note_count(), kMaxLibraryNotes - 1);

  as_applied(create(1, "# Last one\n"));
  EXPECT_EQ(create(2, "# One too many\n"), error(NoteError::Capacity));
  EXPECT_EQ(changes_, PendingChanges{});
  EXPECT_FALSE(exists("One too many.md"));
  // Repeating the request that made the last note still answers it.
  EXPECT_EQ(as_applied(create(1, "# Last one\n")).summary.path, "Last one.md");
}

TEST_F(CallsTest, WriteReplacesOnlyTheRevisionItWasBasedOn) {
  const std::string id = as_applied(create(1, "# Alpha\nfirst\n")).summary.id;
  const std::string first = row(id).revision;

  const NoteResponse second = write(id, first, "# Alpha\nsecond\n", false, 2);
  EXPECT_EQ(second, applied(request(2), row(id)));
  EXPECT_EQ(contents("Alpha.md"), "# Alpha\nsecond\n");
  EXPECT_EQ(row(id).revision, markdown::revision_of("# Alpha\nsecond\n"));
  EXPECT_EQ(changes_, (PendingChanges{{id}, {}, false}));

  // The same write again after a lost answer: its base is stale now, but the file holds its content.
  EXPECT_EQ(write(id, first, "# Alpha\nsecond\n", false, 2), second);
  EXPECT_EQ(changes_, PendingChanges{});

  // A stale base with new content: nothing is written, the answer carries the file as it is.
  const NoteResponse conflict = write(id, first, "# Alpha\nthird\n", false, 3);
  EXPECT_EQ(conflict,
            (NoteResponse{NoteResponse::Conflict{{index::summary_of_row(row(id)), "# Alpha\nsecond\n"}}}));
  EXPECT_EQ(contents("Alpha.md"), "# Alpha\nsecond\n");
  EXPECT_EQ(changes_, (PendingChanges{{id}, {}, false}));

  // Another program changes the file between two calls: the writer's base is stale and it hears the file.
  const std::string seen = row(id).revision;
  put("Alpha.md", "# Alpha\nfrom outside\n");
  const NoteResponse outside = write(id, seen, "# Alpha\nmine\n", false, 4);
  EXPECT_EQ(corvane_json::to_json(outside),
            R"({"kind":"conflict","current":{"summary":{"id":")" + id + R"(","revision":")" +
                markdown::revision_of("# Alpha\nfrom outside\n") +
                R"(","title":"Alpha","preview":"from outside",)" +
                R"("pinned":false,"trashed":false,"editable":true,"created_at":")" +
                std::to_string(row(id).created) + R"(","modified_at":")" + std::to_string(row(id).modified) +
                R"(","path":"Alpha.md"},"markdown":"# Alpha\nfrom outside\n"}})");
  EXPECT_EQ(contents("Alpha.md"), "# Alpha\nfrom outside\n");

  // Based on what is on disk now, the write goes through.
  const std::string now_seen = markdown::revision_of("# Alpha\nfrom outside\n");
  EXPECT_EQ(as_applied(write(id, now_seen, "# Alpha\nmerged\n", false, 5)).summary.revision,
            markdown::revision_of("# Alpha\nmerged\n"));
  EXPECT_EQ(contents("Alpha.md"), "# Alpha\nmerged\n");
}

TEST_F(CallsTest, WriteRefusesWhatItMayNotWrite) {
  const std::string live = as_applied(create(1, "# Live\n")).summary.id;
  const NoteRow trashed = put_note(".trash/Old.md", "# Old\n", 2);
  const NoteRow broken = put_note("Broken.md", "# Broken \xFF\n", 3);
  const NoteRow crlf = put_note("Windows.md", "# Windows\r\n", 4);
  const std::string big(notes::kMaxMarkdownBytes - 1, 'x');
  struct Case {
    std::string id;
    std::string base;
    std::string markdown;
    NoteError error;
  };
  const Case cases[] = {
      {note_id(9), std::string(32, '0'), "# Nobody\n", NoteError::NotFound},
      {trashed.id, trashed.revision, "# Old\nmore\n", NoteError::ReadOnly},
      {broken.id, broken.revision, "# Broken\n", NoteError::ReadOnly},
      // 1 MiB as sent, one byte more once its line end is written as "\r\n".
      {crlf.id, crlf.revision, big + "\n", NoteError::TooLarge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write(c.id, c.base, c.markdown), error(c.error)) << c.id;
    EXPECT_EQ(changes_, PendingChanges{});
  }
  EXPECT_EQ(contents("Windows.md"), "# Windows\r\n");
  EXPECT_EQ(contents("Broken.md"), "# Broken \xFF\n");
  EXPECT_EQ(as_applied(write(crlf.id, crlf.revision, big.substr(1) + "\n")).summary.id, crlf.id);
  EXPECT_EQ(row(live).path, "Live.md");
}

TEST_F(CallsTest, WriteKeepsTheFilesLineEndsAndByteOrderMark) {
  const NoteRow note = put_note("Windows.md", "\xEF\xBB\xBF# Windows\r\nold\r\n", 1);
  ASSERT_TRUE(note.crlf && note.bom);
  as_applied(write(note.id, note.revision, "# Windows\nnew\n"));
  EXPECT_EQ(contents("Windows.md"), "\xEF\xBB\xBF# Windows\r\nnew\r\n");
  const NoteResponse got = on(NoteCall::Get{note.id});
  EXPECT_EQ(got,
            (NoteResponse{NoteResponse::Record{{index::summary_of_row(row(note.id)), "# Windows\nnew\n"}}}));
}

TEST_F(CallsTest, RetitlingRemembersTheFileNameUntilTheSettlingWrite) {
  const std::string id = as_applied(create(1, "# Alpha\n")).summary.id;

  const NoteResponse beta = write(id, row(id).revision, "# Beta\n");
  EXPECT_EQ(as_applied(beta).summary.path, "Alpha.md");
  EXPECT_EQ(named_after(id), "Alpha");
  EXPECT_EQ(changes_, (PendingChanges{{id}, {"alpha", "beta"}, false}));

  // Still retitling: the name the file carries is remembered, not the title in between.
  write(id, row(id).revision, "# Gamma\n");
  EXPECT_EQ(named_after(id), "Alpha");
  EXPECT_EQ(changes_, (PendingChanges{{id}, {"beta", "gamma"}, false}));

  // The person leaves the note: the same content again, settling, renames the file after the title.
  const NoteResponse settled = write(id, row(id).revision, "# Gamma\n", true);
  EXPECT_EQ(settled, applied(request(99), row(id)));
  EXPECT_EQ(row(id).path, "Gamma.md");
  EXPECT_FALSE(exists("Alpha.md"));
  EXPECT_EQ(contents("Gamma.md"), "# Gamma\n");
  EXPECT_EQ(named_after(id), std::nullopt);
  EXPECT_EQ(changes_, (PendingChanges{{id}, {"alpha", "gamma"}, false}));

  // Named after its title already: a settling write renames nothing.
  write(id, row(id).revision, "# Gamma\nbody\n", true);
  EXPECT_EQ(row(id).path, "Gamma.md");
  EXPECT_EQ(changes_, (PendingChanges{{id}, {}, false}));
}

TEST_F(CallsTest, SettlingRenamesOnlyFilesNamedAfterTheOldTitleAndNeverOntoAnotherFile) {
  struct Case {
    std::string path;   // of the note titled "Alpha"
    std::string taken;  // a file of another program, or empty
    std::string settled_path;
  };
  const Case cases[] = {
      {"Alpha.md", "", "Beta.md"},
      {"Alpha 2.md", "", "Beta.md"},  // numbered once because its name was taken: still named after it
      {"Work/Alpha.md", "Work/Beta.md", "Work/Beta 2.md"},
      {"Alpha.md", "Beta.md", "Beta 2.md"},
      {"Notes about alpha.md", "", "Notes about alpha.md"},  // named by the person: stays
      {"Alpha 1.md", "", "Alpha 1.md"},                      // "1" is never a number the naming gives
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "Notes"))
      std::filesystem::remove_all(entry.path());
    if (!c.taken.empty()) put(c.taken, "another program's file");
    const NoteRow note = put_note(c.path, "# Alpha\n", ++n);
    write(note.id, note.revision, "# Beta\n", true);
    EXPECT_EQ(row(note.id).path, c.settled_path);
    EXPECT_EQ(contents(c.settled_path), "# Beta\n");
    if (!c.taken.empty()) {
      EXPECT_EQ(contents(c.taken), "another program's file");
    }
    ASSERT_TRUE(library_.index.remove_note(note.id));
  }
}

TEST_F(CallsTest, TrashAndRestoreMoveTheFileAndNumberTakenNames) {
  const NoteRow planned = put_note("Projects/Plan.md", "# Plan\n", 1);
  const NoteRow root = put_note("Plan.md", "# Plan\n", 2);

  const NoteResponse trashed = on(NoteCall::Trash{planned.id});
  NoteRow now = row(planned.id);
  EXPECT_EQ(trashed, applied("", now));
  EXPECT_EQ(now.path, ".trash/Plan.md");
  EXPECT_EQ(now.origin, "Projects/Plan.md");
  EXPECT_EQ(now.trashed_at, kNow);
  EXPECT_EQ(as_applied(trashed).summary.path, "Projects/Plan.md");  // shown where it came from
  EXPECT_TRUE(as_applied(trashed).summary.trashed);
  EXPECT_FALSE(exists("Projects/Plan.md"));
  EXPECT_EQ(contents(".trash/Plan.md"), "# Plan\n");
  EXPECT_EQ(changes_, (PendingChanges{{planned.id}, {}, true}));

  on(NoteCall::Trash{root.id});
  EXPECT_EQ(row(root.id).path, ".trash/Plan 2.md");
  EXPECT_EQ(row(root.id).origin, "Plan.md");

  // Trashing again, or restoring a live note, changes nothing.
  EXPECT_EQ(on(NoteCall::Trash{planned.id}), applied("", now));
  EXPECT_EQ(changes_, PendingChanges{});
  const NoteRow other = put_note("Other.md", "# Other\n", 3);
  EXPECT_EQ(on(NoteCall::Restore{other.id}), applied("", other));
  EXPECT_EQ(changes_, PendingChanges{});

  // Its old name was taken meanwhile: it comes back into its folder under a numbered name.
  put("Projects/Plan.md", "# A new plan\n");
  const NoteResponse restored = on(NoteCall::Restore{planned.id});
  now = row(planned.id);
  EXPECT_EQ(restored, applied("", now));
  EXPECT_EQ(now.path, "Projects/Plan 2.md");
  EXPECT_EQ(now.origin, std::nullopt);
  EXPECT_EQ(now.trashed_at, std::nullopt);
  EXPECT_EQ(contents("Projects/Plan.md"), "# A new plan\n");
  EXPECT_EQ(contents("Projects/Plan 2.md"), "# Plan\n");
  EXPECT_EQ(changes_, (PendingChanges{{planned.id}, {}, true}));

  on(NoteCall::Restore{root.id});
  EXPECT_EQ(row(root.id).path, "Plan.md");
  EXPECT_FALSE(exists(".trash/Plan 2.md"));

  // A note whose origin is no live note path goes back to the root under its trash name.
  const NoteRow found = put_note(".trash/Loose.md", "# Loose\n", 4);
  NoteRow bare = found;
  bare.origin = ".trash/Elsewhere.md";
  ASSERT_TRUE(library_.index.update_note(bare));
  on(NoteCall::Restore{found.id});
  EXPECT_EQ(row(found.id).path, "Loose.md");

  EXPECT_EQ(on(NoteCall::Trash{note_id(99)}), error(NoteError::NotFound));
  EXPECT_EQ(on(NoteCall::Restore{note_id(99)}), error(NoteError::NotFound));
}

TEST_F(CallsTest, SetPinnedMovesTheNoteToTheTopOfTheListing) {
  const std::string a = as_applied(create(1, "# A\n")).summary.id;
  const std::string b = as_applied(create(2, "# B\n")).summary.id;
  const NoteRow before = row(a);
  const NoteResponse pinned = on(NoteCall::SetPinned{a, true});
  EXPECT_TRUE(row(a).pinned);
  EXPECT_EQ(pinned, applied("", row(a)));
  EXPECT_EQ(changes_, (PendingChanges{{a}, {}, true}));
  EXPECT_EQ(ids_of(on(NoteCall::List{{"", false, std::nullopt, 10}})), (std::vector<std::string>{a, b}));
  on(NoteCall::SetPinned{a, false});
  EXPECT_EQ(row(a), before);
  EXPECT_EQ(on(NoteCall::SetPinned{note_id(99), true}), error(NoteError::NotFound));
}

TEST_F(CallsTest, DeleteRemovesOnlyNotesInTheTrash) {
  const NoteRow live = put_note("Live.md", "# Live\n", 1);
  const NoteRow trashed = put_note(".trash/Old.md", "# Old\n", 2);
  const NoteRow gone = put_note(".trash/Gone.md", "# Gone\n", 3);
  std::filesystem::remove(dir_ / "Notes" / ".trash" / "Gone.md");
  struct Case {
    std::string id;
    NoteResponse response;
    PendingChanges changes;
  };
  const Case cases[] = {
      {note_id(99), error(NoteError::NotFound), {}},
      {live.id, error(NoteError::Invalid), {}},
      {trashed.id, NoteResponse{NoteResponse::Done{}}, {{trashed.id}, {}, true}},
      {gone.id, NoteResponse{NoteResponse::Done{}}, {{gone.id}, {}, true}},  // its file had gone already
  };
  for (const Case& c : cases) {
    EXPECT_EQ(on(NoteCall::Delete{c.id}), c.response) << c.id;
    EXPECT_EQ(changes_, c.changes);
  }
  EXPECT_TRUE(exists("Live.md"));
  EXPECT_FALSE(exists(".trash/Old.md"));
  EXPECT_EQ(*library_.index.note_by_id(trashed.id), std::nullopt);
  EXPECT_EQ(*library_.index.note_count(), 1);
}

TEST_F(CallsTest, GetReadsTheFileAgainWhenItChangedAndRefusesAFileTooLarge) {
  const std::string id = as_applied(create(1, "# Diary\nMonday\n")).summary.id;
  EXPECT_EQ(on(NoteCall::Get{id}),
            (NoteResponse{NoteResponse::Record{{index::summary_of_row(row(id)), "# Diary\nMonday\n"}}}));

  put("Diary.md", "# Diary\nTuesday\n");
  const NoteResponse got = on(NoteCall::Get{id});
  EXPECT_EQ(row(id).revision, markdown::revision_of("# Diary\nTuesday\n"));
  EXPECT_EQ(row(id).preview, "Tuesday");
  EXPECT_EQ(got,
            (NoteResponse{NoteResponse::Record{{index::summary_of_row(row(id)), "# Diary\nTuesday\n"}}}));
  EXPECT_EQ(changes_, PendingChanges{});

  const NoteRow huge =
      put_note("Huge.md", "# Huge\n" + std::string(notes::kMaxMarkdownBytes + 1 - 7, 'x'), 2);
  EXPECT_EQ(huge.size, static_cast<std::int64_t>(notes::kMaxMarkdownBytes) + 1);
  EXPECT_THAT(ids_of(on(NoteCall::List{{"", false, std::nullopt, 10}})), ::testing::Contains(huge.id));
  EXPECT_EQ(on(NoteCall::Get{huge.id}), error(NoteError::TooLarge));
  const NoteRow fits = put_note("Fits.md", std::string(notes::kMaxMarkdownBytes, 'y'), 3);
  EXPECT_TRUE(std::holds_alternative<NoteResponse::Record>(on(NoteCall::Get{fits.id}).value));

  EXPECT_EQ(on(NoteCall::Get{note_id(99)}), error(NoteError::NotFound));
}

TEST_F(CallsTest, ListingPagesFollowTheirCursors) {
  std::vector<std::string> all;
  for (int n = 1; n <= 5; ++n)
    all.push_back(as_applied(create(n, "# Note " + std::to_string(n) + "\n")).summary.id);
  on(NoteCall::SetPinned{all[2], true});
  const NoteResponse whole = on(NoteCall::List{{"", false, std::nullopt, 200}});
  ASSERT_EQ(ids_of(whole).size(), 5u);
  EXPECT_EQ(ids_of(whole).front(), all[2]);
  EXPECT_EQ(std::get<NoteResponse::Page>(whole.value).next, std::nullopt);

  std::vector<std::string> paged;
  std::optional<std::string> after;
  std::vector<std::optional<std::string>> cursors;
  do {
    const NoteResponse page = on(NoteCall::List{{"", false, after, 2}});
    const auto& items = std::get<NoteResponse::Page>(page.value).items;
    for (const auto& item : items) paged.push_back(item.id);
    after = std::get<NoteResponse::Page>(page.value).next;
    if (after) {
      const NoteRow last = row(items.back().id);
      EXPECT_EQ(after, index::listing_cursor(&last));
    }
    cursors.push_back(after);
  } while (after);
  EXPECT_EQ(paged, ids_of(whole));
  EXPECT_EQ(cursors.size(), 3u);
  EXPECT_THAT(ids_of(on(NoteCall::List{{"", true, std::nullopt, 10}})), IsEmpty());

  // A search text of blanks lists.
  EXPECT_EQ(on(NoteCall::List{{" \t ", false, std::nullopt, 200}}), whole);

  const std::string canonical = all[0];
  const std::string invalid[] = {
      "",
      "1",
      "1:5",
      "2:5:" + canonical,
      "-1:5:" + canonical,
      "1:x:" + canonical,
      "1::" + canonical,
      "1:5:" + std::string(26, 'z'),
      "+-1:5:" + canonical,
      "1:99999999999999999999:" + canonical,
      "1:5:" + canonical + ":x",
  };
  for (const std::string& cursor : invalid)
    EXPECT_EQ(on(NoteCall::List{{"", false, cursor, 2}}), error(NoteError::Invalid)) << cursor;
  for (const std::string& cursor : {"+1:5:" + canonical, "0:-9223372036854775808:" + canonical})
    EXPECT_TRUE(std::holds_alternative<NoteResponse::Page>(on(NoteCall::List{{"", false, cursor, 2}}).value))
        << cursor;
}

TEST_F(CallsTest, SearchPagesCountTheResultsShown) {
  for (int n = 1; n <= 3; ++n) create(n, "# Apple " + std::to_string(n) + "\npie\n");
  create(4, "# Pear\n");
  const NoteResponse first = on(NoteCall::List{{"app", false, std::nullopt, 2}});
  EXPECT_EQ(ids_of(first).size(), 2u);
  EXPECT_EQ(std::get<NoteResponse::Page>(first.value).next, "s:2");
  const NoteResponse second = on(NoteCall::List{{"app", false, "s:2", 2}});
  EXPECT_EQ(ids_of(second).size(), 1u);
  EXPECT_EQ(std::get<NoteResponse::Page>(second.value).next, std::nullopt);
  EXPECT_EQ(ids_of(on(NoteCall::List{{"apple pie", false, std::nullopt, 10}})).size(), 3u);
  EXPECT_THAT(ids_of(on(NoteCall::List{{"apple", true, std::nullopt, 10}})), IsEmpty());

  struct Case {
    std::string_view cursor;
    bool valid;
  };
  const Case cases[] = {{"s:0", true},   {"s:+1", true},  {"s:100000", true}, {"s:100001", false},
                        {"s:-1", false}, {"s:", false},   {"s:1x", false},    {"1:5", false},
                        {"S:1", false},  {"s:++1", false}};
  for (const Case& c : cases) {
    const NoteResponse page = on(NoteCall::List{{"apple", false, std::string(c.cursor), 2}});
    EXPECT_EQ(page == error(NoteError::Invalid), !c.valid) << c.cursor;
  }
}

TEST_F(CallsTest, ResolveAndBacklinksFollowTheLinkKeys) {
  const NoteRow alpha = put_note("Alpha.md", "# Alpha\n", 1);
  const NoteRow beta = put_note("Beta.md", "# Beta\nsee [[Alpha]]\n", 2);
  const NoteRow gamma = put_note("Gamma.md", "# Gamma\n[[alpha.md|the first]] and [[Delta]]\n", 3);
  // Titled like Alpha, but a name wins over a title: links to "Alpha" are not links to it.
  const NoteRow delta = put_note("Delta.md", "# Alpha\n", 4);
  const NoteRow old = put_note(".trash/Old.md", "# Old\n[[Alpha]]\n", 5);

  const NoteResponse targets = on(NoteCall::Resolve{{"Alpha", " ALPHA.md#top", "Delta", "Old", "nowhere"}});
  const NoteResponse expected{NoteResponse::Targets{{
      {"Alpha", index::summary_of_row(alpha)},
      {" ALPHA.md#top", index::summary_of_row(alpha)},
      {"Delta", index::summary_of_row(delta)},
      {"Old", std::nullopt},  // trashed notes are not link targets
      {"nowhere", std::nullopt},
  }}};
  EXPECT_EQ(targets, expected);
  EXPECT_EQ(on(NoteCall::Resolve{{}}), (NoteResponse{NoteResponse::Targets{}}));

  const auto backlinks = [&](const std::string& id) {
    const NoteResponse page = on(NoteCall::Backlinks{id});
    EXPECT_EQ(std::get<NoteResponse::Page>(page.value).next, std::nullopt);
    auto ids = ids_of(page);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(backlinks(alpha.id), (std::vector<std::string>{beta.id, gamma.id}));
  EXPECT_EQ(backlinks(delta.id), (std::vector<std::string>{gamma.id}));
  EXPECT_THAT(backlinks(beta.id), IsEmpty());
  EXPECT_THAT(backlinks(old.id), IsEmpty());
  EXPECT_THAT(backlinks(note_id(99)), IsEmpty());
  EXPECT_EQ(changes_, PendingChanges{});
}

TEST_F(CallsTest, RevealIsNotCarriedOutHere) {
  EXPECT_EQ(on(NoteCall::Reveal{std::nullopt}), error(NoteError::Invalid));
}

}  // namespace
}  // namespace corvane_notes::library
