// The program from its Init line to its exit code, with controllers of the
// tests' own, including errors raised on back-end threads while the request
// thread waits for input.
#include "TestSupport.h"

#include "base/AnswerWriters.h"
#include "corvid/String.h"
#include "program/RequestLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using namespace testsupport;

namespace {

// Lines handed out as the test provides them; a read blocks until there is
// a line or the source is closed, like standard input with the host silent.
//
// The program lets its request thread go while it may still read (standard
// input outlives the program), so a source must outlive every run that used
// it: NewSource keeps each one for the whole test program.
class ScriptedLines : public ILineSource {
public:
    ScriptedLines(std::vector<std::string> lines, bool closed, bool interruptible)
        : lines_(lines.begin(), lines.end()), closed_(closed), interruptible_(interruptible)
    {
    }

    bool ReadLine(std::string& line) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || interrupted_ || !lines_.empty(); });
        const bool got = !interrupted_ && !lines_.empty();
        if (got) {
            line = lines_.front();
            lines_.pop_front();
            changed_.notify_all();
        }
        return got;
    }

    // Like standard input where the system can cut a read short; the
    // others stay blocked, as standard input under Wine.
    bool Interrupt() override
    {
        if (!interruptible_)
            return false;
        std::lock_guard<std::mutex> lock(mutex_);
        interrupted_ = true;
        changed_.notify_all();
        return true;
    }

    // Until every line given so far has been read.
    void WaitUntilRead()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return lines_.empty(); });
    }

    // A last line, then the end.
    void Close(const std::string& lastLine = "")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!lastLine.empty())
            lines_.push_back(lastLine);
        closed_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> lines_;
    bool closed_;
    const bool interruptible_;
    bool interrupted_ = false;
};

ScriptedLines& NewSource(std::vector<std::string> lines, bool closed = true,
                         bool interruptible = true)
{
    // Never destroyed: a reader let go may call in until the process ends.
    static auto* const sources = new std::deque<ScriptedLines>();
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    return sources->emplace_back(std::move(lines), closed, interruptible);
}

struct Oddity {};

// A controller whose requests raise what the test asks for, on the request
// thread (OpenDevice) or on a worker thread of its own (StartScan).
class RaisingController : public TestController {
public:
    RaisingController(const InitParams& params, std::function<void()> raise)
        : TestController(params), raise_(std::move(raise))
    {
    }
    ~RaisingController() override
    {
        if (worker_.joinable())
            worker_.join();
        WriteResult(L"Closed", 0);
    }

    int OpenDevice() override
    {
        raise_();
        return 0;
    }

    // A back-end thread fails while the request still runs: the request ends
    // before the controller is deleted.
    int Calibration() override
    {
        std::thread([this] {
            RunBackendStep([this] {
                raise_();
                return 0;
            });
        }).join();
        WriteResult(L"Calibration", PendingFatalError() ? 0 : 1);
        return 0;
    }

    int StartScan() override
    {
        WriteResultValue(L"StartScan", 0, 1);
        worker_ = std::thread([this] {
            RunBackendStep([this] {
                raise_();
                return 0;
            });
        });
        return 0;
    }

private:
    std::function<void()> raise_;
    std::thread worker_;
};

struct RunResult {
    int exitCode;
    std::vector<std::string> lines;
};

class RequestLoopTest : public ::testing::Test {
protected:
    std::string InitLine(int type = 8, const std::string& tail = "") const
    {
        return "Init," + std::to_string(type) + ",1,0,2,0,142,0,0," +
               corvid::String(work.Wide()).ToEncoded() + tail;
    }

    RunResult Run(ILineSource& input, const ControllerBuilder& build)
    {
        CapturedOutput output;
        const int code = RunChromavane(input, build);
        return {code, output.Lines()};
    }

    RunResult Run(const std::vector<std::string>& lines, const ControllerBuilder& build)
    {
        return Run(NewSource(lines), build);
    }

    static ControllerBuilder Plain()
    {
        return [](const InitParams& params) { return std::make_unique<TestController>(params); };
    }

