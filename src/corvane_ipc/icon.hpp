#pragma once
// The icon reference every icon-bearing view of the front end carries (icon.records). Formed only for a
// raster that has a revision; encoded, never read back.

#include "corvane_ipc/icon.records.hpp"  // IWYU pragma: export
