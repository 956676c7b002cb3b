/*
 * Checks that exceptions of the traced namespace carry the addresses of the stack they were made
 * on, and that these addresses turn into readable lines. A trace is captured on construction,
 * survives copying, is found again from a plain std::exception by TraceOf, and is written line by
 * line through FormatFrame and PrintBacktrace. Whether a line names a symbol depends on
 * platform::SymbolEngineReady(), so the tests accept bare addresses where the engine is not ready,
 * except on Windows, where it has to be.
 */
#include "traced/Backtrace.h"
#include "corvid/Text.h"
#include "platform/StackTrace.h"
#include "traced/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cinttypes>
#include <regex>
#include <stdexcept>
#include <string>

using ::testing::HasSubstr;

// Outside any namespace and with external linkage, so the symbol engine can
// name it.
__attribute__((noinline)) int CorvidTestSymbolTarget(int x)
{
    return x * 3 + 1;
}

namespace {

// An address, then ": name +0xoffset" or ": ???", or nothing more when the
// symbol engine is not ready.
const std::regex kFrameLine("[0-9A-F]{8,}(: \\?\\?\\?|: .+ \\+0x[0-9a-f]+)?");

traced::runtime_error CaughtBadCid()
{
    try {
        throw traced::runtime_error("bad CID file");
    } catch (const traced::runtime_error& e) {
        // Returns a copy, since the thrown object ends with the handler. The declared type is the
        // full traced class, so the trace is copied along with the message.
        return e;
    }
}

TEST(TracedException, CarriesTheMessageAndATraceThatStartsInTheCapturingConstructor)
{
    try {
        throw traced::runtime_error("bad CID file");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "bad CID file");
        const traced::backtrace* trace = traced::TraceOf(e);
        ASSERT_NE(trace, nullptr);
        ASSERT_FALSE(trace->frames().empty());
        std::string first = traced::FormatFrame(trace->frames()[0]);
        EXPECT_TRUE(std::regex_match(first, kFrameLine)) << first;
#ifdef _WIN32
        // Windows and Wine both bring the symbol engine up: bare addresses
        // there mean the lookup is broken.
        ASSERT_TRUE(platform::SymbolEngineReady());
#endif
        // The innermost address comes first, and it lies in the constructor that captured the
        // trace.
        if (platform::SymbolEngineReady()) {
            EXPECT_THAT(first, HasSubstr(": traced::backtrace::backtrace() +0x"))
                << "whole trace:\n"
                << [&] {
                       // This lambda runs only when the expectation fails, because the macro
                       // evaluates what is streamed into it in the failure case alone.
                       std::string all;
                       for (void* a : trace->frames()) {
                           all += traced::FormatFrame(a) + "\n";
                       }
                       return all;
                   }();
        }
    }
}

TEST(TracedException, EachClassHasItsStandardBaseAndATrace)
{
    // Takes the exception as std::exception, so the trace must be found from the base class. Each
    // handler below names the standard class, which proves the inheritance. A failed ASSERT leaves
    // only this lambda, not the test.
    auto check = [](const std::exception& e, const char* message) {
        EXPECT_STREQ(e.what(), message);
        ASSERT_NE(traced::TraceOf(e), nullptr);
        EXPECT_FALSE(traced::TraceOf(e)->frames().empty());
    };
    try {
        throw traced::logic_error("page overflow");
    } catch (const std::logic_error& e) {
        check(e, "page overflow");
    }
    try {
        throw traced::invalid_argument(std::string("request error"));
    } catch (const std::invalid_argument& e) {
        check(e, "request error");
    }
    try {
        throw traced::out_of_range("Page number is incorrect.3");
    } catch (const std::out_of_range& e) {
        check(e, "Page number is incorrect.3");
    }
    try {
        throw traced::runtime_error("ini file broken.");
    } catch (const std::runtime_error& e) {
        check(e, "ini file broken.");
    }
}

TEST(TracedException, CopyKeepsMessageAndAddresses)
{
    traced::runtime_error original = CaughtBadCid();
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is under test.
    traced::runtime_error copy(original);
    EXPECT_STREQ(copy.what(), "bad CID file");
    EXPECT_EQ(copy.frames(), original.frames());
    // Assigning the exception to a plain backtrace takes over just its trace part.
    traced::backtrace assigned;
    assigned = original;
    EXPECT_EQ(assigned.frames(), original.frames());
}

