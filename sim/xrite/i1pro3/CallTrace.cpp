/*
 * Appends each line and flushes it at once, so the file can be read while the program still runs.
 */
#include "CallTrace.h"

namespace xritesim {

void CallTrace::Open(const std::string& path)
{
    file_.close();
    if (!path.empty())
        file_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
}

void CallTrace::Line(const std::string& text)
{
    if (file_.is_open()) {
        file_ << text << '\n';
        file_.flush();
    }
}

} // namespace xritesim
