// Where the request thread and the main thread meet. The request thread
// reads each line and runs its request itself, so a request costs one
// wake-up; the main thread waits for the end of the loop or for an error of
// a back-end thread, whichever comes first, and then ends the program while
// the request thread may still be blocked in a read.
#pragma once

#include "base/ControllerBase.h"

#include <condition_variable>
#include <exception>
#include <mutex>

class RequestChannel {
public:
    // Main thread, once: the running controller that requests go to from now
    // on, or nullptr when there is none. Later calls change nothing.
    void HandOver(CControllerBase* controller);
    // Request thread, with a line to run: waits for the hand-over; nullptr
    // when there is no controller, and then the loop ends.
    CControllerBase* AwaitController();
    // Back-end threads: an error that ends the program. The first error wins.
    void PostFatal(std::exception_ptr error);

    // Request thread, around each request: false once the main thread has
    // taken over, and then the request thread must not touch the controller.
    bool BeginRequest();
    void EndRequest();
    // Request thread: its loop has ended, with the error of a request if any.
    void Finish(std::exception_ptr error);

    // Main thread: waits for the end of the loop or for an error, lets no
    // request begin from then on and waits for the one running. True when
    // the request thread has finished (it can be joined); else it is blocked
    // in a read or about to find that no request may begin.
    bool WaitForTheEnd();
    bool Finished() const;
    // Raises the error, if any.
    void RethrowFatal() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    std::condition_variable idle_;
    std::condition_variable handedOver_;
    bool handed_ = false;
    CControllerBase* controller_ = nullptr;
    bool busy_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    std::exception_ptr fatal_;
};
