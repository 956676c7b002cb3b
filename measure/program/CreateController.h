// Reading the Init line and building the controller it names.
#pragma once

#include "base/ControllerBase.h"
#include "program/LineSource.h"

#include <functional>
#include <memory>

// The controller for params.instrumentType, or nullptr for a type without
// one. Constructor errors propagate.
using ControllerBuilder = std::function<std::unique_ptr<CControllerBase>(const InitParams&)>;

// nullptr when the first line cannot be read or is no Init line; parse and
// construction errors propagate.
std::unique_ptr<CControllerBase> CreateController(ILineSource& input,
                                                  const ControllerBuilder& build);
