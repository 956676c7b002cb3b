// The values of the measuring program's Init line, as the controller and the
// chart library adapter use them.
#pragma once

#include <string>

struct InitParams {
    int instrumentType = 0; // 7 i1iSis, 8 i1Pro3, 9 i1iO3, 10 RM-40
    int chartNumber = 0;
    int chartParam3 = 0;
    int dataSetNumber = 0; // names the chart library's data subfolder
    int chartParam5 = 0;
    int modelCode = 0; // 124 already replaced by 142
    int chartParam7 = 0;
    int chartParam8 = 0;
    std::wstring workFolder;
    std::wstring cidFilePath; // empty when the Init line names no CID file
};
