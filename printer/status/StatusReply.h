// The printer's status block: a 16-bit little-endian length L, then L bytes
// of fields (id, data length n, n data bytes), and the questions the printer
// operations ask of it.
#pragma once

#include "channel/StatusBlockStore.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace Sotal {

// Field ids the printer operations read.
namespace StatusField {
constexpr std::uint8_t kStatusCode = 0x01;
constexpr std::uint8_t kSecondValue = 0x02;
constexpr std::uint8_t kByteList = 0x04;
constexpr std::uint8_t kInkInformation = 0x0F;
constexpr std::uint8_t kCurrentJob = 0x19;
constexpr std::uint8_t kIdentification = 0x1F;
constexpr std::uint8_t kIdentificationAlternative = 0x40;
constexpr std::uint8_t kBlackInkType = 0x27;
} // namespace StatusField

// The status code of a printer ready to print.
constexpr int kStatusReady = 4;

// One field wholly inside the block: a view of its data bytes.
struct StatusFieldData {
    const std::uint8_t* data;
    std::size_t size;
};

class StatusReply final : public StatusBlockStore {
public:
    StatusReply() = default;
    ~StatusReply() override = default;
    StatusReply(const StatusReply&) = delete;
    StatusReply& operator=(const StatusReply&) = delete;

    // Takes a copy of the block that starts at bytes, of which available
    // bytes may be read, in place of the one held. A block whose length is 0
    // or which is not there is not kept; false then.
    bool Store(const std::uint8_t* bytes, std::size_t available) override;
    bool HasBlock() const { return area_.has_value(); }

    // The first field whose id is one of ids and which lies wholly inside
    // the block.
    std::optional<StatusFieldData> FindField(std::initializer_list<std::uint8_t> ids) const;
    // data[0] of the field, or -1 when it is absent or has no data bytes.
    int FirstDataByte(std::uint8_t id) const;

    bool IsStatusReady() const;
    int GetBlackInkType() const;
    int GetBlackInkTypeFromInkInformation() const;

private:
    // The field area, without the length; nullopt until a block is stored.
    std::optional<std::vector<std::uint8_t>> area_;
};

} // namespace Sotal
