#pragma once

#include <string>

// The values the library makes a module from: the chart, instrument and model
// of one measuring job and the CID file to continue (empty for none).
struct ChartJob {
    int instrumentType = 0; // 7 i1iSis, 8 i1Pro3, 9 i1iO3, 10 RM-40
    int chartNumber = 0;
    int chartParam3 = 0;
    int dataSetNumber = 0; // names the chart library's data subfolder
    int chartParam5 = 0;
    int modelCode = 0; // 124 already replaced by 142
    int chartParam7 = 0;
    int chartParam8 = 0;
    std::wstring cidFilePath;
};
