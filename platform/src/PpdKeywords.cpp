// Main keywords of a PPD file: lines "*Keyword: value" or "*Keyword: "value"".
// Option keywords ("*Keyword Option: ...") are not main keywords.
#include "platform/PrinterDriver.h"

#include <sstream>

namespace platform {
namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value of the first line "*<keyword>: ..." (true when found).
bool FindMainKeyword(const std::string& ppdText, const std::string& keyword, std::string& value)
{
    std::istringstream lines(ppdText);
    std::string line;
    const std::string opening = "*" + keyword + ":";
    while (std::getline(lines, line)) {
        if (line.compare(0, opening.size(), opening) != 0)
            continue;
        value = Trim(line.substr(opening.size()));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return true;
    }
    return false;
}

std::string LastWord(const std::string& text)
{
    const std::string trimmed = Trim(text);
    const auto space = trimmed.find_last_of(" \t");
    return space == std::string::npos ? trimmed : trimmed.substr(space + 1);
}

} // namespace

std::string PpdKeywordValue(const std::string& ppdText, const std::string& keyword)
{
    std::string value;
    return FindMainKeyword(ppdText, keyword, value) ? value : std::string();
}

std::string PpdFilterProgram(const std::string& ppdText)
{
    std::string value;
    if (FindMainKeyword(ppdText, "cupsFilter2", value) ||
        FindMainKeyword(ppdText, "cupsFilter", value))
        return LastWord(value);
    return {};
}

} // namespace platform
