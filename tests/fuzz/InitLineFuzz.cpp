// The measuring program's first line, arbitrary: the parser raises only its
// documented errors, never reads past the line, and what it accepts is an
// Init line of data set 2 whose path fields are paths.
#include "corvid/Files.h"
#include "program/InitLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A heap copy of exactly the input, so any read past it is caught.
    const std::string line(reinterpret_cast<const char*>(data), size);
    std::optional<InitParams> params;
    try {
        params = ParseInitLine(line);
    } catch (const std::invalid_argument&) {
        return 0; // a number field without digits
    } catch (const std::out_of_range&) {
        return 0; // a number beyond 32 bits
    } catch (const std::range_error&) {
        return 0; // a field that is not UTF-8 once decoded
    }
    if (!params) {
        return 0;
    }
    const bool cidIsPath = params->cidFilePath.empty() || corvid::IsPathField(params->cidFilePath);
    if (line.compare(0, 5, "Init,") != 0 || params->dataSetNumber != 2 ||
        params->modelCode == 124 || !corvid::IsPathField(params->workFolder) || !cidIsPath) {
        std::abort();
    }
    return 0;
}
