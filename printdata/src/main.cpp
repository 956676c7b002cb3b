// Sheetforge: builds a chart's printer data through the print-data library and
// tells the ink drying time, one request per line on standard input.
#include <string>

#include "corvid/Console.h"
#include "corvid/Files.h"
#include "corvid/LineReader.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "printdata/RequestHandler.h"

namespace {

// The line number under which the host's log readers have always found the
// start of a request.
constexpr int kRequestStartLogLine = 401;

} // namespace

int main()
{
    const printdata::CRequestHandler handler(corvid::GetModuleDirectory());
    std::string line;
    while (corvid::StandardInputLines().ReadLine(line)) {
        corvid::LogLine("main", kRequestStartLogLine,
                        corvid::FormatString("Sheetforge start: %s", line.c_str()));
        corvid::Console::WriteLine(handler.Handle(line));
    }
    return 0;
}
