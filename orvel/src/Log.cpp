/*
 * Appends time-stamped lines to a log file in one folder, opening and closing the file for each
 * line. A failure is reported only by a false result.
 */
#include "orvel/Log.h"

#include "corvid/FileStream.h"
#include "corvid/Files.h"
#include "platform/FilePath.h"
#include "platform/Process.h"
#include "platform/TraceFolders.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace ORVEL {

Log::Log(std::wstring folder) : folder_(std::move(folder)) {}

Log& Log::Instance()
{
    static Log log(platform::OrvelTraceFolder());
    return log;
}

std::string Log::FormatLine(const platform::LocalTime& time, int milliseconds,
                            unsigned long processId, unsigned long threadId,
                            const std::string& message)
{
    // The prefix looks like "[2024/03/05][09:07:02.045][1234][5678]", with the message following
    // directly. Even two 20-digit ids make only 70 characters, so it fits.
    char head[96];
    std::snprintf(head, sizeof head, "[%04d/%02d/%02d][%02d:%02d:%02d.%03d][%lu][%lu]", time.year,
                  time.month, time.day, time.hour, time.minute, time.second, milliseconds,
                  processId, threadId);
    return head + message + "\n";
}

bool Log::Write(const std::string& message)
{
    // Taken before the clock is read, so lines from threads sharing this object are written in
    // time order.
    Common::ScopedLock hold(lock_);
    std::error_code error;
    // The folder is not created here; while it is missing, messages are dropped.
    if (!std::filesystem::is_directory(platform::NativePath(folder_), error))
        return false;
    int milliseconds = 0;
    const platform::LocalTime now = platform::NowLocal(milliseconds);
    const std::string line =
        FormatLine(now, milliseconds, platform::ProcessId(), platform::ThreadId(), message);
    // Text mode: the line feed reaches the file as the system's line end.
    corvid::ofstream file(corvid::PathCombine(folder_, kFileName),
                          std::ios_base::out | std::ios_base::app);
    if (!file)
        return false;
    file << line;
    // Flushing first lets a failed write show in the stream state returned below.
    file.flush();
    return static_cast<bool>(file);
}

} // namespace ORVEL
