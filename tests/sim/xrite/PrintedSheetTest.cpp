// The printed sheet the simulated instruments measure: a raster of the pages
// as they came out of the printer, read at the chart's patches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChartSheetSource.h"
#include "PrintedSheet.h"
#include "PrintedSpectrum.h"
#include "TempFolder.h"

namespace {

// A chart of one page, 2 lines of 3 patches, printed at 1 pixel per point on
// a page of 100 x 80.
chartsheet::ChartSheet SmallChart()
{
    // One entry in the list is one page; the 2 is its number of lines.
    chartsheet::ChartSheet chart(1, 2, {3});
    // Patches are 20 wide and start every 30 across and 25 down. The first covers x 10 to 29 and y
    // 20 to 39, the last x 70 to 89 and y 45 to 64, which leaves paper around each one.
    chart.SetLayout({100, 80, 10, 20, 30, 25, 20});
    const chartsheet::Rgb colours[] = {{255, 255, 255}, {22, 166, 214}, {223, 13, 145},
                                       {248, 248, 32},  {0, 0, 0},      {204, 0, 0}};
    int code = 0;
    for (int line = 0; line < 2; ++line)
        for (int position = 0; position < 3; ++position) {
            chartsheet::SheetPatch& patch = *chart.Find(0, line, position);
            const chartsheet::Rgb& c = colours[code];
            patch.colourCode = code;
            // The code goes up only after the patch has taken it, so the patch and its colour
            // share one number.
            chart.SetPrintedColour(code++, c);
            // The reference comes from the patch's own printed colour, which is why a faithful
            // raster can be expected to measure as the reference.
            patch.reference =
                chartsheet::PrintedSpectrum(c.red / 255.0, c.green / 255.0, c.blue / 255.0, patch);
        }
    return chart;
}

// The page as a perfect printer prints it: paper, and every patch square in
// its colour.
xritesim::RasterPage Print(const chartsheet::ChartSheet& chart, int scale = 1)
{
    const chartsheet::PrintedLayout& layout = chart.Layout();
    xritesim::RasterPage page;
    // The scale is in pixels per point. MeasurePrintedSheet isn't told it, so the raster's size
    // against the layout's page size is what gives the resolution away.
    page.width = layout.pageWidth * scale;
    page.height = layout.pageHeight * scale;
    // Three bytes a pixel, all 255, is white paper. The cast comes first so that the product is
    // formed in size_t and not in int.
    page.rgb.assign(static_cast<std::size_t>(page.width) * page.height * 3, 255);
    for (const chartsheet::SheetPatch& patch : chart.Patches()) {
        const chartsheet::Rgb& c = *chart.PrintedColour(patch.colourCode);
        const int x0 = (layout.left + patch.position * layout.pitch) * scale;
        const int y0 = (layout.top + patch.line * layout.linePitch) * scale;
        for (int y = y0; y < y0 + layout.side * scale; ++y)
            for (int x = x0; x < x0 + layout.side * scale; ++x) {
                // Rows follow each other from the top without padding: at scale 1 the pixel at x
                // 10, y 20 starts at byte (20 * 100 + 10) * 3 = 6030.
                std::uint8_t* pixel = &page.rgb[(static_cast<std::size_t>(y) * page.width + x) * 3];
                pixel[0] = static_cast<std::uint8_t>(c.red);
                pixel[1] = static_cast<std::uint8_t>(c.green);
                pixel[2] = static_cast<std::uint8_t>(c.blue);
            }
    }
    return page;
}

// The comment goes between the magic number and the size, and must bring its own line end or it
// would swallow the size.
std::string Ppm(const xritesim::RasterPage& page, const std::string& comment = "")
{
    std::string text = "P6\n" + comment + std::to_string(page.width) + " " +
                       std::to_string(page.height) + "\n255\n";
    // Built from iterators, so zero bytes in the pixels don't end the string.
    return text + std::string(page.rgb.begin(), page.rgb.end());
}

// The mean absolute difference of two spectra: the chart check's measure.
double Distance(const chartsheet::Spectrum& a, const chartsheet::Spectrum& b)
{
    double sum = 0;
    // Absolute values, so that samples too high and too low can't cancel out.
    for (std::size_t k = 0; k < a.size(); ++k)
        sum += std::fabs(a[k] - b[k]);
    return sum / static_cast<double>(a.size());
}

} // namespace

TEST(PrintedSheet, AGoodPrintMeasuresAsTheReferencesAtAnyResolution)
{
    const chartsheet::ChartSheet chart = SmallChart();
    for (int scale : {1, 3}) {
        const xritesim::Sheet sheet = xritesim::MeasurePrintedSheet(chart, {Print(chart, scale)});
        ASSERT_EQ(sheet.pages.size(), 1u);
        ASSERT_EQ(sheet.pages[0].lines.size(), 2u);
        for (const chartsheet::SheetPatch& patch : chart.Patches())
            EXPECT_LT(Distance(sheet.pages[0].lines[patch.line][patch.position], patch.reference),
                      0.001)
                << "scale " << scale << " line " << patch.line << " position " << patch.position;
    }
}

