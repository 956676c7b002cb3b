// What the table tests share: a handler that records what the back-end
// reports from its threads, and waiting for a condition without a timed
// test (the condition is polled; the limit only ends a hung test).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/InstrumentEventHandlers.h"

namespace table {

struct Line {
    int code;
    SpectrumList spectra;
};

struct Position {
    int code;
    int count;
};

class RecordingHandler : public II1iO3EventHandler {
public:
    void OnDisconnectDevice(int code) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disconnects_.push_back(code);
    }

    int OnScanLine(int code, int pass, int passCount, SpectrumList& spectra) override
    {
        EXPECT_EQ(pass, 1);
        EXPECT_EQ(passCount, 1);
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back({code, spectra});
        return code != 0 ? code : verdict.load();
    }

    void OnMeasurePosition(int code, int cornerCount) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        positions_.push_back({code, cornerCount});
    }

    std::vector<Line> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<Position> Positions()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return positions_;
    }
    std::vector<int> Disconnects()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return disconnects_;
    }

    std::atomic<int> verdict{0};

private:
    std::mutex mutex_;
    std::vector<Line> lines_;
    std::vector<Position> positions_;
    std::vector<int> disconnects_;
};

// True as soon as the condition holds; false after 20 s.
inline bool WaitUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace table
