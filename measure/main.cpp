// Chromavane: measures a printed chart with the instrument the host names in
// its Init line, answering requests on standard input.
#include "program/ControllerTable.h"
#include "program/RequestLoop.h"
#include "program/StandardInputLines.h"

namespace {

// The request thread may still be blocked in a read of standard input when
// the program ends after a last answer; it must never see its source
// destroyed, so the source outlives the static destructors.
union NeverDestroyedInput {
    NeverDestroyedInput() : lines() {}
    ~NeverDestroyedInput() {}
    StandardInputLines lines;
};

} // namespace

int main()
{
    static NeverDestroyedInput input;
    return RunChromavane(input.lines, BuildController);
}
