#include "program/RequestLoop.h"

#include "base/AnswerWriters.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "platform/Process.h"
#include "program/RequestChannel.h"
#include "program/RequestThread.h"
#include "traced/Backtrace.h"
#include "traced/Exceptions.h"

#include <cstdint>
#include <iostream>
#include <optional>

namespace {

constexpr const char* kLabel = "main";

// The last answer after an exception: straight to standard output, past the
// console lock, when every other writer is gone.
void WriteLastAnswer(const std::string& text)
{
    std::cout << text << '\n' << std::flush;
}

// Waking a request thread blocked in a read: tries, and the pause after each.
constexpr int kWakeAttempts = 10;
constexpr int kWakePauseMs = 20;

// Until the request thread has deleted the controller and finished. A
// back-end error while it waits for the host: its read is cut short where
// the system can, so that it closes the instrument itself; where it cannot,
// the instrument is closed here, as the program must end without another
// line.
void AwaitTheInstrumentThread(ILineSource& input, RequestChannel& channel)
{
    for (int attempt = 0;; ++attempt) {
        if (channel.WaitForTheEnd() == RequestChannel::End::Finished)
            return;
        if (attempt < kWakeAttempts && input.Interrupt()) {
            channel.WaitFinishedFor(kWakePauseMs);
            continue;
        }
        if (std::unique_ptr<CControllerBase> orphan = channel.TakeOver()) {
            orphan.reset();
            return;
        }
    }
}

} // namespace

int RunChromavane(ILineSource& input, const ControllerBuilder& build)
{
    platform::KeepAwake(true);
    int exitCode = 0;
    const auto channel = std::make_shared<RequestChannel>();
    // Outlives the handler region: a request thread still blocked in a read
    // is let go only after the last answer was written.
    std::optional<RequestThread> instrument;
    try {
        instrument.emplace(input, build, channel);
        AwaitTheInstrumentThread(input, *channel);
        // An error of a request, of the start or of a back-end thread.
        channel->RethrowFatal();
        if (channel->Refused())
            exitCode = 1;
    } catch (const std::exception& e) {
        WriteLastAnswer("-1,Unknown");
        CORVID_LOG(kLabel, "-1,Unknown");
        CORVID_LOG(kLabel, e.what());
        traced::PrintBacktrace(traced::TraceOf(e));
        exitCode = 1;
    } catch (std::int32_t code) {
        const auto bits = static_cast<unsigned>(code);
        WriteLastAnswer(corvid::FormatString("-1,TESK1 error %#x", bits));
        CORVID_LOG(kLabel, corvid::FormatString("-1,TESK1 error 0x%x", bits));
        exitCode = 2;
    } catch (...) {
        WriteLastAnswer("-1,Unknown error");
        CORVID_LOG(kLabel, "-1,Unknown error");
        exitCode = 4;
    }
    CORVID_LOG(kLabel, corvid::FormatString("request completed: %d", exitCode));
    platform::KeepAwake(false);
    return exitCode;
}
