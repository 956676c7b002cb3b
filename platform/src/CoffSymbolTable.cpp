/*
 * Turns the bytes of a PE image into a list of function names sorted by address, and answers which
 * function holds a given address. FromImage walks the headers to the section table and the symbol
 * records, keeps the function symbols and cleans their names; Lookup then does a binary search
 * over that list. Reads go by file offset, while the stored addresses are relative to the loaded
 * image. A header that fails a check ends the parse with an empty table.
 */
#include "platform/CoffSymbolTable.h"

#include "Demangle.h"
#include "corvid/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kSymbolSize = 18;
constexpr std::uint16_t kMachineI386 = 0x14C;
constexpr std::uint16_t kFunctionType = 0x20;
constexpr std::uint8_t kClassExternal = 2;
constexpr std::uint8_t kClassStatic = 3;

// Bounds-checked little-endian reads over the image.
class Bytes {
public:
    explicit Bytes(const std::vector<unsigned char>& data) : data_(data) {}
    bool Has(std::size_t offset, std::size_t count) const
    {
        // Subtracting rather than adding keeps a huge offset from wrapping: with 100 bytes, offset
        // 96 and count 8, 8 <= 4 fails.
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    std::uint32_t U32(std::size_t offset) const
    {
        return corvid::ReadLittleEndian32(data_, offset).value_or(0);
    }
    std::uint16_t U16(std::size_t offset) const
    {
        return corvid::ReadLittleEndian16(data_, offset).value_or(0);
    }
    std::uint8_t U8(std::size_t offset) const { return Has(offset, 1) ? data_[offset] : 0; }
    // Text up to a NUL or limit characters, never past the end.
    std::string Text(std::size_t offset, std::size_t limit) const
    {
        std::string out;
        for (std::size_t i = offset; i < data_.size() && out.size() < limit && data_[i] != 0; ++i) {
            out += static_cast<char>(data_[i]);
        }
        return out;
    }

private:
    const std::vector<unsigned char>& data_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
};

// i386 C names carry a leading underscore, stdcall ones an "@bytes" suffix.
std::string Undecorate(std::string name, bool i386)
{
    // The underscore must go first, so that an i386 "__Z3foov" is recognised below as "_Z3foov";
    // "_foo@8" ends as "foo".
    if (i386 && !name.empty() && name[0] == '_') {
        name.erase(0, 1);
    }
    if (name.rfind("_Z", 0) == 0) {
        return detail::Demangle(name.c_str());
    }
    auto at = name.rfind('@');
    if (at != std::string::npos && at > 0 && at + 1 < name.size() &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at) + 1, name.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        name.erase(at);
    }
    return name;
}

} // namespace

CoffSymbolTable CoffSymbolTable::FromImage(const std::vector<unsigned char>& image)
{
    CoffSymbolTable table;
    Bytes bytes(image);
    if (!bytes.Has(0, 0x40) || image[0] != 'M' || image[1] != 'Z') {
        return table;
    }
    const std::size_t pe = bytes.U32(0x3C);
    if (!bytes.Has(pe, 4 + kFileHeaderSize) || bytes.U32(pe) != 0x00004550) {
        return table;
    }
    const std::size_t header = pe + 4;
    const bool i386 = bytes.U16(header) == kMachineI386;
    const std::size_t sectionCount = bytes.U16(header + 2);
    const std::size_t symbolTable = bytes.U32(header + 8);
    const std::size_t symbolCount = bytes.U32(header + 12);
    const std::size_t sectionTable = header + kFileHeaderSize + bytes.U16(header + 16);
    // Bounding the count by the image size first keeps the product from overflowing where size_t
    // has 32 bits.
    if (symbolTable == 0 || symbolCount == 0 || symbolCount > image.size() / kSymbolSize ||
        !bytes.Has(symbolTable, symbolCount * kSymbolSize)) {
        return table;
    }
    std::vector<Section> sections;
    for (std::size_t s = 0; s < sectionCount; ++s) {
        const std::size_t at = sectionTable + s * kSectionHeaderSize;
        if (!bytes.Has(at, kSectionHeaderSize)) {
            return table;
        }
        sections.push_back({bytes.U32(at + 12), bytes.U32(at + 8)});
    }
    // The string table follows the last symbol record directly.
    const std::size_t strings = symbolTable + symbolCount * kSymbolSize;
    // Byte 17 counts the auxiliary records after a symbol; they have another layout and must be
    // stepped over, also on continue.
    for (std::size_t i = 0; i < symbolCount;
         i += 1 + bytes.U8(symbolTable + i * kSymbolSize + 17)) {
        const std::size_t at = symbolTable + i * kSymbolSize;
        // Section numbers start at 1; read as signed, special values such as 0xFFFF become -1 and
        // are rejected below.
        const auto sectionNumber = static_cast<std::int16_t>(bytes.U16(at + 12));
        const std::uint16_t type = bytes.U16(at + 14);
        const std::uint8_t storage = bytes.U8(at + 16);
        if (type != kFunctionType || (storage != kClassExternal && storage != kClassStatic) ||
            sectionNumber < 1 || static_cast<std::size_t>(sectionNumber) > sections.size()) {
            continue;
        }
        const Section& section = sections[static_cast<std::size_t>(sectionNumber) - 1];
        // Four zero bytes mean the next four are an offset into the string table; otherwise the
        // name sits inline, without a NUL when it fills all 8 bytes.
        std::string name =
            bytes.U32(at) == 0 ? bytes.Text(strings + bytes.U32(at + 4), 4096) : bytes.Text(at, 8);
        // A symbol's value is relative to its section: 0x40 in a section at 0x1000 gives 0x1040.
        table.functions_.push_back({section.virtualAddress + bytes.U32(at + 8),
                                    section.virtualAddress + section.virtualSize,
                                    Undecorate(std::move(name), i386)});
    }
    // Lookup's binary search relies on this order.
    std::sort(table.functions_.begin(), table.functions_.end(),
              [](const Function& a, const Function& b) { return a.rva < b.rva; });
    return table;
}

std::optional<CoffSymbolTable::Hit> CoffSymbolTable::Lookup(std::uint32_t rva) const
{
    // Finds the first function starting after rva, so the one before it is the candidate: with
    // starts 0x1000 and 0x1040, 0x1050 gives the second at offset 0x10.
    auto after =
        std::upper_bound(functions_.begin(), functions_.end(), rva,
                         [](std::uint32_t value, const Function& f) { return value < f.rva; });
    if (after == functions_.begin()) {
        return std::nullopt;
    }
    const Function& function = *std::prev(after);
    // Symbols carry no length here, so a function reaches to the next one or to its section's end.
    if (rva >= function.sectionEnd) {
        return std::nullopt;
    }
    return Hit{function.name, rva - function.rva};
}

} // namespace platform
