// One exchange of the spectrometer SDK against an I/O library that answers
// reads from the fuzzer's bytes: statuses, short reads, event bytes and time
// spent are all the input's choice. The exchange must end, never read or
// write past a buffer, and hand out either a reply of exactly the expected
// size or a failure.
#include "ManualClock.h"
#include "orvel/CommandBuilder.h"
#include "orvel/Common/IoServiceAgent.h"
#include "orvel/Device.h"
#include "platform/Time.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Script {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    int reads = 0;

    std::uint8_t Next() { return at < size ? data[at++] : 0; }
};

Script script;

corvid::test::ManualClock fuzzClock;

OrvelIoStatus Write(std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t)
{
    return script.Next() == 0xEE ? 4 : 0;
}

OrvelIoStatus Read(std::uint32_t, std::uint8_t* buffer, std::uint32_t count, std::uint32_t)
{
    ++script.reads;
    const std::uint8_t control = script.Next();
    fuzzClock.now += static_cast<std::uint64_t>(control & 0x0F) * 100; // up to 1.5 s per read
    if ((control & 0xF0) == 0xF0)
        return control & 0x0F; // a library status
    std::uint32_t stored = 0;
    const bool shortRead = (control & 0x10) != 0;
    const std::uint32_t wanted = shortRead ? count / 2 : count;
    while (stored < wanted && script.at < script.size)
        buffer[stored++] = script.Next();
    return stored == count ? 0 : 3;
}

void Ignore(std::uint32_t, std::int32_t) {}

OrvelIoStatus Open(std::uint32_t, std::uint32_t* handle, OrvelIoEventRegistration*)
{
    *handle = 1;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const std::size_t sizes[] = {10, 12, 33, 152};
    const std::size_t replySize = sizes[data[0] & 3];
    script = Script{data + 1, size - 1};
    platform::SetClock(&fuzzClock);

    ORVEL::IoFunctionTable table;
    table.IOOpen = &Open;
    table.IOWrite = &Write;
    table.IORead = &Read;
    table.IOIgnoreBLEEventNotification = &Ignore;
    ORVEL::Common::IoServiceAgent agent;
    agent.SetTable(&table);
    ORVEL::Device device(&agent, nullptr);
    device.Open(1);

    ORVEL::Bytes reply;
    const int status = device.Exchange(ORVEL::CommandBuilder().GetStatus(), 5, 5, replySize, reply);
    if (status == 0 && reply.size() != replySize)
        std::abort();
    // Every read takes a byte of the input while it lasts; once it is used up
    // the library answers zeros, in which a reply begins: the reads end.
    if (script.reads > static_cast<int>(size) + 4)
        std::abort();
    platform::SetClock(nullptr);
    return 0;
}
