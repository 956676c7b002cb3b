/*
 * Turns the text of a chart file into a ChartSheet and back. Load reads the whole file and hands
 * it to ParseText, whose Parser cuts it into lines and each line into Fields, all of them views
 * into that one text, which must outlive the parse. The header lines are gathered first; the first
 * patch line fixes them, sizes the sheet and starts the filling of its patches, and each patch
 * must then come exactly once. Text writes the same form in the order the parser needs. Lookups
 * rest on the patch order set by the constructor: page, then line, then column.
 */
#include "ChartSheet.h"

#include "platform/Utf8Encoding.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace chartsheet {

namespace {

constexpr const char* kMagic = "TESK1-CHART";

using platform::AppendUtf8;

// The reader is linked into stand-in libraries of its own, so it keeps off
// the platform layer: wide paths go to the C runtime here directly.
#if defined(_WIN32)
constexpr wchar_t kSeparator = L'\\';

// UTF-8, as the file system library gives a path's narrow name; nullopt for
// a path with a lone surrogate, which has none.
std::optional<std::string> NarrowName(const std::wstring& path)
{
    std::string bytes;
    for (std::size_t i = 0; i < path.size(); ++i) {
        std::uint32_t c = static_cast<std::uint16_t>(path[i]);
        if (c >= 0xD800 && c < 0xE000) {
            // A high surrogate that ends the path gets 0 as its partner, which the range test
            // below refuses like any other wrong partner.
            const std::uint32_t low =
                i + 1 < path.size() ? static_cast<std::uint16_t>(path[i + 1]) : 0;
            if (c >= 0xDC00 || low < 0xDC00 || low >= 0xE000)
                return std::nullopt;
            // For D83D DE00 this is 10000 + (3D << 10) + 200 = 1F600, all in hexadecimal. The
            // partner is then skipped, or the next round would take it for a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        AppendUtf8(bytes, c);
    }
    return bytes;
}

std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode)
{
    return _wfopen(path.c_str(), mode);
}
#else
constexpr wchar_t kSeparator = L'/';

// The bytes of the path: each wide character one code point.
std::optional<std::string> NarrowName(const std::wstring& path)
{
    std::string bytes;
    for (wchar_t wide : path)
        AppendUtf8(bytes, static_cast<std::uint32_t>(wide));
    return bytes;
}

// Only the first letter of the mode counts: r reads, anything else truncates and writes, both in
// binary. The result of NarrowName is used unchecked because this branch's form always returns a
// value.
std::FILE* OpenFile(const std::wstring& path, const wchar_t* mode)
{
    return std::fopen(NarrowName(path)->c_str(), mode[0] == L'r' ? "rb" : "wb");
}
#endif

// Drops the result of fclose, which is enough after reading; Save closes its file itself because
// there the result matters.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Limits the patches per line of a page as well as the lines.
constexpr int kMaxLines = 100000;
// Limits the patches of the whole chart, since the two limits on a single page multiply to far
// more memory.
constexpr int kMaxPatches = 10000000;
constexpr int kMaxPoints = 100000;

// The blanks that separate fields: those of the C locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The fields of one line, left to right. Once a field is missing, none
// follows.
class Fields {
public:
    Fields() = default;
    explicit Fields(std::string_view line) : rest_(line) {}

    bool Next(std::string_view& field)
    {
        if (ended_)
            return false;
        std::size_t start = 0;
        while (start < rest_.size() && IsBlank(rest_[start]))
            ++start;
        if (start == rest_.size()) {
            // The blanks stay in rest_, so NextShortDecimal finds no digit there either and also
            // reports no field.
            ended_ = true;
            return false;
        }
        std::size_t end = start;
        while (end < rest_.size() && !IsBlank(rest_[end]))
            ++end;
        field = rest_.substr(start, end - start);
        rest_.remove_prefix(end);
        return true;
    }