TEST(PrintedSheet, AFaultyPrintMeasuresWrongWhereItWentWrong)
{
    const chartsheet::ChartSheet chart = SmallChart();
    // The red channel lost over the whole page, the page cut short below the
    // first line, no page at all.
    xritesim::RasterPage lost = Print(chart);
    // Steps from red byte to red byte; green and blue stay as printed.
    for (std::size_t i = 0; i < lost.rgb.size(); i += 3)
        lost.rgb[i] = 0;
    xritesim::RasterPage cut = Print(chart);
    // Row 45, the top 20 plus one line pitch of 25, is where the second line starts: byte 45 * 100
    // * 3 = 13500. The first line's squares end at row 39, so they stay whole.
    const std::size_t firstLineEnd = static_cast<std::size_t>(20 + 25) * cut.width * 3;
    std::fill(cut.rgb.begin() + static_cast<std::ptrdiff_t>(firstLineEnd), cut.rgb.end(), 255);
    const xritesim::Sheet lostSheet = xritesim::MeasurePrintedSheet(chart, {lost});
    const xritesim::Sheet cutSheet = xritesim::MeasurePrintedSheet(chart, {cut});
    const xritesim::Sheet blank = xritesim::MeasurePrintedSheet(chart, {});
    const chartsheet::SheetPatch& white = *chart.Find(0, 0, 0);
    const chartsheet::SheetPatch& red = *chart.Find(0, 1, 2);
    // Without red, the white patch turns cyan and the red one black, so both move far from their
    // references.
    EXPECT_GT(Distance(lostSheet.pages[0].lines[0][0], white.reference), 4.0);
    EXPECT_GT(Distance(lostSheet.pages[0].lines[1][2], red.reference), 4.0);
    EXPECT_LT(Distance(cutSheet.pages[0].lines[0][0], white.reference), 0.001);
    EXPECT_GT(Distance(cutSheet.pages[0].lines[1][2], red.reference), 4.0);
    ASSERT_EQ(blank.pages.size(), 1u);
    // A page that is missing altogether measures as bare paper: the white patch still agrees with
    // its reference, the black one doesn't.
    EXPECT_LT(Distance(blank.pages[0].lines[0][0], white.reference), 0.001);
    EXPECT_GT(Distance(blank.pages[0].lines[1][1], chart.Find(0, 1, 1)->reference), 4.0);
}

TEST(PrintedSheet, RasterFilesOfSeveralPagesAndBrokenOnes)
{
    const chartsheet::ChartSheet chart = SmallChart();
    const xritesim::RasterPage page = Print(chart);
    std::vector<xritesim::RasterPage> pages;
    std::string error;
    // Pages simply follow each other in one file, each with its own header; the second also has a
    // comment in it.
    ASSERT_TRUE(xritesim::ParseRaster(Ppm(page) + Ppm(page, "# comment\n"), pages, error)) << error;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].width, 100);
    EXPECT_EQ(pages[1].rgb, page.rgb);
    // An empty raster is no error. It has no pages, and the two left in the vector from the call
    // before must be gone.
    EXPECT_TRUE(xritesim::ParseRaster("", pages, error));
    EXPECT_TRUE(pages.empty());

    const std::string good = Ppm(page);
    // The pixel data lacks its last byte, the magic number is another format's, or the header is
    // bad: a maximum of 0, one of 65535, which would take two bytes a sample, a width too large
    // for 32 bits, and an end before the maximum.
    const struct {
        std::string text;
        const char* why;
    } broken[] = {
        {good.substr(0, good.size() - 1), "cut short"},
        {"P5\n1 1\n255\n\x01", "not a binary PPM"},
        {"P6\n1 1\n0\n\x01\x02\x03", "bad PPM header"},
        {"P6\n1 1\n65535\n\x01\x02\x03\x04\x05\x06", "bad PPM header"},
        {"P6\n99999999999 1\n255\n", "bad PPM header"},
        {"P6\n2 1", "bad PPM header"},
    };
    for (const auto& c : broken) {
        // Cleared so that the message of the case before can't satisfy the check.
        error.clear();
        EXPECT_FALSE(xritesim::ParseRaster(c.text, pages, error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

// What a scenario's "chart N printed=RASTER" refuses, so that the operator
// never measures a sheet it could not read.
TEST(PrintedSheet, AScenarioSheetNeedsAPrintedLayoutAndARaster)
{
    const corvid::test::TempFolder folder;
    const chartsheet::ChartSheet chart = SmallChart();
    ASSERT_TRUE(chart.Save(folder.File(L"printed.txt")));
    // Never given a layout, so there is no telling where its patches lie on a raster.
    chartsheet::ChartSheet bare(2, 1, {1});
    ASSERT_TRUE(bare.Save(folder.File(L"bare.txt")));
    folder.Write("sheet.ppm", Ppm(Print(chart)));
    // The header promises one pixel, three bytes, and none follow.
    folder.Write("broken.ppm", "P6\n1 1\n255\n");
    const auto path = [&](const char* name) { return (folder.Path() / name).string(); };

    xritesim::Sheet sheet;
    std::string error;
    ASSERT_TRUE(xritesim::LoadScenarioSheet(path("printed.txt"), path("sheet.ppm"), sheet, error))
        << error;
    EXPECT_LT(Distance(sheet.pages[0].lines[1][2], chart.Find(0, 1, 2)->reference), 0.001);
    const struct {
        const char* chart;
        const char* raster;
        const char* why;
    } refused[] = {
        {"bare.txt", "sheet.ppm", "has no printed layout"},
        {"printed.txt", "missing.ppm", "cannot be read"},
        {"printed.txt", "broken.ppm", "cut short"},
        {"missing.txt", "sheet.ppm", "cannot be opened"},
    };
    for (const auto& c : refused) {
        error.clear();
        EXPECT_FALSE(xritesim::LoadScenarioSheet(path(c.chart), path(c.raster), sheet, error))
            << c.chart << " " << c.raster;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // Without a raster the sheet is the chart's references, layout or not.
    ASSERT_TRUE(xritesim::LoadScenarioSheet(path("bare.txt"), "", sheet, error)) << error;
    EXPECT_EQ(sheet.pages.size(), 1u);
}
