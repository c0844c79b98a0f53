#pragma once
// The capture editor's records (capture.records): the front end asks for a capture (CaptureArea), sends
// edits (CaptureEdit: crop, blur, redact, outline, line), receives the edited state (CaptureView) and names
// where the result goes (CaptureDestination). The image work itself is the desktop's.

#include "corvane_core/capture.records.hpp"
