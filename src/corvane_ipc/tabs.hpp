#pragma once
// The front end's tab views (tabs.records).

#include "corvane_ipc/icon.hpp"
#include "corvane_ipc/tabs.records.hpp"  // IWYU pragma: export
