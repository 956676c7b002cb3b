/*
 * Measures a chart on a raster of its printed pages. LoadPrintedSheet reads the chart and the
 * file, ParseRaster splits the bytes into pages brought to a range of 0 to 255, and
 * MeasurePrintedSheet visits every patch of the chart. For each one PatchColour averages the
 * pixels in its middle, and chartsheet::PrintedSpectrum turns that colour into a spectrum. The
 * chart decides the shape of the sheet; the raster only supplies colours.
 */
#include "PrintedSheet.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "ChartSheetSource.h"
#include "PrintedSpectrum.h"

namespace xritesim {

namespace {

constexpr int kMaxSide = 20000;
constexpr int kPaper = 255;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One header number of a PPM: blanks and "#" comments before it.
bool HeaderNumber(const std::string& bytes, std::size_t& at, int& value)
{
    // Loops because a comment may be followed by more blanks or another comment.
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at]))
            ++at;
        if (at < bytes.size() && bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
            continue;
        }
        break;
    }
    long long number = 0;
    const std::size_t start = at;
    // Stops as soon as the number passes kMaxSide, so a long run of digits cannot overflow:
    // 99999999 ends at 99999 and is refused below.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && number <= kMaxSide) {
        number = number * 10 + (bytes[at] - '0');
        ++at;
    }
    if (at == start || number > kMaxSide)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The defaults are white, so an empty Colour stands for bare paper.
struct Colour {
    double red = 1, green = 1, blue = 1; // 0 to 1
};

// The mean colour of the middle of a patch: half its side, away from the
// edges a printer smears.
Colour PatchColour(const RasterPage* page, const chartsheet::PrintedLayout& layout, int column,
                   int line)
{
    if (page == nullptr)
        return {};
    // Pixels per layout unit, taken per axis, so the raster may have any resolution.
    const double scaleX = static_cast<double>(page->width) / layout.pageWidth;
    const double scaleY = static_cast<double>(page->height) / layout.pageHeight;
    // With a side of 8, the sampled square starts 2 inside the patch's edge and is 4 wide.
    const double left = layout.left + column * layout.pitch + layout.side / 4.0;
    const double top = layout.top + line * layout.linePitch + layout.side / 4.0;
    const int x0 = static_cast<int>(left * scaleX);
    const int y0 = static_cast<int>(top * scaleY);
    const int x1 = static_cast<int>((left + layout.side / 2.0) * scaleX);
    const int y1 = static_cast<int>((top + layout.side / 2.0) * scaleY);
    // This test also keeps the pixel indices below inside the page and the divisor above zero.
    if (x0 < 0 || y0 < 0 || x1 > page->width || y1 > page->height || x1 <= x0 || y1 <= y0)
        return {};
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * page->width + x) * 3;
            for (int c = 0; c < 3; ++c)
                sum[c] += page->rgb[at + c];
        }
    // Dividing by the pixel count and by kPaper in one step gives channels from 0 to 1.
    const double count = static_cast<double>(x1 - x0) * (y1 - y0) * kPaper;
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    char chunk[65536];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, got);
    return std::ferror(file.get()) == 0;
}

} // namespace

// On failure, pages still holds the images read before the bad one.
bool ParseRaster(const std::string& bytes, std::vector<RasterPage>& pages, std::string& error)
{
    pages.clear();
    std::size_t at = 0;
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at]))
            ++at;
        if (at == bytes.size())
            return true;
        if (bytes.compare(at, 2, "P6") != 0) {
            error = "page " + std::to_string(pages.size() + 1) + ": not a binary PPM image";
            return false;
        }
        at += 2;
        RasterPage page;
        int maximum = 0;
        if (!HeaderNumber(bytes, at, page.width) || !HeaderNumber(bytes, at, page.height) ||
            !HeaderNumber(bytes, at, maximum) || page.width < 1 || page.height < 1 || maximum < 1 ||
            maximum > 255 || at >= bytes.size() || !IsSpace(bytes[at])) {
            error = "page " + std::to_string(pages.size() + 1) + ": bad PPM header";
            return false;
        }
        // Exactly one blank ends the header. Skipping more would swallow pixel bytes that happen
        // to have the value of a blank.
        ++at;
        const std::size_t size = static_cast<std::size_t>(page.width) * page.height * 3;
        // The header check leaves at no greater than the length, so this unsigned subtraction
        // cannot wrap.
        if (bytes.size() - at < size) {
            error = "page " + std::to_string(pages.size() + 1) + ": the image is cut short";
            return false;
        }
        page.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        // Stretches a smaller range to 255: with a maximum of 15, the value 5 becomes 85 and 15
        // becomes 255.
        if (maximum != 255)
            for (std::uint8_t& value : page.rgb)
                value = static_cast<std::uint8_t>(value * 255 / maximum);
        at += size;
        pages.push_back(std::move(page));
    }
}

Sheet MeasurePrintedSheet(const chartsheet::ChartSheet& chart,
                          const std::vector<RasterPage>& raster)
{
    const chartsheet::PrintedLayout& layout = chart.Layout();
    return SheetOfChart(chart, [&](int page, int line, int column) {
        const auto p = static_cast<std::size_t>(page);
        // A chart page beyond the raster's last becomes null, which PatchColour answers with
        // paper.
        const RasterPage* printed = p < raster.size() ? &raster[p] : nullptr;
        const chartsheet::SheetPatch where{
            page, line, chart.Pages()[p].firstPosition + column, 0, {}};
        // The raster is addressed by the column from 0, while the patch above carries the position
        // counted from firstPosition.
        const Colour colour = PatchColour(printed, layout, column, line);
        return chartsheet::PrintedSpectrum(colour.red, colour.green, colour.blue, where);
    });
}

bool LoadPrintedSheet(const std::string& chart, const std::string& rasterPath, Sheet& sheet,
                      std::string& error)
{
    chartsheet::ChartSheet layout;
    if (!LoadChart(chart, layout, error))
        return false;
    // PatchColour divides by the layout's page size, so a chart without a layout is refused before
    // the raster is read.
    if (!layout.Layout().Given()) {
        error = "chart " + chart + " has no printed layout";
        return false;
    }
    std::string bytes;
    if (!ReadFile(rasterPath, bytes)) {
        error = rasterPath + ": cannot be read";
        return false;
    }
    std::vector<RasterPage> raster;
    if (!ParseRaster(bytes, raster, error)) {
        // Puts the path before ParseRaster's message, which knows only the page number.
        error = rasterPath + ": " + error;
        return false;
    }
    sheet = MeasurePrintedSheet(layout, raster);
    return true;
}

} // namespace xritesim
