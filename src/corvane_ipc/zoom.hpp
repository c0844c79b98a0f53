#pragma once
// The zoom-level management records of the front end (zoom.records). They have no validator of their own:
// the command handler and the shell check the site's length where the call is served.

#include "corvane_ipc/zoom.records.hpp"  // IWYU pragma: export
