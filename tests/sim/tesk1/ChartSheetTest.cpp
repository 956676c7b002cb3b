// The chart files the stand-in ships and the reader other stand-ins use.
#include "ChartSheet.h"
#include "PrintedSpectrum.h"
#include "corvid/Files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The charts the build copies beside the test program.
chartsheet::ChartSheet Sheet(int chartNumber)
{
    // The path starts at the module directory, not at the working directory, so the charts must
    // lie in Spectrometer/2 below it.
    const std::wstring folder = corvid::PathCombine(
        corvid::PathCombine(corvid::GetModuleDirectory(), L"Spectrometer"), L"2");
    return chartsheet::ChartSheet::Load(chartsheet::ChartSheet::PathIn(folder, chartNumber));
}

} // namespace

// Positions count on across the pages while lines start again on each. Chart 2 has 3 pages of 10
// lines by 8 patches: its pages start at positions 0, 8 and 16, and it holds 3 * 10 * 8 = 240
// patches.
TEST(ChartSheet, ShippedChartsHaveTheirDocumentedShapes)
{
    const struct {
        int chart;
        std::size_t pages;
        int lines;
        int perLine;
    } charts[] = {{1, 1, 2, 3}, {2, 3, 10, 8}, {3, 2, 5, 10}, {8, 1, 2, 3}, {9, 1, 1, 3}};
    for (const auto& c : charts) {
        const chartsheet::ChartSheet sheet = Sheet(c.chart);
        EXPECT_EQ(sheet.ChartNumber(), c.chart);
        // Must stop the test on a mismatch, because the loop below indexes Pages() up to the
        // expected count.
        ASSERT_EQ(sheet.Pages().size(), c.pages);
        for (std::size_t p = 0; p < c.pages; ++p) {
            EXPECT_EQ(sheet.Pages()[p].lineCount, c.lines);
            EXPECT_EQ(sheet.Pages()[p].patchesPerLine, c.perLine);
            EXPECT_EQ(sheet.Pages()[p].firstPosition, static_cast<int>(p) * c.perLine);
        }
        EXPECT_EQ(sheet.PatchCount(), static_cast<int>(c.pages) * c.lines * c.perLine);
    }
    const chartsheet::ChartSheet one = Sheet(1);
    EXPECT_EQ(one.Find(0, 1, 2)->colourCode, 8);
    EXPECT_EQ(one.Find(0, 2, 0), nullptr);
    EXPECT_EQ(one.Find(0, 0, 3), nullptr);
}

TEST(ChartSheet, WrittenSheetsReadBack)
{
    // Two lines on two pages of unequal width: positions 0 and 1 lie on page 0, position 2 on page
    // 1, which makes 2 * (2 + 1) = 6 patches.
    chartsheet::ChartSheet sheet(42, 2, {2, 1});
    sheet.Find(1, 1, 2)->colourCode = 7;
    // Sample 35 is the last of the 36, and 12.5 has an exact binary form, so the value read back
    // can be compared for equality.
    sheet.Find(1, 1, 2)->reference[35] = 12.5f;
    std::stringstream text;
    sheet.Write(text);
    const chartsheet::ChartSheet back = chartsheet::ChartSheet::Parse(text, "test");
    EXPECT_EQ(back.ChartNumber(), 42);
    EXPECT_EQ(back.PatchCount(), 6);
    EXPECT_EQ(back.Find(1, 1, 2)->colourCode, 7);
    EXPECT_EQ(back.Find(1, 1, 2)->reference[35], 12.5f);
    // Position 2 is the last one of the chart; 3 lies beyond both pages and gives -1 instead of a
    // page.
    EXPECT_EQ(back.PageOfPosition(2), 1);
    EXPECT_EQ(back.PageOfPosition(3), -1);
}

