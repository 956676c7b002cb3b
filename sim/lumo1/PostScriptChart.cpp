/*
 * Writes one chart as PostScript text: a prolog with page size and fonts, the caller's texts, the
 * patch grid, the footer and showpage, appended to one string in that order. The texts come before
 * the grid because it starts where they end, and it stops above the room kept for the footer.
 * Fonts and the current colour carry over from one part to the next. The size limit is found by
 * running the same path with the longest texts.
 */
#include "PostScriptChart.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lumo1sim {

namespace {

constexpr double kMargin = 36;
constexpr double kGap = 3;
// Kept free twice: left of the grid for the row letters and above it for the column numbers.
constexpr double kLabelSpace = 14;
constexpr double kFooterHeight = 30;
constexpr double kTitleSize = 16;
constexpr double kTextSize = 10;

struct Cmyk {
    double c, m, y, k;
};

// Inks of each row, repeated with a quarter of black over them once all eight
// are used.
constexpr Cmyk kRowInks[] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                             {1, 1, 0, 0}, {0, 1, 1, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...)
{
    char buffer[256];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf answers the length it wanted to write, or a negative number on failure: 300 is
    // clamped to the 255 bytes kept, -1 to an empty string. Texts of open length are therefore
    // joined on outside Format.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return std::string(buffer, static_cast<std::size_t>(std::clamp(length, 0, 255)));
}

// A PostScript string literal of any bytes.
std::string Literal(const std::string& bytes)
{
    std::string out = "(";
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '(' || ch == ')' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (byte >= 0x20 && byte < 0x7F) {
            out += ch;
        } else {
            // Three octal digits even for small values, so that a digit that follows is not read
            // as part of the escape: byte 0x01 becomes \001. A negative char would print as eleven
            // digits, hence the unsigned byte.
            out += Format("\\%03o", byte);
        }
    }
    return out + ")";
}

std::string SlotText(const Lumo1ChartTexts& texts, std::size_t slot)
{
    const char* text = texts.slots[slot];
    // Reads at most kLumo1TextSlotSize - 1 bytes, so a slot with no ending zero is cut there.
    return std::string(text, strnlen(text, kLumo1TextSlotSize - 1));
}

std::string Prolog(const ChartModule& module)
{
    const PageSize page = module.Page();
    std::string out = "%!PS-Adobe-3.0\n%%Creator: Lumo1Library stand-in\n%%Title: Chart ";
    out += Format("%d\n%%%%BoundingBox: 0 0 %d %d\n%%%%Pages: 1\n%%%%EndComments\n",
                  static_cast<int>(module.chartType), page.width, page.height);
    // Latin-1 fonts show the texts of the usual Western code pages; "-" is a
    // hyphen there, not the minus sign of PostScript's Latin-1 table.
    out += "/Latin1 { findfont dup length dict begin { 1 index /FID ne { def } { pop pop } "
           "ifelse } forall /Encoding ISOLatin1Encoding 256 array copy dup 45 /hyphen put def "
           "currentdict end definefont pop } bind def\n"
           "/TextFont /Helvetica Latin1\n/TitleFont /Helvetica-Bold Latin1\n";
    out +=
        Format("%%%%Page: 1 1\n<< /PageSize [%d %d] >> setpagedevice\n", page.width, page.height);
    return out;
}

// Each text on its own line from the top of the page down, so that where
// everything lies does not depend on the texts; answers where the lines end.
double Texts(std::string& out, const Lumo1ChartTexts& texts, double top)
{
    double y = top;
    for (std::size_t slot = 0; slot < kLumo1TextSlots; ++slot) {
        const double size = slot == 0 ? kTitleSize : kTextSize;
        // Moved down before the empty check, so an empty slot still takes up its line. From a top
        // of 806 the title's baseline is 786 and the next one 772.
        y -= size + 4;
        const std::string text = SlotText(texts, slot);
        if (text.empty()) {
            continue;
        }
        out += Format("/%s %.0f selectfont %.1f %.1f moveto ", slot == 0 ? "TitleFont" : "TextFont",
                      size, kMargin, y);
        out += Literal(text) + " show\n";
    }
    return y;
}

