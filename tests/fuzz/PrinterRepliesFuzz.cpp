// What a printer's library hands back, arbitrary: the status text with the
// size it leaves, and receive results (counts that may exceed the buffer,
// bytes that may hold the marker or an echo anywhere). No exchange may read
// or copy past the 512-byte buffers, and every wait ends.
#include "channel/KwapiCommand.h"

#include "ManualClock.h"
#include "ScriptedKwapi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class FuzzedKwapi final : public CKwapi {
public:
    FuzzedKwapi(corvid::test::ManualClock& clock, const std::uint8_t* data, std::size_t size)
        : clock_(clock), data_(data), size_(size)
    {
    }
    int OpenChannel(std::int32_t, const char*, std::int32_t) override { return 1; }
    int CloseChannel(std::int32_t) override { return 0; }
    int Send(std::int32_t, const unsigned char*, std::int32_t) override { return 1; }
    int GetStatus(std::int32_t, unsigned char* buffer, std::int32_t* size) override
    {
        const std::size_t count = std::min<std::size_t>(Take16(), 512);
        *size = static_cast<std::int32_t>(Take16()) - 100;
        Copy(buffer, count);
        return 1;
    }
    int Receive(std::int32_t, unsigned char* buffer, std::int32_t* size, std::int32_t wait) override
    {
        *size = static_cast<std::int32_t>(Take16()) - 100;
        const int result = static_cast<int>(Take16()) - 10;
        if (result <= 0)
            clock_.Advance(static_cast<std::uint64_t>(wait));
        Copy(buffer, std::min<std::size_t>(std::max(result, 0), 512));
        return result;
    }

private:
    std::size_t Take16()
    {
        std::size_t value = 0;
        for (int i = 0; i < 2 && at_ < size_; ++i)
            value = value << 8 | data_[at_++];
        if (at_ >= size_)
            clock_.Advance(60000); // the input is used up: nothing more comes
        return value;
    }
    void Copy(unsigned char* buffer, std::size_t count)
    {
        const std::size_t available = std::min(count, size_ - at_);
        if (available == 0)
            return;
        std::memcpy(buffer, data_ + at_, available);
        at_ += available;
    }

    corvid::test::ManualClock& clock_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    corvid::test::ManualClockScope scope;
    // Exactly the input on the heap, so any read past it is caught.
    const Bytes input(data + 1, data + size);
    FuzzedKwapi kwapi(scope.clock, input.data(), input.size());
    const Sotal::ChannelSettings settings;
    const std::uint8_t command[] = {'v', 'i', 0x01, 0x9A, 0x00};
    Sotal::ReplyBuffer reply{};
    const int mode = data[0] % 4;
    if (mode == 0) {
        scripted::RecordingStore store;
        Sotal::CKwapiCommand status(&kwapi, settings, kwapi::kChannelSnmp);
        if (status.ReadStatus("P", store) > 0 && store.block && store.block->size() > 512)
            std::abort();
        return 0;
    }
    const std::int32_t kind = mode == 3 ? kwapi::kChannelRawWithReply : kwapi::kChannelSnmp;
    Sotal::CKwapiCommand exchange(&kwapi, settings, kind);
    exchange.Execute("P", command, sizeof command, reply, mode != 2, mode == 1);
    return 0;
}
