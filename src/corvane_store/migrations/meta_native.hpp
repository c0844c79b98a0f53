#pragma once
// The extension native-ownership journal of meta versions 11 to 20, dropped by step 21. Its steps must still
// run, since a file stored at any of those versions is carried forward through them.

#include <array>
#include <string_view>

namespace corvane_store::migrations::meta_native {

// The package authorities of the beta catalog: 32-byte values written as lowercase hexadecimal. Versions 19
// has the first two of each list; version 20 adds the third.
inline constexpr std::array<std::string_view, 3> kMacosBetaAuthorities{
    "6d61636f732d626574612d617574686f726974792d6f6e652d2d2d2d2d2d2d01",
    "6d61636f732d626574612d617574686f726974792d74776f2d2d2d2d2d2d2d02",
    "6d61636f732d626574612d617574686f726974792d74687265652d2d2d2d2d03",
};
inline constexpr std::array<std::string_view, 3> kWindowsBetaAuthorities{
    "77696e646f77732d626574612d617574686f726974792d6f6e652d2d2d2d2d01",
    "77696e646f77732d626574612d617574686f726974792d74776f2d2d2d2d2d02",
    "77696e646f77732d626574612d617574686f726974792d74687265652d2d2d03",
};

inline constexpr std::string_view kJournalTable = "extension_native_ownership_journal";

}  // namespace corvane_store::migrations::meta_native
