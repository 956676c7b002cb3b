// The stream forms of the chart file, for tests and tools; the stand-in
// libraries read and write the files through the C runtime alone.
#include "ChartSheet.h"

#include <istream>
#include <iterator>
#include <ostream>
#include <string>

namespace chartsheet {

ChartSheet ChartSheet::Parse(std::istream& in, const std::string& sourceName)
{
    const std::string text(std::istreambuf_iterator<char>(in), {});
    return ParseText(text, sourceName);
}

void ChartSheet::Write(std::ostream& out) const
{
    out << Text();
}

} // namespace chartsheet