TEST(ChartSheet, BrokenFilesAreRefusedWithTheirLine)
{
    const std::string spectrum = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 "
                                 "24 25 26 27 28 29 30 31 32 33 34 35 36";
    const std::string head = "TESK1-CHART 1\nchart 5\nlines 1\npage 2\n";
    // The fields are page, line, position and colour code, then the spectrum. Pages count from 1
    // in the file but from 0 in Find; lines and positions count from 0 in both.
    const std::string p0 = "patch 1 0 0 3" + spectrum + "\n";
    const std::string p1 = "patch 1 0 1 3" + spectrum + "\n";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "not a chart file"},
        {head + p0, "does not give every patch"},
        {head + p0 + p0, "line 6: patch given twice"},
        {head + p0 + "patch 1 0 1 3 1 2\n", "line 6: a spectrum needs 36 values"},
        {head + p0 + "patch 1 0 2 3" + spectrum + "\n",
         "line 6: patch position 2 is not on page 1"},
        {head + p0 + "patch 1 0 1 x" + spectrum + "\n", "line 6: bad colour code"},
        {head + p0 + p1 + "page 3\n", "line 7: unexpected \"page\""},
        {"TESK1-CHART 1\npatch 1 0 0 3" + spectrum + "\n", "must come before the patches"},
        {head + p0 + "patch 1 0 1 3" + spectrum + " 37\n", "line 6: unexpected \"37\""},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        try {
            // Reaching the next statement means that the broken text was accepted. Only
            // std::runtime_error counts as a refusal here; an exception not derived from it
            // escapes the handler.
            chartsheet::ChartSheet::Parse(in, "bad.txt");
            ADD_FAILURE() << c.reason << ": accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            // rfind from position 0 can match only at the very start, so this checks the prefix:
            // every refusal names the file and a line, even that of an empty text.
            EXPECT_EQ(std::string(e.what()).rfind("bad.txt: line ", 0), 0u) << e.what();
        }
    }
    // Comments and blank lines are skipped, and the patches may come in any order.
    std::istringstream good(head + "# comment\n\n" + p1 + p0);
    EXPECT_EQ(chartsheet::ChartSheet::Parse(good, "good.txt").PatchCount(), 2);
}

// The reader computes plain decimals itself; whatever the form, a value must
// come out exactly as strtof reads it.
TEST(ChartSheet, SpectrumValuesReadAsTheCLibraryReadsThem)
{
    // Plain decimals with a bare point, a sign or a negative zero, then the edges: 16777217 is
    // 2^24 + 1, which a float cannot hold, two values have 10 and 11 decimals, and the last two
    // use an exponent and hexadecimal.
    const char* const values[] = {"12.345",        "0.001", "-0.000",   "99.999",   "7.",
                                  ".25",           "+3",    "16777216", "16777217", "0.1234567891",
                                  "0.12345678912", "1e1",   "0x1p-2"};
    const std::string head = "TESK1-CHART 1\nchart 5\nlines 1\npage 1\npatch 1 0 0 3";
    for (const char* value : values) {
        std::string text = head;
        // A patch line needs exactly kSamples values, so the same one fills the line and sample 0
        // stands for all.
        for (int k = 0; k < chartsheet::kSamples; ++k)
            text += std::string(" ") + value;
        std::istringstream in(text + "\n");
        const float read =
            chartsheet::ChartSheet::Parse(in, "values.txt").Find(0, 0, 0)->reference[0];
        const float expected = std::strtof(value, nullptr);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits, the sign of 0 too.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << value;
    }
    // Every value of the form the charts are written in, 0.000 to 100.000.
    constexpr int kValues = 100001;
    // Rounded up so that the last values get a line too: (100001 + 35) / 36 = 2778 lines, which
    // hold 100008 values, 7 more than needed.
    constexpr int kLines = (kValues + chartsheet::kSamples - 1) / chartsheet::kSamples;
    std::string text = "TESK1-CHART 1\nchart 5\nlines " + std::to_string(kLines) + "\npage 1\n";
    char number[32];
    for (int line = 0, v = 0; line < kLines; ++line) {
        text += "patch 1 " + std::to_string(line) + " 0 3";
        for (int k = 0; k < chartsheet::kSamples; ++k, ++v) {
            // Evaluated as (v % kValues) / 1000, so v = 12345 prints 12.345 and v = 100000 prints
            // 100.000. The 7 spare places after that wrap round to 0.001 up to 0.007, which keeps
            // the last line complete.
            std::snprintf(number, sizeof number, " %d.%03d", v % kValues / 1000, v % 1000);
            text += number;
        }
        text += "\n";
    }
    std::istringstream in(text);
    const chartsheet::ChartSheet sheet = chartsheet::ChartSheet::Parse(in, "all.txt");
    // Counts every mismatch but reports only the first three one by one, so a reader that is wrong
    // throughout doesn't flood the log.
    int mismatches = 0;
    for (int v = 0; v < kValues; ++v) {
        std::snprintf(number, sizeof number, "%d.%03d", v / 1000, v % 1000);
        const float expected = std::strtof(number, nullptr);
        const float read = sheet.Find(0, v / chartsheet::kSamples, 0)
                               ->reference[static_cast<std::size_t>(v % chartsheet::kSamples)];
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits, as above.
        if (std::memcmp(&read, &expected, sizeof read) != 0 && ++mismatches <= 3)
            ADD_FAILURE() << number;
    }
    EXPECT_EQ(mismatches, 0);
}

