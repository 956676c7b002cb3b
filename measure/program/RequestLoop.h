// The measuring program from its first line to its exit code.
#pragma once

#include "program/CreateController.h"
#include "program/LineSource.h"

// Exit codes: 0 after a normal end, 1 for a refused Init line or a standard
// exception, 2 for a chart library error code, 4 for anything else.
int RunChromavane(ILineSource& input, const ControllerBuilder& build);
