#include "program/CreateController.h"

#include "corvid/Log.h"
#include "corvid/Text.h"
#include "program/InitLine.h"

std::unique_ptr<CControllerBase> CreateController(ILineSource& input,
                                                  const ControllerBuilder& build)
{
    std::string line;
    if (!input.ReadLine(line))
        return nullptr;
    CORVID_LOG("CreateController", corvid::FormatString("Chromavane start: %s", line.c_str()));
    const std::optional<InitParams> params = ParseInitLine(line);
    if (!params)
        return nullptr;
    return build(*params);
}
