// The first line of the measuring program:
// "Init,<type>,<chart>,<p3>,<data set>,<p5>,<model>,<p7>,<p8>,<work folder>[,<CID file>]".
#pragma once

#include "base/InitParams.h"

#include <optional>
#include <string>

// nullopt for a line that is no Init line (field count, name, data set) or
// whose work folder or CID file is no path (IsPathField).
// A number field without digits raises std::invalid_argument
// "invalid stoi argument", one outside the int range std::out_of_range
// "stoi argument out of range"; a text that is not UTF-8 after decoding
// std::range_error "bad conversion".
std::optional<InitParams> ParseInitLine(const std::string& line);
