#include "corvid/Console.h"

#include "corvid/Log.h"
#include "corvid/Text.h"

#include <iostream>
#include <mutex>

namespace corvid {
namespace {

// Constant-initialised, so it exists before the program's first statement
// and before any thread can write an answer.
std::mutex consoleLock;

} // namespace

void Console::WriteLine(const std::string& line)
{
    std::lock_guard<std::mutex> guard(consoleLock);
    std::cout << line << '\n';
    std::cout.flush();
    LogLine("corvid::Console::WriteLine", __LINE__, FormatString("%s", line.c_str()));
}

} // namespace corvid
