/*
 * Builds the bytes sent to the instrument. A request fills a payload and hands it to BuildFrame,
 * which puts the header in front; the acknowledgement is a single bare byte. Payloads are either
 * one fixed byte or a run of items, each a type byte, a length byte and a value. Where an argument
 * is checked, a refused value yields an empty Bytes, which Controller takes as an invalid argument
 * and does not send.
 */
#include "orvel/CommandBuilder.h"

#include <cstring>
#include <initializer_list>

namespace ORVEL {
namespace {

void AppendUint32(Bytes& out, std::uint32_t value)
{
    // Shifting fixes the order on any host, low byte first: 300 (0x0000012C) becomes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendFloat(Bytes& out, float value)
{
    std::uint32_t bits = 0;
    // Copies the bit pattern rather than converting the number: 25.0f goes out as 00 00 C8 41.
    std::memcpy(&bits, &value, sizeof bits);
    AppendUint32(out, bits);
}

void AppendByteItem(Bytes& out, std::uint8_t type, std::int32_t value)
{
    // Only the low byte of value survives the cast, so a range check has to come before this call.
    out.insert(out.end(), {type, 1, static_cast<std::uint8_t>(value)});
}

bool OneOf(std::int32_t value, std::initializer_list<std::int32_t> allowed)
{
    for (std::int32_t a : allowed)
        if (value == a)
            return true;
    return false;
}

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

Bytes ConnectionFrame(std::uint8_t action, std::int32_t connectionType)
{
    // A connect with type 2 gives the payload 01 01 01 02 01 02, a frame of 14 bytes with the
    // header.
    Bytes payload;
    AppendByteItem(payload, 0x01, action);
    AppendByteItem(payload, 0x02, connectionType);
    return BuildFrame(Commands::kConnection.code, Commands::kConnection.requestGroup, payload);
}

Bytes FixedFrame(const Command& command, std::uint8_t payloadByte)
{
    return BuildFrame(command.code, command.requestGroup, Bytes{payloadByte});
}

// The value item 0x01 carries for each kind 1..7.
constexpr std::uint8_t kKindCodes[] = {1, 2, 2, 5, 3, 4, 3};

// Lists the items that follow item 0x01, in sending order. The kind must already be known to lie
// in 1..7, since the index is not checked here. Kind 6 has an empty list, so its payload is item
// 0x01 alone.
const Bytes& ItemsOfKind(std::int32_t kind)
{
    static const Bytes items[] = {
        {0x02, 0x04, 0x05, 0x06},
        {0x02, 0x04, 0x05, 0x06, 0x07, 0x08},
        {0x02, 0x09, 0x0B},
        {0x02, 0x04, 0x05, 0x06, 0x0A, 0x0D, 0x0E, 0x0F},
        {0x02, 0x09, 0x0A, 0x0B},
        {},
        {0x02, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0D, 0x0E, 0x0F},
    };
    return items[kind - 1];
}

} // namespace

Bytes BuildFrame(std::uint8_t code, std::uint8_t group, const Bytes& payload)
{
    Bytes frame{Frame::kStartByte, Frame::kMarker, code, group};
    // The length counts the payload only: 3 payload bytes give 03 00 00 00 and a frame of 11
    // bytes.
    AppendUint32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes CommandBuilder::Connect(std::int32_t connectionType) const
{
    if (connectionType != 1 && connectionType != 2)
        return {};
    return ConnectionFrame(0x01, connectionType);
}

Bytes CommandBuilder::Disconnect(std::int32_t connectionType) const
{
    // Unlike Connect, takes the type as given; Controller passes the one it kept from a successful
    // Open.
    return ConnectionFrame(0x02, connectionType);
}

Bytes CommandBuilder::Calibrate() const
{
    return FixedFrame(Commands::kCalibrate, 0x01);
}

Bytes CommandBuilder::Measure() const
{
    return FixedFrame(Commands::kMeasure, 0x01);
}

Bytes CommandBuilder::Notify(std::int32_t success) const
{
    if (success != 0 && success != 1)
        return {};
    // A failure is sent as 0x02, not as 0.
    return FixedFrame(Commands::kNotify, success == 1 ? 0x01 : 0x02);
}

Bytes CommandBuilder::GetStatus() const
{
    return FixedFrame(Commands::kGetStatus, 0x00);
}

Bytes CommandBuilder::ResultSize() const
{
    return FixedFrame(Commands::kResultSize, 0x00);
}

Bytes CommandBuilder::ResultData() const
{
    return FixedFrame(Commands::kResultData, 0x00);
}

Bytes CommandBuilder::Acknowledge(bool replyRead) const
{
    return Bytes{replyRead ? Frame::kReplyRead : Frame::kReplyFailed};
}

Bytes CommandBuilder::SetMode(const MeasurementModeSettings& settings) const
{
    // Has to come first, because kind - 1 indexes both tables: kind 4 reads kKindCodes[3] and
    // sends 5.
    if (!InRange(settings.kind, 1, 7))
        return {};
    Bytes payload;
    AppendByteItem(payload, 0x01, kKindCodes[settings.kind - 1]);
    // One refused item drops the whole request, so a partly filled mode is not sent. Settings that
    // the kind does not send are not checked.
    for (std::uint8_t item : ItemsOfKind(settings.kind))
        if (!AppendModeItem(item, settings, payload))
            return {};
    return BuildFrame(Commands::kSetMode.code, Commands::kSetMode.requestGroup, payload);
}

// Checks the setting behind one item, then appends it; on false the payload is as it was before
// the call.
bool CommandBuilder::AppendModeItem(std::uint8_t item, const MeasurementModeSettings& s,
                                    Bytes& payload) const
{
    switch (item) {
    case 0x02:
        if (!InRange(s.optionA, 0, 1))
            return false;
        // Shifted up by one on the wire: 0 and 1 go out as 1 and 2.
        AppendByteItem(payload, item, s.optionA + 1);
        return true;
    case 0x04:
        if (!InRange(s.optionB, 0, 2))
            return false;
        AppendByteItem(payload, item, s.optionB);
        return true;
    case 0x05:
        if (!OneOf(s.optionC, {0, 1, 2, 17, 18, 19}) && !InRange(s.optionC, 23, 28))
            return false;
        AppendByteItem(payload, item, s.optionC);
        return true;
    case 0x06:
        if (!OneOf(s.optionD, {2, 10}))
            return false;
        AppendByteItem(payload, item, s.optionD);
        return true;
    case 0x07:
        if (!InRange(s.optionE, 0, 3))
            return false;
        AppendByteItem(payload, item, s.optionE);
        return true;
    case 0x08:
        // Written as "not inside" so that a NaN is refused too.
        if (!(s.optionF >= optionFLow_ && s.optionF <= optionFHigh_))
            return false;
        payload.insert(payload.end(), {item, 4});
        // Sent as ten times the setting: 2.5 becomes 25.0f.
        AppendFloat(payload, static_cast<float>(s.optionF * 10.0));
        return true;
    case 0x09:
        if (!InRange(s.optionG, optionGLow_, optionGHigh_))
            return false;
        AppendByteItem(payload, item, s.optionG);
        return true;
    case 0x0A:
        if (!InRange(s.count, 1, 18))
            return false;
        AppendByteItem(payload, item, s.count);
        return true;
    case 0x0B:
        if (!InRange(s.optionH, 1, 80))
            return false;
        AppendByteItem(payload, item, s.optionH);
        return true;
    case 0x0D:
        if (!InRange(s.optionJ, 0, 1))
            return false;
        AppendByteItem(payload, item, s.optionJ);
        return true;
    case 0x0E:
        // The count is checked by its own item, which every kind sending
        // colours sends first; the guard keeps the table in bounds anyway.
        if (!InRange(s.count, 1, 18))
            return false;
        // Three floats of 4 bytes make 12 bytes a colour. At the limit of 18 colours the length is
        // 216, which fits its single byte; 22 colours (264) would not.
        payload.insert(payload.end(), {item, static_cast<std::uint8_t>(s.count * 12)});
        for (int i = 0; i < s.count; ++i)
            for (double component : s.referenceColours[i])
                AppendFloat(payload, static_cast<float>(component * 100.0));
        return true;
    case 0x0F:
        if (!InRange(s.lineNumber, 1, 65535))
            return false;
        payload.insert(payload.end(), {item, 2, static_cast<std::uint8_t>(s.lineNumber),
                                       static_cast<std::uint8_t>(s.lineNumber >> 8)});
        return true;
    default:
        return false;
    }
}

} // namespace ORVEL
