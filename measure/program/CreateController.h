// Reading the Init line and building the controller it names.
#pragma once

#include "base/ControllerBase.h"
#include "program/LineSource.h"

#include <functional>
#include <memory>
#include <optional>

// The controller for params.instrumentType, or nullptr for a type without
// one. Constructor errors propagate.
using ControllerBuilder = std::function<std::unique_ptr<CControllerBase>(const InitParams&)>;

// The parameters of the first line; nullopt when it cannot be read or is no
// Init line.
std::optional<InitParams> ReadInitLine(ILineSource& input);