    static ControllerBuilder Raising(const std::function<void()>& raise)
    {
        return [raise](const InitParams& params) {
            return std::make_unique<RaisingController>(params, raise);
        };
    }

    TempFolder work;
};

} // namespace

TEST_F(RequestLoopTest, RefusedInitLines)
{
    const std::vector<std::vector<std::string>> inputs = {
        {},
        {"Init,8,1,0,2,0,142,0,0"},
        {InitLine(8, ",a,b")},
        {"init" + InitLine().substr(4)},
        {"Init,8,1,0,3,0,142,0,0,x"},
        {InitLine(11)},
    };
    for (const auto& input : inputs) {
        const RunResult result = Run(input, [](const InitParams& params) {
            return params.instrumentType == 11 ? nullptr : std::make_unique<TestController>(params);
        });
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.lines, (std::vector<std::string>{"2,Init"}));
    }
    // A controller that is not ready is deleted without serving.
    TempFolder other;
    const std::string missingFolder =
        "Init,8,1,0,2,0,142,0,0," + corvid::String(other.File(L"missing")).ToEncoded();
    const RunResult notReady = Run({missingFolder, "OpenDevice"}, Raising([] {}));
    EXPECT_EQ(notReady.exitCode, 1);
    EXPECT_EQ(notReady.lines, (std::vector<std::string>{"2,Init", "0,Closed"}));
}

TEST_F(RequestLoopTest, ServesUntilExitOrTheEndOfInput)
{
    const RunResult exited = Run({InitLine(), "End", "Exit", "End"}, Plain());
    EXPECT_EQ(exited.exitCode, 0);
    EXPECT_EQ(exited.lines, (std::vector<std::string>{"0,Init", "0,End"}));
    const RunResult ended = Run({InitLine(), "Nothing", "End"}, Plain());
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.lines, (std::vector<std::string>{"0,Init", "99,UnknownRequest", "0,End"}));
}

// Building, every request and deleting reach a controller on one thread,
// whether the loop ends by Exit, by the end of the input, by a request's
// error or by a back-end thread's error during a request, and whether or not
// the controller was ready.
TEST_F(RequestLoopTest, TheControllerLivesOnOneThread)
{
    struct Seen {
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        void Add()
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
    };
    class Recording : public RaisingController {
    public:
        // raises: OpenDevice and the StartScan worker throw after they
        // recorded their thread.
        Recording(const InitParams& params, Seen& seen, bool raises = false)
            : RaisingController(params,
                                [&seen, raises] {
                                    seen.Add();
                                    if (raises)
                                        throw std::runtime_error("worker");
                                }),
              seen_(seen)
        {
            seen_.Add();
        }
        ~Recording() override { seen_.Add(); }
        int End() override
        {
            seen_.Add();
            throw std::runtime_error("end");
        }
        // A back-end thread fails during the request: the request thread
        // still deletes the controller, before its next read.
        int Calibration() override
        {
            std::thread([this] {
                RunBackendStep([]() -> int { throw std::runtime_error("calibration"); });
            }).join();
            return 0;
        }

    private:
        Seen& seen_;
    };
    TempFolder other;
    const std::string missingFolder =
        "Init,8,1,0,2,0,142,0,0," + corvid::String(other.File(L"missing")).ToEncoded();
    const struct {
        std::vector<std::string> lines;
        std::size_t calls; // building, requests, deleting
    } cases[] = {
        {{InitLine(), "OpenDevice", "OpenDevice", "Exit"}, 4},
        {{InitLine(), "OpenDevice"}, 3},
        {{InitLine(), "OpenDevice", "End", "OpenDevice"}, 4},
        {{InitLine(), "Calibration", "OpenDevice"}, 2},
        {{missingFolder, "OpenDevice"}, 2},
    };
    for (const auto& c : cases) {
        Seen seen;
        Run(c.lines, [&seen](const InitParams& params) {
            return std::make_unique<Recording>(params, seen);
        });
        ASSERT_EQ(seen.threads.size(), c.calls) << c.lines.back();
        for (const std::thread::id& thread : seen.threads)
            EXPECT_EQ(thread, seen.threads.front()) << c.lines.back();
    }
    // A worker fails while the host is silent: the request thread's read is
    // cut short and it deletes the controller itself.
    Seen seen;
    ScriptedLines& silentHost = NewSource({InitLine(), "StartScan"}, false);
    const RunResult result = Run(silentHost, [&seen](const InitParams& params) {
        return std::make_unique<Recording>(params, seen, true);
    });
    silentHost.Close();
    EXPECT_EQ(result.lines.back(), "-1,Unknown");
    ASSERT_EQ(seen.threads.size(), 3u); // building, the worker's step, deleting
    EXPECT_EQ(seen.threads[2], seen.threads[0]);
    EXPECT_NE(seen.threads[1], seen.threads[0]);
}

