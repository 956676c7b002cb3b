// The values of the measuring program's Init line: the chart library's job
// and the folder the controller writes its files to.
#pragma once

#include "chartlib/ChartJob.h"

#include <string>

struct InitParams : ChartJob {
    std::wstring workFolder;
};
