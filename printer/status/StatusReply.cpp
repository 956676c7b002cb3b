#include "status/StatusReply.h"

#include "corvid/Log.h"
#include "corvid/Text.h"

#include <algorithm>

namespace Sotal {
namespace {

std::string InkLog(int k)
{
    return corvid::FormatString("black ink:%02xh(%d)", static_cast<unsigned>(k), k);
}

} // namespace

bool StatusReply::Store(const std::uint8_t* bytes, std::size_t available)
{
    area_.reset();
    const auto fields = StatusBlockFields(bytes, available);
    if (!fields) {
        return false;
    }
    area_.emplace(fields->begin(), fields->end());
    return true;
}

std::optional<StatusFieldData> StatusReply::FindField(std::initializer_list<std::uint8_t> ids) const
{
    if (!area_) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& area = *area_;
    std::size_t at = 0;
    while (area.size() - at >= 2) {
        const std::uint8_t id = area[at];
        const std::size_t size = area[at + 1];
        if (size > area.size() - at - 2) {
            return std::nullopt; // runs past the end of the area
        }
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            return StatusFieldData{area.data() + at + 2, size};
        }
        at += size + 2;
    }
    return std::nullopt;
}

// A field without data bytes tells no value: it reads as absent.
int StatusReply::FirstDataByte(std::uint8_t id) const
{
    auto field = FindField({id});
    if (!field || field->size == 0) {
        return -1;
    }
    return field->data[0];
}

bool StatusReply::IsStatusReady() const
{
    if (!area_) {
        return false;
    }
    const int status = FirstDataByte(StatusField::kStatusCode);
    CORVID_LOG("StatusReply::IsStatusReady", corvid::FormatString("printer status:%d", status));
    return status == kStatusReady;
}

int StatusReply::GetBlackInkType() const
{
    if (!area_) {
        return -1;
    }
    const int k = FirstDataByte(StatusField::kBlackInkType);
    CORVID_LOG("StatusReply::GetBlackInkType", InkLog(k));
    return k == -1 ? GetBlackInkTypeFromInkInformation() : k;
}

// Entries of b bytes follow the entry size; the black ink is the first byte
// of the third entry. Entries of no bytes hold no ink at all.
int StatusReply::GetBlackInkTypeFromInkInformation() const
{
    if (!area_) {
        return -1;
    }
    int k = -1;
    auto field = FindField({StatusField::kInkInformation});
    if (field && field->size != 0) {
        const std::size_t entrySize = field->data[0];
        if (entrySize != 0 && field->size >= 3 * entrySize + 1) {
            k = field->data[1 + 2 * entrySize];
        }
    }
    CORVID_LOG("StatusReply::GetBlackInkTypeFromInkInformation", InkLog(k));
    return k;
}

} // namespace Sotal