    // The next field in one pass when it is a short plain decimal (at most
    // seven digits, see PlainDecimal): the form of every spectrum value of
    // our charts. The digits and the power of ten are exact floats, so the
    // one float division rounds as strtof does (checked for every input).
    // false, with nothing consumed, for any other field or none.
    bool NextShortDecimal(float& value)
    {
        constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
        constexpr int kMaxDigits = 7;
        const char* p = rest_.data();
        const char* const end = p + rest_.size();
        // Skips fewer kinds of blank than Next does. A field behind one of the others just fails
        // here and is read by the general way.
        while (p != end && (*p == ' ' || *p == '\t'))
            ++p;
        const bool negative = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;
        std::uint32_t digits = 0;
        int count = 0;
        // -1 means no point yet; from the point on it counts the digits behind it. "12.345" ends
        // with digits 12345 and 3 here, so the result is 12345 / 1000.
        int fractionDigits = -1;
        for (; p != end; ++p) {
            // A character below '0' wraps to a huge unsigned number, so the one comparison with 10
            // refuses both sides of the digit range.
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
            if (digit < 10) {
                digits = digits * 10 + digit;
                // Seven digits are at most 9999999, below 2^24, up to which a float holds every
                // integer. Leading zeros count too. The eighth digit has already been added here,
                // which still fits 32 bits.
                if (++count > kMaxDigits)
                    return false;
                fractionDigits += fractionDigits >= 0;
            } else if (*p == '.' && fractionDigits < 0) {
                fractionDigits = 0;
            } else {
                break;
            }
        }
        // The number must fill its field: "1e5" stops at the e and is left to Float. As rest_ has
        // not been touched yet, Float then starts at the same field.
        if (count == 0 || (p != end && !IsBlank(*p)))
            return false;
        const float magnitude =
            static_cast<float>(digits) / kPowersOfTen[fractionDigits < 0 ? 0 : fractionDigits];
        value = negative ? -magnitude : magnitude;
        rest_.remove_prefix(static_cast<std::size_t>(p - rest_.data()));
        return true;
    }

private:
    std::string_view rest_;
    bool ended_ = false;
};

// A spectrum value written as plain decimal digits ("12.345", "-0.5", "7."),
// computed exactly as strtof rounds it: both the digits and the power of ten
// fit a float exactly, so one division rounds correctly. nullopt for any
// other form, which strtof reads instead.
std::optional<float> PlainDecimal(std::string_view text)
{
    // A float holds every integer up to this one. It is a limit on the value, not on the count of
    // digits: "12.345678" passes with 12345678, while "98.765432" goes to strtof.
    constexpr std::uint32_t kExactDigits = 1u << 24;
    // Ends at 1e10 because that is the last power of ten a float holds exactly.
    constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                      1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    std::uint32_t digits = 0;
    int fractionDigits = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        anyDigit = true;
        digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so the next multiplication starts from at most 2^24 and cannot
        // overflow 32 bits.
        if (digits > kExactDigits)
            return std::nullopt;
        if (point && ++fractionDigits >= static_cast<int>(std::size(kPowersOfTen)))
            return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    // The quotient is rounded to double and then to float. That gives the same float as a single
    // rounding, because the 53 bits of a double are more than twice the 24 of a float plus two.
    const float value = static_cast<float>(static_cast<double>(digits) /
                                           static_cast<double>(kPowersOfTen[fractionDigits]));
    return negative ? -value : value;
}

// An integer written as at most nine decimal digits with an optional sign:
// what strtol reads from it, without its cost. nullopt for any other form.
std::optional<long> PlainInteger(std::string_view text)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++i;
    // Nine digits are at most 999999999, which fits even the 32-bit long of Windows, so the loop
    // needs no overflow test. A lone sign or an empty text is refused here.
    if (i == text.size() || text.size() - i > 9)
        return std::nullopt;
    long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

// Reads the whole text at once and walks it line by line: far cheaper than
// stream extraction, which under Wine costs milliseconds per chart.
class Parser {
public:
    Parser(std::string_view text, std::string source) : text_(text), source_(std::move(source)) {}

    ChartSheet Run();

private:
    [[noreturn]] void Fail(const std::string& reason) const
    {
        // lineNumber_ is the line read last, so faults found after the end of the text, such as a
        // patch left out, are reported at the last line.
        throw std::runtime_error(source_ + ": line " + std::to_string(lineNumber_) + ": " + reason);
    }

    bool NextLine(Fields& fields, std::string_view& keyword);
    int Int(Fields& fields, const char* what, int low, int high);
    float Float(Fields& fields);
    void ExpectEnd(Fields& fields);

