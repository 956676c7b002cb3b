// What the request thread waits for: the next request line, the end of the
// input, or an error of a back-end thread that ends the program. An error
// overtakes lines that are still waiting.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>

class RequestChannel {
public:
    struct Item {
        enum class Kind { Line, End, Fatal };
        Kind kind = Kind::End;
        std::string line;
        std::exception_ptr error;
    };

    void PushLine(std::string line);
    void PushEnd();
    void PostFatal(std::exception_ptr error);

    // Blocks until there is something.
    Item Next();
    bool InputEnded() const;
    // Raises the posted error, if any.
    void RethrowFatal() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool ended_ = false;
    std::exception_ptr fatal_;
};
