// Chromavane: measures a printed chart with the instrument the host names in
// its Init line, answering requests on standard input.
#include "program/ControllerTable.h"
#include "program/RequestLoop.h"
#include "program/StandardInputLines.h"

int main()
{
    static StandardInputLines input;
    return RunChromavane(input, BuildController);
}
