#include "program/StandardInputLines.h"

#include "platform/StandardInput.h"

bool StandardInputLines::ReadLine(std::string& line)
{
    for (;;) {
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            line.assign(pending_, 0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (ended_) {
            if (pending_.empty())
                return false;
            line.swap(pending_);
            pending_.clear();
            return true;
        }
        char block[4096];
        const long got = platform::ReadStandardInput(block, sizeof block);
        if (got <= 0)
            ended_ = true;
        else
            pending_.append(block, static_cast<std::size_t>(got));
    }
}
