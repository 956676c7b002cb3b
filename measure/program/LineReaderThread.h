// Reads request lines on a thread of its own and queues them, so that the
// request thread can wait for a line and for a back-end's fatal error at once.
#pragma once

#include "program/LineSource.h"
#include "program/RequestChannel.h"

#include <memory>
#include <thread>

class LineReaderThread {
public:
    // The source must outlive the process's use of it: standard input does.
    LineReaderThread(ILineSource& source, std::shared_ptr<RequestChannel> channel);
    // Joins the reader when the input has ended. A reader still blocked in a
    // read cannot be woken portably; it is let go and ends with the process
    // (it holds the channel itself, and no runtime lock while it waits).
    ~LineReaderThread();

    LineReaderThread(const LineReaderThread&) = delete;
    LineReaderThread& operator=(const LineReaderThread&) = delete;

private:
    std::shared_ptr<RequestChannel> channel_;
    std::thread thread_;
};