    std::string_view text_;
    std::string source_;
    int lineNumber_ = 0;
};

// Lines end at LF, a CR before it is dropped; a last line without its LF
// still counts. A line without any field keeps the keyword before it.
bool Parser::NextLine(Fields& fields, std::string_view& keyword)
{
    while (!text_.empty()) {
        const std::size_t end = text_.find('\n');
        std::string_view line = text_.substr(0, end);
        // Without an LF, substr above took all that was left, and clearing the text here ends the
        // loop on the next round.
        text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
        // Counted before blank and # lines are skipped, so that messages give the line number an
        // editor shows.
        ++lineNumber_;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#')
            continue;
        fields = Fields(line);
        fields.Next(keyword);
        return true;
    }
    return false;
}

int Parser::Int(Fields& fields, const char* what, int low, int high)
{
    std::string_view field;
    if (!fields.Next(field))
        Fail(std::string("missing ") + what);
    // The quick form fails for ten or more digits even if the value is small: "0000000012" is read
    // as 12 by strtol below.
    std::optional<long> value = PlainInteger(field);
    // strtol needs a terminating zero, which a view into the middle of the text does not have.
    const std::string token(field);
    if (!value) {
        // strtol sets errno only on failure, so an old ERANGE would otherwise make a good number
        // look bad.
        errno = 0;
        char* end = nullptr;
        value = std::strtol(token.c_str(), &end, 10);
        // Refuses a field without digits, one with a tail such as "12x", and one beyond the range
        // of long.
        if (end == token.c_str() || *end != '\0' || errno == ERANGE)
            value.reset();
    }
    if (!value || *value < low || *value > high)
        Fail(std::string("bad ") + what + " \"" + token + "\"");
    return static_cast<int>(*value);
}

float Parser::Float(Fields& fields)
{
    std::string_view field;
    if (!fields.Next(field))
        Fail("a spectrum needs 36 values");
    // Reached for fields NextShortDecimal has declined, mostly those with more than seven digits;
    // exponents and other forms go on to strtof.
    if (const std::optional<float> plain = PlainDecimal(field))
        return *plain;
    const std::string token(field);
    char* end = nullptr;
    const float value = std::strtof(token.c_str(), &end);
    // strtof also accepts "inf" and "nan" and gives infinity on overflow; none of these may enter
    // a reference spectrum.
    if (end == token.c_str() || *end != '\0' || !std::isfinite(value))
        Fail("bad spectrum value \"" + token + "\"");
    return value;
}

void Parser::ExpectEnd(Fields& fields)
{
    std::string_view extra;
    if (fields.Next(extra))
        Fail("unexpected \"" + std::string(extra) + "\"");
}

ChartSheet Parser::Run()
{
    Fields fields;
    std::string_view keyword;
    if (!NextLine(fields, keyword) || keyword != kMagic)
        Fail(std::string("not a chart file (no \"") + kMagic + "\" line)");
    if (Int(fields, "format version", 1, 1) != 1)
        Fail("unknown format version");
    ExpectEnd(fields);

    // -1 marks a number not given yet; neither Int call below can return it.
    int chart = -1;
    int lines = -1;
    std::vector<int> pages;
    ChartSheet sheet;
    bool patchesStarted = false;
    std::vector<bool> seen;
    long long total = 0;
    PrintedLayout layout;
    std::vector<std::pair<int, Rgb>> colours;
    while (NextLine(fields, keyword)) {
        // Once the patches have started, the header keywords match no branch and end as
        // unexpected, since the sheet has already been built from them. Before that, a repeated
        // "printed", "chart" or "lines" replaces the earlier one.
        if (keyword == "printed" && !patchesStarted) {
            layout.pageWidth = Int(fields, "page width", 1, kMaxPoints);
            layout.pageHeight = Int(fields, "page height", 1, kMaxPoints);
            layout.left = Int(fields, "left edge", 0, kMaxPoints);
            layout.top = Int(fields, "top edge", 0, kMaxPoints);
            layout.pitch = Int(fields, "patch pitch", 1, kMaxPoints);
            layout.linePitch = Int(fields, "line pitch", 1, kMaxPoints);
            layout.side = Int(fields, "patch side", 1, kMaxPoints);
        } else if (keyword == "colour" && !patchesStarted) {
            const int code = Int(fields, "colour code", 0, 255);
            const int red = Int(fields, "red", 0, 255);
            const int green = Int(fields, "green", 0, 255);
            const int blue = Int(fields, "blue", 0, 255);
            colours.emplace_back(code, Rgb{red, green, blue});
        } else if (keyword == "chart" && !patchesStarted) {
            chart = Int(fields, "chart number", 0, std::numeric_limits<int>::max());
        } else if (keyword == "lines" && !patchesStarted) {
            lines = Int(fields, "line count", 1, kMaxLines);
        } else if (keyword == "page" && !patchesStarted) {
            pages.push_back(Int(fields, "patches per line", 1, kMaxLines));
            total += static_cast<long long>(pages.back()) * (lines > 0 ? lines : 1);
            if (total > kMaxPatches)
                Fail("too many patches");
        } else if (keyword == "patch") {
            if (!patchesStarted) {
                if (chart < 0 || lines < 1 || pages.empty())
                    Fail("\"chart\", \"lines\" and \"page\" must come before the patches");
                // The header is complete at the first patch, so the sheet gets its final size here
                // and its patches do not move afterwards.
                sheet = ChartSheet(chart, lines, pages);
                sheet.SetLayout(layout);
                for (const auto& [code, colour] : colours)
                    sheet.SetPrintedColour(code, colour);
                seen.assign(sheet.Patches().size(), false);
                patchesStarted = true;
            }
            // Pages count from 1 in the file and from 0 in memory; lines and positions count from
            // 0 in both.
            const int page = Int(fields, "page number", 1, static_cast<int>(pages.size())) - 1;
            const int line = Int(fields, "line index", 0, lines - 1);
            // The upper bound is left to Find, as it depends on the page. With pages of 5 and 4
            // patches per line, page 2 holds positions 5 to 8.
            const int position = Int(fields, "patch position", 0, std::numeric_limits<int>::max());
            const int code = Int(fields, "colour code", 0, 255);
            SheetPatch* patch = sheet.Find(page, line, position);
            if (patch == nullptr)
                Fail("patch position " + std::to_string(position) + " is not on page " +
                     std::to_string(page + 1));
            // Find returns a pointer into the sheet's own patches, so its distance from the first
            // one is the index that seen shares with them.
            const auto index = static_cast<std::size_t>(patch - sheet.Patches().data());
            if (seen[index])
                Fail("patch given twice");
            seen[index] = true;
            patch->colourCode = code;
            // Exactly 36 values are taken: a missing one fails in Float, a surplus one in
            // ExpectEnd below.
            for (float& value : patch->reference)
                if (!fields.NextShortDecimal(value))
                    value = Float(fields);
        } else {
            Fail("unexpected \"" + std::string(keyword) + "\"");
        }
        ExpectEnd(fields);
    }
    if (!patchesStarted)
        Fail("no patches");
    // With repeats refused above, this ensures one line for every patch, so no patch keeps the
    // zero spectrum it was built with.
    for (bool given : seen)
        if (!given)
            Fail("the chart does not give every patch of its pages");
    return sheet;
}

// The rest of the file in large reads.
std::string ReadWhole(std::FILE* file)
{
    constexpr std::size_t kChunk = 0x10000;
    std::string text;
    std::size_t used = 0;
    for (;;) {
        text.resize(used + kChunk);
        const std::size_t got = std::fread(text.data() + used, 1, kChunk, file);
        used += got;
        // fread returns less than asked only at the end or on an error. A file of exactly 65536
        // bytes takes a second round that reads 0, and the resize below cuts the spare chunk off.
        if (got < kChunk)
            break;
    }
    text.resize(used);
    return text;
}

} // namespace

