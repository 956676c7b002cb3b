// The instrument's thread: reads the Init line, builds the controller it
// names, reads the request lines and runs each request, and deletes the
// controller, all on one thread, for the instrument libraries that care
// which thread builds, asks and closes them. The main thread stays free to
// end the program on an error of a back-end thread even when no line comes.
#pragma once

#include "program/CreateController.h"
#include "program/LineSource.h"
#include "program/RequestChannel.h"

#include <memory>
#include <thread>

class RequestThread {
public:
    // Starts at once. The source must outlive the process's use of it:
    // standard input does.
    RequestThread(ILineSource& source, ControllerBuilder build,
                  std::shared_ptr<RequestChannel> channel);
    // Call once the thread has finished or the controller was taken over.
    // Joins the thread when it has finished. One still blocked in a read
    // that could not be cut short (Wine) is let go and ends with the process
    // (it holds the channel itself, no runtime lock while it waits, and never
    // touches the controller again).
    ~RequestThread();

    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

private:
    std::shared_ptr<RequestChannel> channel_;
    std::thread thread_;
};
