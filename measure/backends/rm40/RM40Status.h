// Translation of the ORVEL SDK's statuses and of the instrument's status
// flags into the answer codes of the measuring program.
#pragma once

#include <optional>

// 0 stays 0, 1 stays 1, 3 becomes 2; everything else gives 99.
int TranslateRM40Status(int status);

// The answer code of one status flag (bit number), or nothing for a flag the
// table does not list.
std::optional<int> StatusFlagCode(int flag);