TEST_F(RequestLoopTest, ModelCode124IsModel142)
{
    InitParams seen;
    Run({"Init,8,8,0,2,0,124,0,0," + corvid::String(work.Wide()).ToEncoded()},
        [&seen](const InitParams& params) {
            seen = params;
            return std::make_unique<TestController>(params);
        });
    EXPECT_EQ(seen.modelCode, 142);
    EXPECT_EQ(seen.workFolder, work.Wide());
}

// The same last answer and exit code whether the error comes from a request
// on the request thread or from a back-end thread while the request thread
// waits for the host.
TEST_F(RequestLoopTest, LastAnswersAfterAnError)
{
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string answer;
        int exitCode;
    } cases[] = {
        {"standard", [] { throw std::logic_error("page overflow"); }, "-1,Unknown", 1},
        {"stoi", [] { (void)std::stoi("x"); }, "-1,Unknown", 1},
        {"status", [] { throw static_cast<std::int32_t>(0x1004); }, "-1,TESK1 error 0x1004", 2},
        {"status 0", [] { throw static_cast<std::int32_t>(0); }, "-1,TESK1 error 0", 2},
        {"negative", [] { throw static_cast<std::int32_t>(-2); }, "-1,TESK1 error 0xfffffffe", 2},
        {"other", [] { throw Oddity{}; }, "-1,Unknown error", 4},
    };
    for (const auto& c : cases) {
        // The controller is gone (its "0,Closed") before the last answer.
        const std::vector<std::string> expected = {"0,Init", "0,Closed", c.answer};
        const RunResult onRequest = Run({InitLine(), "OpenDevice", "End"}, Raising(c.raise));
        EXPECT_EQ(onRequest.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(onRequest.lines, expected) << c.what;

        // A worker fails while the host is silent: whether the request
        // thread's read can be cut short or not, the program ends.
        for (const bool interruptible : {true, false}) {
            ScriptedLines& silentHost = NewSource({InitLine(), "StartScan"}, false, interruptible);
            const RunResult onWorker = Run(silentHost, Raising(c.raise));
            // A request thread let go in its read gets a line after the
            // controller is gone: it must not run it.
            silentHost.Close("OpenDevice");
            EXPECT_EQ(onWorker.exitCode, c.exitCode) << c.what << interruptible;
            EXPECT_EQ(onWorker.lines,
                      (std::vector<std::string>{"0,Init", "0,StartScan,1", "0,Closed", c.answer}))
                << c.what << interruptible;
        }
    }
}

TEST_F(RequestLoopTest, AnErrorDuringARequestEndsTheProgramAfterTheRequest)
{
    ScriptedLines& silentHost = NewSource({InitLine(), "Calibration"}, false);
    const RunResult result =
        Run(silentHost, Raising([] { throw static_cast<std::int32_t>(0x21); }));
    silentHost.Close();
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.lines, (std::vector<std::string>{"0,Init", "0,Calibration", "0,Closed",
                                                      "-1,TESK1 error 0x21"}));
}

TEST_F(RequestLoopTest, AnErrorOfAWorkerStoppedByExitStillEndsTheProgram)
{
    const RunResult result = Run({InitLine(), "StartScan", "Exit"},
                                 Raising([] { throw static_cast<std::int32_t>(0x33); }));
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.lines.back(), "-1,TESK1 error 0x33");
}
