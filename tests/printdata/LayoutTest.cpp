// The records handed to the print-data library, against the byte layout the
// library reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <contracts/Lumo1Library.h>

namespace {

TEST(Lumo1Layout, NamedParameterIsNinePackedBytes)
{
    // Eight bytes of name and one of value; default alignment is not relied on, as the library
    // steps through the parameters 9 bytes at a time.
    EXPECT_EQ(sizeof(Lumo1NamedParameter), 9u);
    EXPECT_EQ(offsetof(Lumo1NamedParameter, name), 0u);
    EXPECT_EQ(offsetof(Lumo1NamedParameter, value), 8u);
    // Packed in arrays too: no padding between parameters.
    Lumo1NamedParameter pair[2];
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&pair[1]) -
                  reinterpret_cast<const unsigned char*>(&pair[0]),
              9);
}

TEST(Lumo1Layout, ChartTextsAreNineSlotsOf65Bytes)
{
    // 9 * 65 = 585: each slot holds 64 bytes of text and a NUL, and the next begins right after
    // it.
    EXPECT_EQ(sizeof(Lumo1ChartTexts), 585u);
    Lumo1ChartTexts texts{};
    const auto* base = reinterpret_cast<const unsigned char*>(&texts);
    for (std::size_t slot = 0; slot < 9; ++slot) {
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(texts.slots[slot]) - base,
                  static_cast<std::ptrdiff_t>(slot * 65));
    }
}

TEST(Lumo1Layout, DescriptionIntegersComeFirstInOrder)
{
    EXPECT_EQ(offsetof(Lumo1ChartDescription, deviceKind), 0u);
    EXPECT_EQ(offsetof(Lumo1ChartDescription, chartType), 4u);
    EXPECT_EQ(offsetof(Lumo1ChartDescription, spectrometerKey), 8u);
    EXPECT_EQ(offsetof(Lumo1ChartDescription, value5), 12u);
    EXPECT_EQ(offsetof(Lumo1ChartDescription, mediaSize), 16u);
    EXPECT_EQ(offsetof(Lumo1ChartDescription, parameterCount), 20u);
    // Six 4-byte integers end at 24, which is also a multiple of 8, so this offset holds for
    // 64-bit pointers as well.
    EXPECT_EQ(offsetof(Lumo1ChartDescription, parameters), 24u);
}

TEST(Lumo1Layout, DescriptionPointersAre32BitInTheLibrarysBuild)
{
    if (sizeof(void*) != 4) {
        GTEST_SKIP() << "the library's layout holds for 32-bit pointers";
    }
    // The 24 bytes of integers and two 4-byte pointers make 32.
    EXPECT_EQ(sizeof(Lumo1ChartDescription), 32u);
    EXPECT_EQ(offsetof(Lumo1ChartDescription, spectrometerPath), 28u);
    // The spectrometer path is handed over as wchar_t text, so the character size is part of the
    // layout too.
    EXPECT_EQ(sizeof(wchar_t), 2u);
    EXPECT_EQ(sizeof(Lumo1OutputBuffer), 8u);
    EXPECT_EQ(offsetof(Lumo1OutputBuffer, buffer), 4u);
}

} // namespace
