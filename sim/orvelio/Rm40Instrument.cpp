#include "Rm40Instrument.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace orveliosim {
namespace {

constexpr std::size_t kHeader = 8;
// Bytes per patch: a flag, the patch index, 31 floats from offset 7 and the line number at 135;
// the rest stays zero.
constexpr std::size_t kRecord = 144;
// A request longer than this is no request of the instrument's.
constexpr std::uint32_t kLongestRequest = 4096;

std::uint32_t ReadUint32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutUint32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The value of item `type` in an item sequence, or nullptr.
const std::uint8_t* FindItem(const Bytes& payload, std::uint8_t type, std::size_t& length)
{
    // Items are a type byte, a length byte and the value, and the first match wins. In 01 01 05 0A
    // 01 12 the search for 0x0A skips three bytes and answers a pointer to 0x12. On a miss, length
    // holds that of the last item looked at, so callers test the pointer first.
    for (std::size_t at = 0; at + 1 < payload.size();) {
        length = payload[at + 1];
        if (at + 2 + length > payload.size())
            return nullptr;
        if (payload[at] == type)
            return payload.data() + at + 2;
        at += 2 + length;
    }
    return nullptr;
}

} // namespace

Bytes MakeFrame(std::uint8_t code, std::uint8_t group, const Bytes& payload)
{
    // Zero-filled, which gives byte 0 its value 0x00. A payload of "OK" makes ten bytes: 00 43,
    // code, group, 02 00 00 00, 4F 4B.
    Bytes frame(kHeader + payload.size());
    frame[1] = 0x43;
    frame[2] = code;
    frame[3] = group;
    PutUint32(&frame[4], static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), frame.begin() + kHeader);
    return frame;
}

void Rm40Instrument::Receive(const std::uint8_t* bytes, std::size_t count,
                             std::vector<Bytes>& replies, Effects& effects)
{
    // Bytes pile up over calls, so a frame may arrive in pieces, and one call may complete several
    // frames, answered in order of arrival.
    inbox_.insert(inbox_.end(), bytes, bytes + count);
    for (;;) {
        // Acknowledgements (0xFF, 0xFE) and stray bytes before a frame.
        std::size_t skip = 0;
        while (skip < inbox_.size() && inbox_[skip] != 0x00)
            ++skip;
        inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(skip));
        if (inbox_.size() >= 2 && inbox_[1] != 0x43) {
            // Only the zero is dropped, because the byte after it may start the real frame, as in
            // 00 00 43.
            inbox_.erase(inbox_.begin());
            continue;
        }
        if (inbox_.size() < kHeader)
            return;
        const std::uint32_t length = ReadUint32(&inbox_[4]);
        // Waiting for so long a payload would hold up later requests; the search goes on behind
        // this zero instead.
        if (length > kLongestRequest) {
            inbox_.erase(inbox_.begin());
            continue;
        }
        if (inbox_.size() < kHeader + length)
            return;
        const Bytes payload(inbox_.begin() + kHeader, inbox_.begin() + kHeader + length);
        requests_.emplace_back(inbox_.begin(), inbox_.begin() + kHeader + length);
        const std::uint8_t code = inbox_[2];
        const std::uint8_t group = inbox_[3];
        inbox_.erase(inbox_.begin(),
                     inbox_.begin() + static_cast<std::ptrdiff_t>(kHeader + length));
        replies.push_back(Answer(code, group, payload, effects));
    }
}

// Answers the caller's verdict, OK or NG, unless the scenario scripts another word for this
// request; Take is asked only for entries of the same request. The script changes the reply alone,
// except that Answer derives the connected state from the word sent.
Bytes Rm40Instrument::Word(std::uint8_t code, const char* request, bool ok)
{
    const char* word = ok ? "OK" : "NG";
    for (auto& w : scenario_->words)
        if (w.request == request && w.count.Take()) {
            word = w.word.c_str();
            return MakeFrame(code, 0x01, Bytes(word, word + 2));
        }
    return MakeFrame(code, 0x01, Bytes(word, word + 2));
}

