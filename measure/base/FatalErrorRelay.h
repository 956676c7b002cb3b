// Hands an error raised on a back-end thread to the request thread, which
// ends the program with the same last answer its request loop gives for that
// error. The first error wins; later ones are dropped, since the program ends
// with the first.
#pragma once

#include <exception>
#include <functional>
#include <mutex>

class FatalErrorRelay {
public:
    using Sink = std::function<void(std::exception_ptr)>;

    // The request loop's receiver; an error raised before it was attached is
    // delivered at once. The sink is called without the relay's lock held.
    void Attach(const Sink& sink);
    void Raise(std::exception_ptr error);
    bool Raised() const;
    std::exception_ptr Pending() const;

private:
    mutable std::mutex mutex_;
    Sink sink_;
    std::exception_ptr error_;
};
