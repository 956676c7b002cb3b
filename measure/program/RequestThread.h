// The thread that reads the request lines and runs each request, so that a
// request costs one wake-up, while the main thread stays free to end the
// program on an error of a back-end thread even when no line comes.
#pragma once

#include "base/ControllerBase.h"
#include "program/LineSource.h"
#include "program/RequestChannel.h"

#include <memory>
#include <thread>

class RequestThread {
public:
    // Starts reading at once, before there is a controller: started right
    // after the Init line, the thread's start overlaps the building of the
    // controller, and an input that ends meanwhile is seen by then. A line
    // that comes early waits for Serve. The source must outlive the
    // process's use of it: standard input does.
    RequestThread(ILineSource& source, std::shared_ptr<RequestChannel> channel);
    // Requests go to the controller, which runs, from now on, until it stops
    // running, the input ends or a request raises.
    void Serve(CControllerBase& controller);
    // Call after channel->WaitForTheEnd() when serving. Without Serve, no
    // request runs. Joins the thread when it has finished. One still blocked
    // in a read cannot be woken portably; it is let go and ends with the
    // process (it holds the channel itself, no runtime lock while it waits,
    // and never touches the controller again).
    ~RequestThread();

    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

private:
    std::shared_ptr<RequestChannel> channel_;
    std::thread thread_;
};
