#include "corvane_core/userscripts/catalog.hpp"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane_core::userscripts {
namespace {

std::shared_ptr<const std::string> script_source(std::string_view name) {
  return std::make_shared<const std::string>("// ==UserScript==\n// @name " + std::string(name) +
                                             "\n// @match https://*/*\n// ==/UserScript==\nrun();\n");
}

Userscript make_script(unsigned id, std::string_view name = "A") {
  auto script = Userscript::from_source(UserscriptId(id), 1, true, script_source(name));
  EXPECT_TRUE(script);
  return std::move(*script);
}

// What every catalog must hold.
void expect_invariants(const UserscriptCatalog& catalog) {
  std::uint64_t total = 0;
  const auto scripts = catalog.scripts();
  EXPECT_LE(scripts.size(), kMaxScripts);
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(scripts[i - 1].id, scripts[i].id);
    }
    total += scripts[i].source->size();
    EXPECT_EQ(catalog.get(scripts[i].id), &scripts[i]);
  }
  EXPECT_EQ(total, catalog.source_bytes());
  EXPECT_LE(total, kMaxCatalogBytes);
}

TEST(Userscript, FromPersisted) {
  const auto source = script_source("Stored");
  const auto digest = UserscriptSourceDigest::for_source(*source);
  auto script = Userscript::from_persisted(UserscriptId(7), 3, false, 1, source, digest);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->id, UserscriptId(7));
  EXPECT_EQ(script->revision, 3u);
  EXPECT_FALSE(script->enabled);
  EXPECT_EQ(script->metadata_format, 1u);
  EXPECT_EQ(script->source, source);
  EXPECT_EQ(script->digest, digest);
  EXPECT_EQ(script->metadata.name, "Stored");
  EXPECT_TRUE(script->compatibility.eligible);

  auto format = Userscript::from_persisted(UserscriptId(7), 3, false, 2, source, digest);
  ASSERT_FALSE(format);
  EXPECT_EQ(format.error(), UserscriptError(UserscriptErrorKind::UnsupportedMetadataFormat, 2, 1));

  auto mismatch = Userscript::from_persisted(UserscriptId(7), 3, false, 1, source,
                                             UserscriptSourceDigest::for_source("something else"));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), UserscriptError(UserscriptErrorKind::DigestMismatch, UserscriptId(7)));

  const auto huge = std::make_shared<const std::string>(kMaxSourceBytes + 1, 'a');
  auto large = Userscript::from_persisted(UserscriptId(7), 3, false, 1, huge,
                                          UserscriptSourceDigest::for_source(*huge));
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(),
            UserscriptError(UserscriptErrorKind::StoredSourceTooLarge, kMaxSourceBytes + 1, kMaxSourceBytes));

  const auto no_name =
      std::make_shared<const std::string>("// ==UserScript==\n// @match https://*/*\n// ==/UserScript==");
  auto metadata = Userscript::from_source(UserscriptId(7), 1, true, no_name);
  ASSERT_FALSE(metadata);
  EXPECT_EQ(metadata.error().kind, UserscriptErrorKind::Metadata);
  EXPECT_EQ(metadata.error().metadata->kind, UserscriptMetadataErrorKind::MissingName);
}

TEST(UserscriptCatalog, SortedAndLooked) {
  std::vector<Userscript> scripts = {make_script(30), make_script(10), make_script(20)};
  auto catalog = UserscriptCatalog::create(5, scripts);
  ASSERT_TRUE(catalog);
  expect_invariants(*catalog);
  EXPECT_EQ(catalog->revision(), 5u);
  EXPECT_EQ(catalog->scripts()[0].id, UserscriptId(10));
  EXPECT_EQ(catalog->get(UserscriptId(20))->id, UserscriptId(20));
  EXPECT_EQ(catalog->get(UserscriptId(25)), nullptr);
  EXPECT_EQ(catalog->get(UserscriptId(99)), nullptr);
  EXPECT_TRUE(UserscriptCatalog::create(0, {}));
}

TEST(UserscriptCatalog, Refusals) {
  auto duplicate =
      UserscriptCatalog::create(1, {make_script(4, "One"), make_script(2), make_script(4, "Two")});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error(), UserscriptError(UserscriptErrorKind::DuplicateId, UserscriptId(4)));

  std::vector<Userscript> many;
  for (unsigned i = 1; i <= 65; ++i) many.push_back(make_script(i));
  auto too_many = UserscriptCatalog::create(1, many);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(), UserscriptError(UserscriptErrorKind::TooManyScripts, 65, 64));
  many.pop_back();
  auto sixty_four = UserscriptCatalog::create(1, many);
  ASSERT_TRUE(sixty_four);
  expect_invariants(*sixty_four);

  // Nine sources of 2 MiB pass 16 MiB at the ninth.
  std::vector<Userscript> big;
  for (unsigned i = 1; i <= 9; ++i) {
    auto source = std::make_shared<std::string>(*script_source("Big"));
    source->resize(kMaxSourceBytes, ' ');
    auto script = Userscript::from_source(UserscriptId(i), 1, true, std::move(source));
    ASSERT_TRUE(script);
    big.push_back(std::move(*script));
  }
  auto too_large = UserscriptCatalog::create(1, big);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(),
            UserscriptError(UserscriptErrorKind::CatalogTooLarge, 9 * kMaxSourceBytes, kMaxCatalogBytes));
  big.pop_back();
  EXPECT_TRUE(UserscriptCatalog::create(1, big));
}

TEST(UserscriptCatalogMutation, Checks) {
  using M = UserscriptCatalogMutation;
  const std::string good = *script_source("New");
  EXPECT_TRUE((M{M::Create{UserscriptId(1), true, good}}.validate_source()));
  EXPECT_TRUE((M{M::ReplaceSource{UserscriptId(1), 4, good}}.validate_source()));
  EXPECT_TRUE((M{M::SetEnabled{UserscriptId(1), 4, false}}.validate_source()));
  EXPECT_TRUE((M{M::Delete{UserscriptId(1), 4}}.validate_source()));
  auto bad = M{M::Create{UserscriptId(1), true, "alert(1);"}}.validate_source();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().metadata->kind, UserscriptMetadataErrorKind::MissingHeader);

  EXPECT_TRUE((M{M::Create{UserscriptId(1), true, "x"}}.source_envelope_is_valid()));
  EXPECT_FALSE((M{M::Create{UserscriptId(1), true, ""}}.source_envelope_is_valid()));
  EXPECT_FALSE((M{M::ReplaceSource{UserscriptId(1), 1, std::string("a\0b", 3)}}.source_envelope_is_valid()));
  EXPECT_FALSE((M{M::ReplaceSource{UserscriptId(1), 1, std::string(kMaxSourceBytes + 1, 'a')}}
                    .source_envelope_is_valid()));
  EXPECT_TRUE((M{M::SetEnabled{UserscriptId(1), 1, true}}.source_envelope_is_valid()));
  EXPECT_TRUE((M{M::Delete{UserscriptId(1), 1}}.source_envelope_is_valid()));
}

}  // namespace
}  // namespace corvane_core::userscripts