// Gives each page a run of positions that follows on from the page before. For 3 lines and pages
// of 5 and 4 patches per line it makes 27 patches, with first positions 0 and 5. IndexOf computes
// indexes from this loop order, so the two must change together.
ChartSheet::ChartSheet(int chartNumber, int lineCount, const std::vector<int>& patchesPerPage)
    : chartNumber_(chartNumber), lineCount_(lineCount)
{
    // Sized once: growing patch by patch copied the spectra over and over.
    std::size_t patchCount = 0;
    for (int perLine : patchesPerPage)
        patchCount += static_cast<std::size_t>(perLine) * static_cast<std::size_t>(lineCount);
    pages_.reserve(patchesPerPage.size());
    patches_.reserve(patchCount);
    int first = 0;
    for (std::size_t p = 0; p < patchesPerPage.size(); ++p) {
        const int perLine = patchesPerPage[p];
        pages_.push_back(SheetPage{lineCount, perLine, first});
        for (int line = 0; line < lineCount; ++line)
            for (int column = 0; column < perLine; ++column)
                patches_.push_back(SheetPatch{static_cast<int>(p), line, first + column, 0, {}});
        first += perLine;
    }
}

ChartSheet ChartSheet::Load(const std::wstring& path)
{
    // A name the narrow form cannot show leaves the generic one in messages.
    const std::string name = NarrowName(path).value_or("chart file");
    const File file(OpenFile(path, L"rb"));
    if (!file)
        throw std::runtime_error(name + ": cannot be opened");
    // The text is a temporary that lives until this statement ends, which covers the parser's
    // views into it; the sheet returned keeps none of them.
    return ParseText(ReadWhole(file.get()), name);
}

ChartSheet ChartSheet::ParseText(std::string_view text, const std::string& sourceName)
{
    return Parser(text, sourceName).Run();
}

