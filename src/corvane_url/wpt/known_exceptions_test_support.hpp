#pragma once
// Entries of the web-platform-tests IDNA data that cannot pass with the system's ICU. The data follow the
// IDNA mapping table of Unicode 17; Debian 12's ICU 72 carries Unicode 15.0. The host parser makes up for
// the characters whose mapping Unicode 15.1 changed (see host.cpp), but characters assigned after 15.0 are
// unassigned, so disallowed, for ICU 72. The tests check these entries too and fail when one starts
// passing, so the list stays exact when ICU is updated.

#include <string_view>

namespace corvane_url::wpt {

inline constexpr std::string_view kIdnaTestV2IcuExceptions[] = {
    // U+32931 and U+32B9A: CJK Unified Ideographs Extension J (Unicode 17).
    "\xf0\xb2\xa4\xb1"
    "20.\xe9\x9f\xb3.\xea\xa1\xa6"
    "1.",
    "\xf0\xb2\xae\x9a"
    "9\xea\x8d\xa9\xe1\x9f\x93.ss",
    "\xf0\xb2\xae\x9a"
    "9\xea\x8d\xa9\xe1\x9f\x93.SS",
};

}  // namespace corvane_url::wpt