TEST(TracedException, StandardExceptionWithoutTheMixInHasNoTrace)
{
    try {
        (void)std::stoi("x");
    } catch (const std::exception& e) {
        // std::stoi throws the library's own std::invalid_argument, so the search for a trace must
        // end in null and not in a wrong pointer.
        EXPECT_EQ(traced::TraceOf(e), nullptr);
    }
}

// Recurses without letting the compiler fold the calls away.
__attribute__((noinline)) std::size_t DepthOfTraceAt(int depth)
{
    if (depth == 0) {
        return traced::backtrace().frames().size();
    }
    // The result is held in a variable and the barrier follows the call, so the call cannot become
    // a tail call. Otherwise the levels could share one stack frame and the trace would be too
    // short for the test.
    std::size_t frames = DepthOfTraceAt(depth - 1);
    asm volatile("" ::: "memory");
    return frames;
}

TEST(Backtrace, DeepStackKeepsOnlyTheInnermostThirtyTwoAddresses)
{
    // Forty levels exceed the limit of 32, so the trace is cut to exactly that number. The second
    // check shows that a shallow stack yields fewer, so the count is not simply always the limit.
    EXPECT_EQ(DepthOfTraceAt(40), traced::backtrace::kMaxFrames);
    EXPECT_LT(DepthOfTraceAt(0), traced::backtrace::kMaxFrames);
}

TEST(FormatFrame, AddressIsEightUpperCaseDigitsAtLeastAndZeroGivesNothing)
{
    EXPECT_EQ(traced::FormatFrame(nullptr), "");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address that no symbol has.
    std::string line = traced::FormatFrame(reinterpret_cast<const void*>(std::uintptr_t{0xAB0}));
    if (platform::SymbolEngineReady()) {
        // 0xAB0 has three digits and is padded to eight.
        EXPECT_EQ(line, "00000AB0: ???");
    } else {
        EXPECT_EQ(line, "00000AB0");
    }
}

TEST(FormatFrame, NamesTheSymbolAndTheOffsetInLowerCaseHex)
{
    if (!platform::SymbolEngineReady()) {
        GTEST_SKIP() << "no symbol engine";
    }
    EXPECT_EQ(CorvidTestSymbolTarget(1), 4);
    const char* start = reinterpret_cast<const char*>(&CorvidTestSymbolTarget);
    // Three bytes past the start must still be attributed to the function, with the distance shown
    // as +0x3.
    std::string line = traced::FormatFrame(start + 3);
    EXPECT_THAT(line, HasSubstr(": CorvidTestSymbolTarget"));
    EXPECT_THAT(line, ::testing::EndsWith(" +0x3"));
    EXPECT_TRUE(std::regex_match(line, kFrameLine)) << line;
    EXPECT_EQ(line.substr(0, line.find(':')),
              corvid::FormatString("%08" PRIXPTR, reinterpret_cast<std::uintptr_t>(start + 3)));
}

TEST(PrintBacktrace, OneLinePerNonZeroAddressThenNothingForNone)
{
    traced::runtime_error e = CaughtBadCid();
    // Built from the same FormatFrame, so this test covers which addresses are printed, their
    // order and the line ends, not the text of a line.
    std::string expected;
    for (void* address : e.frames()) {
        if (address != nullptr) {
            expected += traced::FormatFrame(address) + "\n";
        }
    }
    ::testing::internal::CaptureStderr();
    traced::PrintBacktrace(&e);
    // A null exception adds nothing to the captured output.
    traced::PrintBacktrace(nullptr);
    std::string printed = ::testing::internal::GetCapturedStderr();
    // A text stream on Windows writes a carriage return before each line feed.
    std::erase(printed, '\r');
    EXPECT_EQ(printed, expected);
    EXPECT_FALSE(printed.empty());
    // FormatFrame gives an empty text for a zero address, so printing one would show as an empty
    // line.
    EXPECT_EQ(printed.find("\n\n"), std::string::npos);
}

} // namespace
