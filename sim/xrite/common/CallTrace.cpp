/*
 * Appends text lines to an optional trace file, flushing after each one; without an open file,
 * lines are dropped.
 */
#include "CallTrace.h"

namespace xritesim {

void CallTrace::Open(const std::string& path)
{
    file_.reset();
    if (!path.empty())
        file_.reset(std::fopen(path.c_str(), "wb"));
}

void CallTrace::Line(const std::string& text)
{
    if (file_) {
        std::fwrite(text.data(), 1, text.size(), file_.get());
        std::fputc('\n', file_.get());
        std::fflush(file_.get());
    }
}

} // namespace xritesim
