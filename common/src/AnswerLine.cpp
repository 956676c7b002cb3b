/*
 * Joins code, name and values with commas; encoding turns a comma inside a field into %2c, so
 * fields stay separable.
 */
#include "corvid/AnswerLine.h"

namespace corvid {

std::string AnswerLine(int code, const String& name, const std::vector<String>& values)
{
    std::string line = String(code).ToEncoded();
    line += ',';
    line += name.ToEncoded();
    for (const String& value : values) {
        line += ',';
        line += value.ToEncoded();
    }
    return line;
}

} // namespace corvid