// The print-data stand-in prints these charts and the instruments measure the
// printed sheet with the rule of the references: a reference that is not the
// rule's spectrum of its code's printed colour would make a perfect print
// measure wrong.
TEST(ChartSheet, ShippedReferencesAreThePrintedColoursSpectra)
{
    for (int chart : {1, 2, 3, 4, 8, 9}) {
        const chartsheet::ChartSheet sheet = Sheet(chart);
        const chartsheet::PrintedLayout& layout = sheet.Layout();
        ASSERT_TRUE(layout.Given()) << "chart " << chart;
        for (const chartsheet::SheetPage& page : sheet.Pages()) {
            // The right edge of the last patch: one pitch for each patch before it, then its own
            // side. The next check does the same downwards with the line pitch.
            EXPECT_LE(layout.left + (page.patchesPerLine - 1) * layout.pitch + layout.side,
                      layout.pageWidth);
            EXPECT_LE(layout.top + (page.lineCount - 1) * layout.linePitch + layout.side,
                      layout.pageHeight);
        }
        EXPECT_LT(layout.side, layout.pitch);
        for (const chartsheet::SheetPatch& patch : sheet.Patches()) {
            const chartsheet::Rgb* colour = sheet.PrintedColour(patch.colourCode);
            ASSERT_NE(colour, nullptr) << "chart " << chart << " code " << patch.colourCode;
            // The channels are stored as 0 to 255 but passed as fractions of 1. The tolerance
            // below is just above the 0.0005 that rounding a reference to three decimals can cost.
            const chartsheet::Spectrum printed = chartsheet::PrintedSpectrum(
                colour->red / 255.0, colour->green / 255.0, colour->blue / 255.0, patch);
            for (int k = 0; k < chartsheet::kSamples; ++k)
                ASSERT_NEAR(printed[k], patch.reference[k], 0.0006)
                    << "chart " << chart << " position " << patch.position << " line " << patch.line
                    << " sample " << k;
        }
    }
}

TEST(ChartSheet, PrintedLayoutAndColoursReadBack)
{
    chartsheet::ChartSheet sheet(5, 1, {2});
    // The order is page width and height, left, top, pitch, line pitch, side. The last three
    // differ from each other, so a swap on the way through the text would show.
    sheet.SetLayout({595, 842, 60, 200, 55, 50, 49});
    sheet.SetPrintedColour(7, {1, 2, 3});
    const chartsheet::ChartSheet back = chartsheet::ChartSheet::ParseText(sheet.Text(), "test");
    EXPECT_EQ(back.Layout().pitch, 55);
    EXPECT_EQ(back.Layout().linePitch, 50);
    EXPECT_EQ(back.Layout().side, 49);
    ASSERT_NE(back.PrintedColour(7), nullptr);
    EXPECT_EQ(back.PrintedColour(7)->blue, 3);
    EXPECT_EQ(back.PrintedColour(8), nullptr);
    EXPECT_FALSE(chartsheet::ChartSheet(5, 1, {2}).Layout().Given());
    EXPECT_THROW(chartsheet::ChartSheet::ParseText(
                     "TESK1-CHART 1\nchart 1\nlines 1\npage 1\ncolour 1 2 300 4\n", "test"),
                 std::runtime_error);
    EXPECT_THROW(
        chartsheet::ChartSheet::ParseText(
            "TESK1-CHART 1\nchart 1\nlines 1\npage 1\nprinted 595 842 60 200 55\n", "test"),
        std::runtime_error);
}