// Spectrum values are rounded to three decimals, so 12.3456 comes back as 12.346 after a save and
// a load.
std::string ChartSheet::Text() const
{
    std::string text = std::string(kMagic) + " 1\n";
    text += "chart " + std::to_string(chartNumber_) + "\n";
    text += "lines " + std::to_string(lineCount_) + "\n";
    for (const SheetPage& page : pages_)
        text += "page " + std::to_string(page.patchesPerLine) + "\n";
    // A chart without a printed form gets no such line, because the parser refuses a page width of
    // 0. The order of the seven numbers must match the one in Parser::Run.
    if (layout_.Given()) {
        text += "printed " + std::to_string(layout_.pageWidth) + ' ' +
                std::to_string(layout_.pageHeight) + ' ' + std::to_string(layout_.left) + ' ' +
                std::to_string(layout_.top) + ' ' + std::to_string(layout_.pitch) + ' ' +
                std::to_string(layout_.linePitch) + ' ' + std::to_string(layout_.side) + "\n";
    }
    for (const auto& [code, colour] : colours_)
        text += "colour " + std::to_string(code) + ' ' + std::to_string(colour.red) + ' ' +
                std::to_string(colour.green) + ' ' + std::to_string(colour.blue) + "\n";
    char value[32];
    for (const SheetPatch& patch : patches_) {
        text += "patch " + std::to_string(patch.page + 1) + ' ' + std::to_string(patch.line) + ' ' +
                std::to_string(patch.position) + ' ' + std::to_string(patch.colourCode);
        for (float sample : patch.reference) {
            std::snprintf(value, sizeof value, " %.3f", static_cast<double>(sample));
            text += value;
        }
        text += "\n";
    }
    return text;
}

bool ChartSheet::Save(const std::wstring& path) const
{
    File file(OpenFile(path, L"wb"));
    if (!file)
        return false;
    const std::string text = Text();
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // fclose writes out what is still buffered and can fail even after a good fwrite, so its
    // result counts. It stands first so that the file is closed after a failed write too, and
    // release keeps FileCloser from closing it again.
    return std::fclose(file.release()) == 0 && written;
}

std::wstring ChartSheet::FileName(int chartNumber)
{
    return L"chart" + std::to_wstring(chartNumber) + L".txt";
}

std::wstring ChartSheet::PathIn(const std::wstring& dataFolder, int chartNumber)
{
    return dataFolder + kSeparator + FileName(chartNumber);
}

// Counts positions along the line over all pages, not patches: pages of 5 and 4 give 9, however
// many lines they have.
int ChartSheet::PositionCount() const
{
    return pages_.empty() ? 0 : pages_.back().firstPosition + pages_.back().patchesPerLine;
}

// The pointer leads into colours_, and a later SetPrintedColour that adds a code may invalidate
// it.
const Rgb* ChartSheet::PrintedColour(int colourCode) const
{
    for (const auto& [code, colour] : colours_)
        if (code == colourCode)
            return &colour;
    return nullptr;
}

void ChartSheet::SetPrintedColour(int colourCode, const Rgb& colour)
{
    for (auto& [code, known] : colours_)
        if (code == colourCode) {
            known = colour;
            return;
        }
    // A new code goes to the end, so Text writes the colours in the order in which their codes
    // were first set.
    colours_.emplace_back(colourCode, colour);
}

int ChartSheet::PageOfPosition(int position) const
{
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        const SheetPage& page = pages_[p];
        if (position >= page.firstPosition && position < page.firstPosition + page.patchesPerLine)
            return static_cast<int>(p);
    }
    return -1;
}

std::size_t ChartSheet::IndexOf(int page, int line, int position) const
{
    std::size_t index = 0;
    for (int p = 0; p < page; ++p)
        index += static_cast<std::size_t>(pages_[p].lineCount) * pages_[p].patchesPerLine;
    const SheetPage& sheetPage = pages_[page];
    return index + static_cast<std::size_t>(line) * sheetPage.patchesPerLine +
           (position - sheetPage.firstPosition);
}

const SheetPatch* ChartSheet::Find(int page, int line, int position) const
{
    if (page < 0 || page >= static_cast<int>(pages_.size()))
        return nullptr;
    const SheetPage& sheetPage = pages_[page];
    // The position must belong to this very page: one that lies on another page gives nullptr, not
    // that page's patch.
    if (line < 0 || line >= sheetPage.lineCount || position < sheetPage.firstPosition ||
        position - sheetPage.firstPosition >= sheetPage.patchesPerLine)
        return nullptr;
    return &patches_[IndexOf(page, line, position)];
}

SheetPatch* ChartSheet::Find(int page, int line, int position)
{
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting the const away is allowed because this object is not const.
    return const_cast<SheetPatch*>(std::as_const(*this).Find(page, line, position));
}

} // namespace chartsheet
