// The answer line of every program: "<code>,<name>[,<value>...]", each field
// percent-encoded.
#pragma once

#include "corvid/String.h"

#include <string>
#include <vector>

namespace corvid {

std::string AnswerLine(int code, const String& name, const std::vector<String>& values = {});

} // namespace corvid
