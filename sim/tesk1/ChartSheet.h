// The printed chart as the chart library stand-in and the simulated
// instruments know it: pages of lines of patches, each patch with its colour
// code and the reference spectrum an ideal instrument measures on it.
//
// Read from and written to the text files "chart<N>.txt" of the stand-in's
// data folder; the format is described in sim/README.md.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace chartsheet {

constexpr int kSamples = 36; // 380 nm to 730 nm in steps of 10 nm
using Spectrum = std::array<float, kSamples>;

struct SheetPatch {
    int page = 0;     // 0-based
    int line = 0;     // 0-based, on its page
    int position = 0; // 0-based, counted across all pages
    int colourCode = 0;
    Spectrum reference{}; // percent reflectance
};

struct SheetPage {
    int lineCount = 0;
    int patchesPerLine = 0;
    int firstPosition = 0;
};

// Where the patches lie on every printed page, in PostScript points from the
// page's top left corner: the patch of line l at column c (its position less
// the page's first) is the square of side `side` at left + c * pitch,
// top + l * linePitch. All 0 for a chart without a printed form.
struct PrintedLayout {
    int pageWidth = 0;
    int pageHeight = 0;
    int left = 0;
    int top = 0;
    int pitch = 0;
    int linePitch = 0;
    int side = 0;

    bool Given() const { return pageWidth > 0; }
};

struct Rgb {
    int red = 0; // 0 to 255 each
    int green = 0;
    int blue = 0;
};

class ChartSheet {
public:
    ChartSheet() = default;
    // An empty layout (every patch colour code 0, reference 0) to fill in.
    ChartSheet(int chartNumber, int lineCount, const std::vector<int>& patchesPerPage);

    // Raises std::runtime_error naming the file and line for anything that
    // is not a complete, consistent chart.
    static ChartSheet Load(const std::wstring& path);
    static ChartSheet ParseText(std::string_view text, const std::string& sourceName);
    // The text of the chart file.
    std::string Text() const;
    bool Save(const std::wstring& path) const;

    // The same through streams (ChartSheetStreams.cpp). The stand-in
    // libraries use the forms above only, so they link no stream library.
    static ChartSheet Parse(std::istream& in, const std::string& sourceName);
    void Write(std::ostream& out) const;

    // "chart<N>.txt" and that name inside a data folder.
    static std::wstring FileName(int chartNumber);
    static std::wstring PathIn(const std::wstring& dataFolder, int chartNumber);

    int ChartNumber() const { return chartNumber_; }
    int LineCount() const { return lineCount_; }
    const std::vector<SheetPage>& Pages() const { return pages_; }
    // Every patch, page by page, line by line, left to right.
    const std::vector<SheetPatch>& Patches() const { return patches_; }
    int PatchCount() const { return static_cast<int>(patches_.size()); }
    int PositionCount() const;

    // How the chart is printed: the layout of its pages and the colour that
    // is printed for each colour code.
    const PrintedLayout& Layout() const { return layout_; }
    void SetLayout(const PrintedLayout& layout) { layout_ = layout; }
    // nullptr for a code without a printed colour.
    const Rgb* PrintedColour(int colourCode) const;
    void SetPrintedColour(int colourCode, const Rgb& colour);

    // nullptr when the page, line or position lies outside the chart.
    const SheetPatch* Find(int page, int line, int position) const;
    SheetPatch* Find(int page, int line, int position);
    // The page holding a patch position; -1 when none does.
    int PageOfPosition(int position) const;

private:
    std::size_t IndexOf(int page, int line, int position) const;

    int chartNumber_ = 0;
    int lineCount_ = 0;
    std::vector<SheetPage> pages_;
    std::vector<SheetPatch> patches_;
    PrintedLayout layout_;
    std::vector<std::pair<int, Rgb>> colours_; // by colour code, ascending
};

} // namespace chartsheet