Bytes Rm40Instrument::Answer(std::uint8_t code, std::uint8_t group, const Bytes& payload,
                             Effects& effects)
{
    std::size_t length = 0;
    if (code == 0x19 && group == 0x12) {
        const std::uint8_t* action = FindItem(payload, 0x01, length);
        const std::uint8_t* type = FindItem(payload, 0x02, length);
        const bool valid = action != nullptr && type != nullptr && (*type == 1 || *type == 2);
        if (valid && *action == 0x01) {
            Bytes reply = Word(code, "connect", true);
            // The first payload byte is at 8, after the header. A scripted NG thus leaves the
            // instrument unconnected, and later requests that need a connection are refused.
            connected_ = reply[8] == 'O' && reply[9] == 'K';
            return reply;
        }
        if (valid && *action == 0x02) {
            connected_ = false;
            lineMode_ = false;
            return Word(code, "disconnect", true);
        }
        return Word(code, "connect", false);
    }
    if (code == 0x0C && group == 0x12) {
        const bool ok = connected_ && !measuring_;
        effects.calibrationStarted = ok;
        return Word(code, "calibrate", ok);
    }
    if (code == 0x01 && group == 0x12) {
        const bool ok = connected_ && lineMode_ && !measuring_;
        if (ok) {
            // Stays set until FinishMeasurement, so that a second measure request or a calibration
            // is refused meanwhile.
            measuring_ = true;
            effects.measurementStarted = true;
        }
        return Word(code, "measure", ok);
    }
    if (code == 0x1C && group == 0x13) {
        const bool ok = connected_ && payload.size() == 1 && (payload[0] == 1 || payload[0] == 2);
        if (ok) {
            effects.notified = true;
            effects.accepted = payload[0] == 1;
            modeFresh_ = false;
            cache_.clear(); // the outcome releases the stored results
        }
        return Word(code, "notify", ok);
    }
    if (code == 0x1A && group == 0x13) {
        const bool ok = connected_ && SetMode(payload);
        effects.modeSet = ok;
        return Word(code, "mode", ok);
    }
    if (code == 0x0B && group == 0x11)
        return StatusReply();
    if (code == 0x05 && group == 0x10) {
        Bytes size(4);
        PutUint32(size.data(), static_cast<std::uint32_t>(cache_.size()));
        return MakeFrame(0x05, 0x00, size);
    }
    if (code == 0x05 && group == 0x11)
        return MakeFrame(0x05, 0x01, cache_);
    // An unknown request is refused directly, without a look at the scripted words.
    return MakeFrame(code, 0x01, Bytes{'N', 'G'});
}

bool Rm40Instrument::SetMode(const Bytes& payload)
{
    std::size_t length = 0;
    const std::uint8_t* kind = FindItem(payload, 0x01, length);
    if (kind == nullptr || length != 1 || *kind < 1 || *kind > 5)
        return false;
    const std::uint8_t* count = FindItem(payload, 0x0A, length);
    // Only kinds 3 and 5 with a count of 1 to 18 make a line mode. The other kinds are accepted as
    // well but switch it off, and a measure request is then refused.
    const bool line = (*kind == 5 || *kind == 3) && count != nullptr && length == 1 &&
                      *count >= 1 && *count <= 18;
    lineMode_ = line;
    modeFresh_ = line;
    if (!line)
        return true;
    count_ = *count;
    const std::uint8_t* colours = FindItem(payload, 0x0E, length);
    // The colours may be missing, but if present they take 12 bytes a patch; 18 patches need 216,
    // which a one-byte length can still tell.
    if (colours != nullptr && length != static_cast<std::size_t>(count_) * 12)
        return false;
    const std::uint8_t* number = FindItem(payload, 0x0F, length);
    lineNumber_ = number != nullptr && length == 2 ? number[0] | number[1] << 8 : 0;
    return true;
}

Bytes Rm40Instrument::StatusReply() const
{
    Bytes items{1, 1, static_cast<std::uint8_t>(connected_ ? 1 : 0), 2, 8};
    // These eight bytes go out highest first, unlike the frame length and the line number, which
    // start with the lowest.
    for (int shift = 56; shift >= 0; shift -= 8)
        items.push_back(static_cast<std::uint8_t>(statusBits_ >> shift));
    items.insert(items.end(), {3, 1, static_cast<std::uint8_t>(count_), 4, 1,
                               static_cast<std::uint8_t>(lineNumber_), 5, 1, 0, 6, 1, 0});
    return MakeFrame(0x0B, 0x01, items);
}

void Rm40Instrument::FinishCalibration()
{
    ++calibrations;
    // Replaces the status bits as a whole, so flags from before the calibration do not linger.
    statusBits_ = scenario_->flagsAfterCalibration;
}

void Rm40Instrument::FinishMeasurement(const LinePosition& position)
{
    measuring_ = false;
    cache_.assign(static_cast<std::size_t>(count_) * kRecord, 0);
    const auto& pages = scenario_->sheet.pages;
    const bool onSheet = position.page < static_cast<int>(pages.size()) &&
                         position.line < static_cast<int>(pages[position.page].lines.size());
    const bool empty = scenario_->emptyRecords.Take();
    for (int i = 0; i < count_; ++i) {
        std::uint8_t* record = &cache_[static_cast<std::size_t>(i) * kRecord];
        record[0] = empty ? 0 : 1;
        record[1] = static_cast<std::uint8_t>(i);
        for (int k = 0; k < 31; ++k) {
            float value = 50.0f;
            if (onSheet) {
                const auto& line = pages[position.page].lines[position.line];
                if (i < static_cast<int>(line.size()))
                    value = line[i][k + 2]; // 400 nm is slot 2 of 380..730
            }
            value += noise_->Next(scenario_->noise);
            std::memcpy(record + 7 + 4 * static_cast<std::ptrdiff_t>(k), &value, 4);
        }
        PutUint32(record + 135, static_cast<std::uint32_t>(lineNumber_));
    }
}

} // namespace orveliosim
