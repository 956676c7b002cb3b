/*
 * Pumps lines from the source into the channel until a read fails, then pushes the end; the thread
 * shares ownership of the channel only.
 */
#include "program/LineReaderThread.h"

LineReaderThread::LineReaderThread(ILineSource& source, std::shared_ptr<RequestChannel> channel)
    : channel_(channel)
{
    thread_ = std::thread([&source, channel] {
        std::string line;
        while (source.ReadLine(line))
            channel->PushLine(line);
        channel->PushEnd();
    });
}

LineReaderThread::~LineReaderThread()
{
    if (channel_->InputEnded())
        thread_.join();
    else
        thread_.detach();
}
