// A library binding whose answers a test writes: a channel list, status
// texts, and receive results one after another; every send is kept. A
// receive that brings nothing takes the library's wait on the manual clock.
#pragma once

#include "ManualClock.h"
#include "channel/StatusBlockStore.h"
#include "kwapi/Kwapi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace scripted {

using Bytes = std::vector<std::uint8_t>;

inline Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Holds what a status read stores, as the status reply does.
class RecordingStore final : public Sotal::StatusBlockStore {
public:
    bool Store(const std::uint8_t* bytes, std::size_t available) override
    {
        block.reset();
        const auto fields = Sotal::StatusBlockFields(bytes, available);
        if (!fields) {
            return false;
        }
        block = Bytes(bytes, fields->data() + fields->size());
        return true;
    }
    std::optional<Bytes> block;
};

// The result and the bytes are independent, so a test can claim 600 received bytes and deliver
// 512.
struct Answer {
    int result;
    Bytes bytes;
};

class ScriptedKwapi : public CKwapi {
public:
    // Keeps a reference, so the clock must outlive the binding.
    explicit ScriptedKwapi(corvid::test::ManualClock& clock) : clock_(clock) {}

    void AddChannel(std::int32_t kind, std::uint8_t flags = 0x07)
    {
        const auto k = static_cast<std::uint32_t>(kind);
        // An entry has eight bytes: the kind in four, low byte first, then the flags and three
        // zeros. A kind of 0x0102 would be written 02 01 00 00.
        list.insert(list.end(), {std::uint8_t(k), std::uint8_t(k >> 8), std::uint8_t(k >> 16),
                                 std::uint8_t(k >> 24), flags, 0, 0, 0});
    }

    // Works in two steps. A null buffer gets the byte size and kNeedListBuffer; the second call
    // gets the entries and their count, so two entries give 16 bytes and then 2. Any other
    // sizeAnswer is returned at once, with size and buffer untouched.
    int GetAvailableChannel(std::int32_t, const char*, void* buffer, std::int32_t* size) override
    {
        ++listCalls;
        if (sizeAnswer != kwapi::kNeedListBuffer)
            return sizeAnswer;
        if (buffer == nullptr) {
            *size = static_cast<std::int32_t>(list.size());
            return kwapi::kNeedListBuffer;
        }
        // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
        if (!list.empty())
            std::memcpy(buffer, list.data(), list.size());
        return static_cast<int>(list.size() / kwapi::kChannelEntrySize);
    }
    int OpenChannel(std::int32_t, const char* printer, std::int32_t kind) override
    {
        openedKinds.push_back(kind);
        openedPrinter = printer;
        return openResult;
    }
    int CloseChannel(std::int32_t channel) override
    {
        closed.push_back(channel);
        return 0;
    }
    int GetStatus(std::int32_t, unsigned char* buffer, std::int32_t* size) override
    {
        // Reads the caller's size before it may be replaced below, so the copy stays within the
        // buffer whatever size the test then claims.
        std::memcpy(buffer, status.data(), std::min<std::size_t>(status.size(), *size));
        if (statusSize >= 0)
            *size = statusSize;
        return statusResult;
    }
    int Send(std::int32_t, const unsigned char* data, std::int32_t count) override
    {
        sent.emplace_back(data, data + count);
        return sendResult;
    }
    int Receive(std::int32_t, unsigned char* buffer, std::int32_t* size, std::int32_t wait) override
    {
        ++receives;
        sizes.push_back(*size);
        // With the script used up, a receive costs its whole wait. Without that the clock would
        // stand still and a loop waiting for its time limit would not end.
        if (answers.empty()) {
            clock_.Advance(static_cast<std::uint64_t>(wait));
            return 0;
        }
        Answer next = answers.front();
        answers.pop_front();
        // A scripted 0 costs the wait too; other results arrive without delay.
        if (next.result == 0)
            clock_.Advance(static_cast<std::uint64_t>(wait));
        // Cut to the 512 bytes the exchanges offer, whatever the result claims. The size argument
        // is left as it was.
        if (!next.bytes.empty())
            std::memcpy(buffer, next.bytes.data(), std::min<std::size_t>(next.bytes.size(), 512));
        return next.result;
    }
    int Release() override
    {
        ++releases;
        return 0;
    }

    // What the library answers.
    Bytes list;
    int sizeAnswer = kwapi::kNeedListBuffer;
    // A handle the tests find again in closed; 0 stands for a channel that did not open.
    int openResult = 7;
    Bytes status;
    int statusResult = 1;
    std::int32_t statusSize = -1; // -1: left as the caller gave it
    int sendResult = 1;
    std::deque<Answer> answers;

    // What it was asked.
    int listCalls = 0;
    std::vector<std::int32_t> openedKinds;
    std::string openedPrinter;
    std::vector<std::int32_t> closed;
    std::vector<Bytes> sent;
    int receives = 0;
    std::vector<std::int32_t> sizes;
    int releases = 0;

private:
    corvid::test::ManualClock& clock_;
};

} // namespace scripted