Cmyk PatchColour(const ChartModule& module, int row, int column)
{
    const Cmyk inks = kRowInks[row % std::size(kRowInks)];
    const double black = row >= static_cast<int>(std::size(kRowInks)) ? 0.25 : 0;
    // Variants of one layout differ in how far their ramps reach.
    const double reach = 1.0 - 0.05 * (module.chartType % 10);
    // The last column gets the full reach: for chart type 12 that is 0.9, so ten columns would run
    // from 0.09 to 0.9. With the extra black of the later rows the sum can pass 1, as in 0.9 +
    // 0.25, hence the cap below.
    const double tint = reach * (column + 1) / module.Columns();
    return {inks.c * tint, inks.m * tint, inks.y * tint, std::min(1.0, inks.k * tint + black)};
}

void Patches(std::string& out, const ChartModule& module, double top, double bottom)
{
    const PageSize page = module.Page();
    const double left = kMargin + kLabelSpace;
    const double width = page.width - kMargin - left;
    const double height = top - bottom - kLabelSpace;
    // The tighter direction decides, so the patches stay square and the grid fits both ways, with
    // 48 points as the upper bound. On a page 595 wide, 12 columns get 509 / 12 = 42.4 points each
    // if the height allows it.
    const double pitch = std::min({width / module.Columns(), height / module.Rows(), 48.0});
    const double side = pitch - kGap;
    const double gridTop = top - kLabelSpace;

    out += "/TextFont 7 selectfont\n";
    for (int column = 0; column < module.Columns(); ++column) {
        out += Format("%.1f %.1f moveto (%d) show\n", left + column * pitch + side / 2 - 3,
                      gridTop + 4, column + 1);
    }
    for (int row = 0; row < module.Rows(); ++row) {
        // PostScript's y grows upwards, so rows step down from gridTop. The value is a patch's
        // lower edge; adding the gap puts the upper edge of the first row exactly on gridTop.
        const double y = gridTop - (row + 1) * pitch + kGap;
        out +=
            Format("0 setgray %.1f %.1f moveto (%c) show\n", kMargin, y + side / 2 - 3, 'A' + row);
        for (int column = 0; column < module.Columns(); ++column) {
            const Cmyk ink = PatchColour(module, row, column);
            out += Format("%.3f %.3f %.3f %.3f setcmykcolor %.1f %.1f %.1f %.1f rectfill\n", ink.c,
                          ink.m, ink.y, ink.k, left + column * pitch, y, side, side);
        }
    }
}

void Footer(std::string& out, const ChartModule& module)
{
    const PageSize page = module.Page();
    out += "0 setgray /TextFont 8 selectfont\n";
    out += Format("%.1f %.1f moveto ", kMargin, kMargin + 12);
    out += Literal(Format("Chart type %d, %d patches, device kind %d, value %d",
                          static_cast<int>(module.chartType), module.PatchCount(),
                          static_cast<int>(module.deviceKind), static_cast<int>(module.value5))) +
           " show\n";
    out += Format("%.1f %.1f moveto ", kMargin, kMargin);
    // The spectrometer name is joined after Format, whose 255 bytes could cut it, but before
    // Literal, which has to escape the whole text.
    out += Literal(Format("Media %s on %s (size %d), spectrometer %d: ", module.MediaName(),
                          page.name, static_cast<int>(module.mediaSize),
                          static_cast<int>(module.spectrometerKey)) +
                   module.spectrometerName) +
           " show\n";
}

} // namespace

std::string PostScriptChart(const ChartModule& module, const Lumo1ChartTexts& texts)
{
    const PageSize page = module.Page();
    std::string out = Prolog(module);
    const double textsEnd = Texts(out, texts, page.height - kMargin);
    // The bottom is 36 + 30 = 66 points, above both footer lines with their baselines at 36 and
    // 48.
    Patches(out, module, textsEnd - 10, kMargin + kFooterHeight);
    Footer(out, module);
    out += "showpage\n%%EOF\n";
    return out;
}

std::size_t PostScriptChartLimit(const ChartModule& module)
{
    // Every text at its longest, each byte in its longest written form.
    Lumo1ChartTexts longest{};
    for (auto& slot : longest.slots) {
        std::memset(slot, 0x01, kLumo1TextSlotSize - 1);
    }
    // Everything besides the texts depends on the module alone, and positions do not move with the
    // texts, so no other texts give a longer page.
    return PostScriptChart(module, longest).size();
}

} // namespace lumo1sim
