// The instrument controllers of the measuring program, by instrument type.
#pragma once

#include "base/ControllerBase.h"

#include <memory>

// nullptr for a type without a controller.
std::unique_ptr<CControllerBase> BuildController(const InitParams& params);
