// The SDK's own trace file, written only while its folder exists.
#pragma once

#include "orvel/Common/MutexObj.h"
#include "platform/Time.h"

#include <string>

namespace ORVEL {

class Log {
public:
    // Traces into folder/"ORVEL_SDK_Log.txt".
    explicit Log(std::wstring folder);
    virtual ~Log() = default;
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The process-wide log in the platform's trace folder.
    static Log& Instance();

    // Appends one line; false when the folder is missing or the file cannot
    // be opened (the line is then lost, nothing else happens).
    bool Write(const std::string& message);

    // "[yyyy/mm/dd][hh:mm:ss.mmm][pid][tid]message\n"
    static std::string FormatLine(const platform::LocalTime& time, int milliseconds,
                                  unsigned long processId, unsigned long threadId,
                                  const std::string& message);

    static constexpr const wchar_t* kFileName = L"ORVEL_SDK_Log.txt";

private:
    Common::MutexObj lock_;
    std::wstring folder_;
};

} // namespace ORVEL
