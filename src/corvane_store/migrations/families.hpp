#pragma once
// The two families of schema steps: "meta.sqlite" and every "profile-<id>.sqlite". Each is a constant list
// built once; the runner recognises a family by the identity of its list.

#include <cstdint>

#include "corvane_store/migrations/migration.hpp"

namespace corvane_store::migrations {

inline constexpr std::int64_t kMetaVersion = 28;
inline constexpr std::int64_t kProfileVersion = 46;

// The meta database's steps, versions 1 to kMetaVersion.
MigrationFamily meta_family();
// A profile database's steps, versions 1 to kProfileVersion.
MigrationFamily profile_family();

}  // namespace corvane_store::migrations
