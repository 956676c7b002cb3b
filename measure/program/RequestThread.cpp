#include "program/RequestThread.h"

#include "base/AnswerWriters.h"
#include "corvid/Log.h"
#include "corvid/Text.h"

#include <optional>
#include <utility>

namespace {

constexpr const char* kLabel = "main";

// The requests of the running controller until it stops running or the
// input ends; false when the main thread took the controller over during a
// read, and then nothing of it may be touched.
bool ServeRequests(ILineSource& source, RequestChannel& channel, CControllerBase& controller)
{
    std::string line;
    while (controller.IsRunning() && channel.BeginRead()) {
        const bool got = source.ReadLine(line);
        if (!channel.EndRead())
            return false;
        if (!got)
            break;
        CORVID_LOG(kLabel, corvid::FormatString("request recv: %s", line.c_str()));
        controller.Dispatch(line);
    }
    return true;
}

// Everything from the Init line to the deletion of the controller.
void RunInstrument(ILineSource& source, const ControllerBuilder& build,
                   const std::shared_ptr<RequestChannel>& channel)
{
    std::exception_ptr error;
    bool refused = false;
    try {
        std::unique_ptr<CControllerBase> controller;
        if (const std::optional<InitParams> params = ReadInitLine(source))
            controller = build(*params);
        if (controller && controller->CheckReady()) {
            controller->SetFatalErrorSink(
                [channel](std::exception_ptr fatal) { channel->PostFatal(fatal); });
            WriteResult(L"Init", 0);
            CControllerBase* const running = channel->Install(std::move(controller));
            try {
                if (!ServeRequests(source, *channel, *running))
                    return; // the main thread closed the instrument
            } catch (...) {
                // A request failed: the controller is deleted here, before
                // the main thread writes the last answer.
                channel->Uninstall().reset();
                throw;
            }
            channel->Uninstall().reset();
        } else {
            WriteResult(L"Init", 2);
            refused = true;
        }
    } catch (...) {
        error = std::current_exception();
    }
    channel->Finish(error, refused);
}

} // namespace

RequestThread::RequestThread(ILineSource& source, ControllerBuilder build,
                             std::shared_ptr<RequestChannel> channel)
    : channel_(std::move(channel))
{
    thread_ = std::thread([&source, build = std::move(build), channel = channel_] {
        RunInstrument(source, build, channel);
    });
}

RequestThread::~RequestThread()
{
    if (channel_->Finished())
        thread_.join();
    else
        thread_.detach();
}
