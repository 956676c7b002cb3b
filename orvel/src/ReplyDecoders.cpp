/*
 * Turns the instrument's reply bytes into status words, sizes, device status and measurement
 * records. The reply decoders first pass the frame through AcceptReply, which checks the header
 * and hands over the bytes behind it, and then read that payload in their own layout. Result data
 * goes on to DecodeRecord, one fixed-size record at a time. No state is kept between calls, so the
 * caller matches each reply to its command.
 */
#include "orvel/ReplyDecoders.h"

#include "corvid/LittleEndian.h"
#include "orvel/Status.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace ORVEL {
namespace {

// Copies the bits instead of converting the number: bytes 00 00 80 3F read as 0x3F800000, which is
// 1.0f. An empty read gives 0.0.
float ReadFloat(std::span<const std::uint8_t> record, std::size_t offset)
{
    const std::uint32_t bits = corvid::ReadLittleEndian32(record, offset).value_or(0);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The value bytes of one item as a big-endian number, added to the field;
// false when the item's number does not fit in 64 bits.
bool AddStatusBits(std::uint64_t& bits, const std::uint8_t* value, std::size_t length)
{
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Tested before the shift, which would push a non-zero top byte out. Nine bytes starting
        // with 00 therefore pass, while nine starting with 01 fail at the ninth, with the field
        // untouched.
        if ((number >> 56) != 0)
            return false;
        number = number << 8 | value[i];
    }
    // Bytes 01 02 give 0x0102, which sets flags 1 and 8 in a field that was zero.
    bits += number;
    return true;
}

std::uint32_t* WordOfItem(DeviceStatus& status, std::uint8_t type)
{
    switch (type) {
    case 1:
        return &status.word1;
    case 3:
        return &status.word3;
    case 4:
        return &status.word4;
    case 5:
        return &status.word5;
    case 6:
        return &status.word6;
    default:
        return nullptr;
    }
}

} // namespace

bool AcceptReply(const Bytes& reply, const Command& command, Bytes& payload)
{
    if (reply.size() < Frame::kHeaderSize || reply[0] != Frame::kStartByte ||
        reply[1] != Frame::kMarker)
        return false;
    // The sum is made in 64 bits so that a huge length cannot wrap round and pass. A length of 2
    // needs at least 10 received bytes.
    const std::optional<std::uint32_t> length = corvid::ReadLittleEndian32(reply, 4);
    if (!length || Frame::kHeaderSize + std::uint64_t{*length} > reply.size())
        return false;
    if (reply[2] != command.code || reply[3] != command.replyGroup)
        return false;
    payload.assign(reply.begin() + Frame::kHeaderSize, reply.end());
    return true;
}

int DecodeStatusWord(const Bytes& reply, const Command& command, std::string& word)
{
    Bytes payload;
    if (!AcceptReply(reply, command, payload))
        return kFailure;
    word.assign(payload.begin(), payload.end());
    return kSuccess;
}

int DecodeResultSize(const Bytes& reply, std::uint32_t& storedBytes, std::uint64_t& replySize)
{
    Bytes payload;
    if (!AcceptReply(reply, Commands::kResultSize, payload))
        return kFailure;
    const std::optional<std::uint32_t> stored = corvid::ReadLittleEndian32(payload);
    if (!stored)
        return kFailure;
    storedBytes = *stored;
    // Widened before adding, so a count near the 32-bit limit does not wrap; 288 stored bytes give
    // 296.
    replySize = static_cast<std::uint64_t>(storedBytes) + Frame::kHeaderSize;
    return kSuccess;
}

int DecodeResultData(const Bytes& reply, ColorMeasurementResult* results, std::size_t capacity)
{
    Bytes payload;
    if (!AcceptReply(reply, Commands::kResultData, payload))
        return kFailure;
    // A payload of 288 bytes is two records, one of 300 is refused. These checks come before the
    // first write, so a refused reply leaves results as it was.
    const std::size_t count = payload.size() / kRecordSize;
    if (count == 0 || payload.size() % kRecordSize != 0 || count > capacity || results == nullptr)
        return kFailure;
    for (std::size_t i = 0; i < count; ++i)
        DecodeRecord(payload.data() + i * kRecordSize, results[i]);
    return kSuccess;
}

// Walks items made of a type byte, a length byte and the value. Five one-byte words take 3 bytes
// each and eight bytes of status bits take 10: 25 in all, or 33 with the header. An unknown type
// fails the whole reply, but fields set by earlier items keep their values.
int DecodeDeviceStatus(const Bytes& reply, DeviceStatus& status)
{
    Bytes payload;
    if (!AcceptReply(reply, Commands::kGetStatus, payload))
        return kFailure;
    std::size_t at = 0;
    while (at < payload.size()) {
        const std::uint8_t type = payload[at];
        if (at + 1 >= payload.size())
            return kFailure; // no length byte
        const std::size_t length = payload[at + 1];
        const std::size_t value = at + 2;
        if (type == 2) {
            if (value + length > payload.size() ||
                !AddStatusBits(status.statusBits, payload.data() + value, length))
                return kFailure;
        } else if (std::uint32_t* word = WordOfItem(status, type)) {
            if (value >= payload.size())
                return kFailure;
            *word = payload[value];
        } else {
            return kFailure;
        }
        at = value + length;
    }
    return kSuccess;
}

// The caller guarantees 144 readable bytes. The 31 floats start at offset 7 and the last fills 127
// to 130, so the single bytes resume at 131; the final 16-bit word ends at 143. The two
// wavelengths are constants, not record content.
void DecodeRecord(const std::uint8_t* r, ColorMeasurementResult& result)
{
    const std::span<const std::uint8_t> record(r, kRecordSize);
    result.word0 = r[0];
    result.word1 = r[1];
    result.word2 = r[2];
    result.word3 = r[3];
    result.word4 = r[4];
    result.word5 = r[5];
    result.word6 = r[6];
    for (int k = 0; k < kSpectrumValues; ++k)
        result.spectrum[k] = ReadFloat(record, 7 + 4 * static_cast<std::size_t>(k));
    result.lastWavelength = 700;
    result.firstWavelength = 400;
    result.wordA = r[131];
    result.wordB = r[132];
    result.wordC = r[133];
    result.wordD = r[134];
    result.wordE = corvid::ReadLittleEndian32(record, 135).value_or(0);
    result.wordF = corvid::ReadLittleEndian16(record, 139).value_or(0);
    result.wordG = r[141];
    result.wordH = corvid::ReadLittleEndian16(record, 142).value_or(0);
}

} // namespace ORVEL
