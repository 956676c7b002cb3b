#include "program/RequestThread.h"

#include "corvid/Log.h"
#include "corvid/Text.h"

namespace {

constexpr const char* kLabel = "main";

// One request under the channel's watch; false when the loop must end.
bool RunRequest(CControllerBase& controller, RequestChannel& channel, const std::string& line)
{
    if (!channel.BeginRequest())
        return false;
    bool running = false;
    try {
        CORVID_LOG(kLabel, corvid::FormatString("request recv: %s", line.c_str()));
        controller.Dispatch(line);
        running = controller.IsRunning();
    } catch (...) {
        channel.EndRequest();
        throw;
    }
    channel.EndRequest();
    return running;
}

void ServeRequests(ILineSource& source, CControllerBase& controller, RequestChannel& channel)
{
    std::string line;
    std::exception_ptr error;
    try {
        // The controller runs when the thread starts; from here on it is
        // touched only inside a request.
        bool running = true;
        while (running && source.ReadLine(line))
            running = RunRequest(controller, channel, line);
    } catch (...) {
        error = std::current_exception();
    }
    channel.Finish(error);
}

} // namespace

RequestThread::RequestThread(ILineSource& source, CControllerBase& controller,
                             std::shared_ptr<RequestChannel> channel)
    : channel_(channel)
{
    thread_ = std::thread(
        [&source, &controller, channel] { ServeRequests(source, controller, *channel); });
}

RequestThread::~RequestThread()
{
    if (channel_->Finished())
        thread_.join();
    else
        thread_.detach();
}
