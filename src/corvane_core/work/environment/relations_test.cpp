#include "corvane_core/work/environment/relations.hpp"

#include <string>

#include <gtest/gtest.h>

#include "corvane_json/record.hpp"

namespace corvane_core::work::environment {
namespace {

ids::WorkElementId relation_element(unsigned n) {
  return ids::WorkElementId(static_cast<unsigned __int128>(n));
}

WorkRelation relation_of(WorkRelationOrigin origin) {
  return {ids::WorkRelationId(static_cast<unsigned __int128>(1)), relation_element(2), relation_element(3),
          WorkRelationKind::DependsOn, std::move(origin)};
}

TEST(WorkEnvironmentRelations, WrittenForms) {
  const WorkRelation by_user = relation_of({WorkRelationOrigin::User{}});
  const WorkRelation by_agent =
      relation_of({WorkRelationOrigin::Agent{ids::WorkExecutionId(static_cast<unsigned __int128>(4))}});
  const std::string ids_part =
      R"({"id":"00000000000000000000000001","from":"00000000000000000000000002","to":"00000000000000000000000003",)";
  EXPECT_EQ(corvane_json::to_json(by_user), ids_part + R"("kind":"depends_on","origin":{"kind":"user"}})");
  EXPECT_EQ(corvane_json::to_json(by_agent),
            ids_part +
                R"("kind":"depends_on","origin":{"kind":"agent","execution":"00000000000000000000000004"}})");
  for (const WorkRelation& r : {by_user, by_agent}) {
    EXPECT_EQ(corvane_json::from_text<WorkRelation>(corvane_json::to_json(r)), r);
  }
  const WorkDecision decision{relation_element(2), "the blue one"};
  EXPECT_EQ(corvane_json::to_json(decision),
            R"({"element":"00000000000000000000000002","choice":"the blue one"})");
}

TEST(WorkEnvironmentRelations, Validate) {
  const WorkFault invalid = WorkFault::Invalid;
  EXPECT_TRUE(validate(relation_of({WorkRelationOrigin::User{}})));
  WorkRelation loop = relation_of({WorkRelationOrigin::User{}});
  loop.to = loop.from;
  EXPECT_EQ(validate(loop), std::unexpected(invalid));

  EXPECT_TRUE(validate(WorkDecision{relation_element(1), std::string(512, 'c')}));
  EXPECT_EQ(validate(WorkDecision{relation_element(1), std::string(513, 'c')}), std::unexpected(invalid));
  EXPECT_EQ(validate(WorkDecision{relation_element(1), "  "}), std::unexpected(invalid));
}

}  // namespace
}  // namespace corvane_core::work::environment
