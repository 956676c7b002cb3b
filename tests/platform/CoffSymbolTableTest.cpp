#include "platform/CoffSymbolTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::CoffSymbolTable;

// A minimal 32-bit PE image: one code section at 0x1000 of 0x100 bytes and a
// symbol table with a short name, a long name and a data symbol.
class ImageBuilder {
public:
    ImageBuilder() : bytes_(0x200, 0)
    {
        bytes_[0] = 'M';
        bytes_[1] = 'Z';
        // The field at 0x3C points to the PE signature at 0x40; the 20-byte file header follows at
        // 0x44, which puts the section header at 0x58.
        Put32(0x3C, 0x40);
        Put32(0x40, 0x00004550);
        Put16(0x44, 0x14C); // i386
        Put16(0x46, 1);     // sections
        Put32(0x4C, kSymbols);
        Put32(0x50, 3); // symbols
        Put16(0x54, 0); // no optional header
        // Section header right after the file header.
        std::memcpy(&bytes_[0x58], ".text", 5);
        Put32(0x58 + 8, 0x100);   // virtual size
        Put32(0x58 + 12, 0x1000); // virtual address
        Symbol(0, "_main", 0x10, 0x20);
        LongSymbol(1, 4, 0x40, 0x20);
        Symbol(2, "_data", 0x80, 0x00);
        const std::string strings = "__ZN6traced9backtraceC2Ev";
        // The size field counts its own four bytes, so the first string has offset 4, the one
        // LongSymbol is given.
        Put32(kStrings, static_cast<std::uint32_t>(4 + strings.size() + 1));
        std::memcpy(&bytes_[kStrings + 4], strings.c_str(), strings.size() + 1);
    }

    std::vector<unsigned char>& bytes() { return bytes_; }
    // Writes little-endian byte by byte, so the image does not depend on the host. It is public so
    // that tests can overwrite header fields.
    void Put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<unsigned char>(v >> (8 * i));
        }
    }

    static constexpr std::size_t kSymbols = 0x100;
    static constexpr std::size_t kStrings = kSymbols + std::size_t{3} * 18;

private:
    void Put16(std::size_t at, std::uint16_t v)
    {
        bytes_[at] = static_cast<unsigned char>(v);
        bytes_[at + 1] = static_cast<unsigned char>(v >> 8);
    }
    void Symbol(int index, const char* name, std::uint32_t value, std::uint16_t type)
    {
        const std::size_t at = kSymbols + static_cast<std::size_t>(index) * 18;
        std::memcpy(&bytes_[at], name, std::strlen(name));
        Finish(at, value, type);
    }
    void LongSymbol(int index, std::uint32_t stringOffset, std::uint32_t value, std::uint16_t type)
    {
        const std::size_t at = kSymbols + static_cast<std::size_t>(index) * 18;
        // Four zero bytes in place of a name say that the next four hold an offset into the string
        // table.
        Put32(at, 0);
        Put32(at + 4, stringOffset);
        Finish(at, value, type);
    }
    void Finish(std::size_t at, std::uint32_t value, std::uint16_t type)
    {
        Put32(at + 8, value);
        Put16(at + 12, 1); // section 1
        // Type 0x20 marks a function; 0 leaves the symbol as data, which lookups pass over.
        Put16(at + 14, type);
        bytes_[at + 16] = 2; // external
        bytes_[at + 17] = 0;
    }

    std::vector<unsigned char> bytes_;
};

TEST(CoffSymbolTable, NamesFunctionsWithOffsets)
{
    ImageBuilder image;
    auto table = CoffSymbolTable::FromImage(image.bytes());
    ASSERT_FALSE(table.empty());

    // _main lies at 0x1000 + 0x10 = 0x1010, so 0x1015 is 5 bytes into it; the leading underscore
    // is dropped from the name.
    auto main = table.Lookup(0x1015);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->name, "main");
    EXPECT_EQ(main->offset, 5u);

    auto ctor = table.Lookup(0x1090); // past the data symbol: still the constructor
    ASSERT_TRUE(ctor);
    EXPECT_EQ(ctor->name, "traced::backtrace::backtrace()");
    EXPECT_EQ(ctor->offset, 0x50u);
}

TEST(CoffSymbolTable, AddressesOutsideAnyFunctionHaveNoName)
{
    ImageBuilder image;
    auto table = CoffSymbolTable::FromImage(image.bytes());
    EXPECT_FALSE(table.Lookup(0x1005)); // before the first function
    EXPECT_FALSE(table.Lookup(0x1100)); // past the section's end
}

TEST(CoffSymbolTable, DamagedImagesGiveEmptyTablesWithoutReadingPastTheEnd)
{
    struct Case {
        const char* what;
        void (*damage)(ImageBuilder&);
    };
    // A count of 0xFFFFFFFF times 18 plus 0x100 wraps to 0xEE in 32 bits, which would look as if
    // it fitted. A table at 0x1F0 would need 54 bytes where 16 are left.
    const Case cases[] = {
        {"no bytes", [](ImageBuilder& b) { b.bytes().clear(); }},
        {"only the DOS signature", [](ImageBuilder& b) { b.bytes().resize(2); }},
        {"PE header offset past the end", [](ImageBuilder& b) { b.Put32(0x3C, 0x7FFFFFF0); }},
        {"symbol table past the end", [](ImageBuilder& b) { b.Put32(0x4C, 0x1F0); }},
        {"absurd symbol count", [](ImageBuilder& b) { b.Put32(0x50, 0xFFFFFFFF); }},
        {"cut inside the symbols", [](ImageBuilder& b) { b.bytes().resize(0x110); }},
    };
    for (const auto& c : cases) {
        ImageBuilder image;
        c.damage(image);
        // The copy is exactly sized, so ASan sees any read past it.
        std::vector<unsigned char> exact(image.bytes().begin(), image.bytes().end());
        EXPECT_TRUE(CoffSymbolTable::FromImage(exact).empty()) << c.what;
    }
}

TEST(CoffSymbolTable, StringTableCutShortGivesShortNamesNotOverreads)
{
    ImageBuilder image;
    image.bytes().resize(ImageBuilder::kStrings + 10); // long name cut after a few bytes
    // Shrinking a vector keeps its capacity, so the copy is what puts the end of the allocation at
    // the cut. The size field still claims 30 bytes where 10 remain.
    std::vector<unsigned char> exact(image.bytes().begin(), image.bytes().end());
    auto table = CoffSymbolTable::FromImage(exact);
    auto hit = table.Lookup(0x1045);
    ASSERT_TRUE(hit);
    EXPECT_LE(hit->name.size(), 10u);
}

} // namespace
