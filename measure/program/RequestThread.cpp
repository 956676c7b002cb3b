#include "program/RequestThread.h"

#include "corvid/Log.h"
#include "corvid/Text.h"

#include <utility>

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

void ServeRequests(ILineSource& source, RequestChannel& channel)
{
    std::string line;
    std::exception_ptr error;
    try {
        // The controller runs when it is handed over; from then on it is
        // touched only inside a request.
        bool running = true;
        while (running && source.ReadLine(line)) {
            CControllerBase* const controller = channel.AwaitController();
            running = controller != nullptr && RunRequest(*controller, channel, line);
        }
    } catch (...) {
        error = std::current_exception();
    }
    channel.Finish(error);
}

} // namespace

RequestThread::RequestThread(ILineSource& source, std::shared_ptr<RequestChannel> channel)
    : channel_(std::move(channel))
{
    thread_ = std::thread([&source, channel = channel_] { ServeRequests(source, *channel); });
}

void RequestThread::Serve(CControllerBase& controller)
{
    channel_->HandOver(&controller);
}

RequestThread::~RequestThread()
{
    // Without a controller handed over, a line read meanwhile ends the loop.
    channel_->HandOver(nullptr);
    if (channel_->Finished())
        thread_.join();
    else
        thread_.detach();
}
