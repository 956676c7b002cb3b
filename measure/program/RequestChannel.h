// Where the request thread and the main thread meet. The request thread is
// the instrument's thread: it reads the Init line, builds the controller,
// reads each further line and runs its request itself (so a request costs
// one wake-up), and deletes the controller. The main thread waits for the
// end of that thread's work or for an error of a back-end thread.
//
// A back-end error while the request thread is inside a request, or between
// two, is seen by the request thread before its next read: it deletes the
// controller itself. While it is blocked in a read, the main thread first
// tries to cut that read short, so that the request thread deletes the
// controller all the same; only where that cannot be done (Wine's reads of
// a pipe) does the main thread take the controller over and delete it, so
// that the program still ends when the host is silent. The request thread
// then never touches the controller again.
#pragma once

#include "base/ControllerBase.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

class RequestChannel {
public:
    // Request thread: the ready controller, which the channel keeps from now
    // on; the thread uses it through the pointer answered.
    CControllerBase* Install(std::unique_ptr<CControllerBase> controller);
    // Request thread, before each read: false when a back-end error is
    // pending, and then the thread closes the controller instead of reading.
    bool BeginRead();
    // Request thread, after each read: false when the main thread took the
    // controller over meanwhile; the thread must then touch nothing of it.
    bool EndRead();
    // Request thread: the controller back, to delete it on this thread.
    std::unique_ptr<CControllerBase> Uninstall();
    // Back-end threads: an error that ends the program. The first error wins.
    void PostFatal(std::exception_ptr error);
    // Request thread, last: its work has ended, with the error of a request
    // (or of the start) if any; refused when the Init line was answered 2.
    void Finish(std::exception_ptr error, bool refused);

    enum class End { Finished, ErrorWhileReading };
    // Main thread: waits until the request thread has finished, or until an
    // error is pending while that thread is in a read.
    End WaitForTheEnd();
    // Main thread: waits at most ms for the request thread to finish.
    void WaitFinishedFor(int ms);
    // Main thread: the controller, for the caller to delete, when the request
    // thread is still in its read; nullptr when it has come out (it then
    // deletes the controller itself) or has finished.
    std::unique_ptr<CControllerBase> TakeOver();
    bool Finished() const;
    bool Refused() const;
    // Raises the error, if any.
    void RethrowFatal() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::unique_ptr<CControllerBase> controller_;
    bool reading_ = false;
    bool takenOver_ = false;
    bool finished_ = false;
    bool refused_ = false;
    std::exception_ptr fatal_;
};
