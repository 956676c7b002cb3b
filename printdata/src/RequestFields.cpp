#include "printdata/RequestFields.h"

#include <stdexcept>
#include <string>

namespace printdata {

int ToInt(const corvid::String& text)
{
    // The library's own messages differ between runtimes; the log speaks with
    // one voice.
    try {
        return std::stoi(text.Wide());
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    }
}

} // namespace printdata
