#include "ChartSheet.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace chartsheet {

namespace {

constexpr const char* kMagic = "TESK1-CHART";

// The reader is linked into stand-in libraries of its own, so it keeps off
// the platform layer: wide paths go to the file system here directly.
#if defined(_WIN32)
constexpr wchar_t kSeparator = L'\\';

std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(path);
}
#else
constexpr wchar_t kSeparator = L'/';

std::filesystem::path NativePath(const std::wstring& path)
{
    std::string bytes;
    for (wchar_t wide : path) {
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xF0 | (c >> 18));
            bytes += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return std::filesystem::path(bytes);
}
#endif
constexpr int kMaxLines = 100000;
constexpr int kMaxPatches = 10000000;

class Parser {
public:
    Parser(std::istream& in, std::string source) : in_(in), source_(std::move(source)) {}

    ChartSheet Run();

private:
    [[noreturn]] void Fail(const std::string& reason) const
    {
        throw std::runtime_error(source_ + ": line " + std::to_string(lineNumber_) + ": " + reason);
    }

    bool NextLine(std::istringstream& fields, std::string& keyword);
    int Int(std::istringstream& fields, const char* what, int low, int high);
    float Float(std::istringstream& fields);
    void ExpectEnd(std::istringstream& fields);

    std::istream& in_;
    std::string source_;
    int lineNumber_ = 0;
};

bool Parser::NextLine(std::istringstream& fields, std::string& keyword)
{
    std::string text;
    while (std::getline(in_, text)) {
        ++lineNumber_;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        const auto start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text[start] == '#')
            continue;
        fields.clear();
        fields.str(text);
        fields >> keyword;
        return true;
    }
    return false;
}

int Parser::Int(std::istringstream& fields, const char* what, int low, int high)
{
    std::string token;
    if (!(fields >> token))
        Fail(std::string("missing ") + what);
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != '\0' || errno == ERANGE || value < low || value > high)
        Fail(std::string("bad ") + what + " \"" + token + "\"");
    return static_cast<int>(value);
}

float Parser::Float(std::istringstream& fields)
{
    std::string token;
    if (!(fields >> token))
        Fail("a spectrum needs 36 values");
    char* end = nullptr;
    const float value = std::strtof(token.c_str(), &end);
    if (end == token.c_str() || *end != '\0' || !std::isfinite(value))
        Fail("bad spectrum value \"" + token + "\"");
    return value;
}

void Parser::ExpectEnd(std::istringstream& fields)
{
    std::string extra;
    if (fields >> extra)
        Fail("unexpected \"" + extra + "\"");
}

ChartSheet Parser::Run()
{
    std::istringstream fields;
    std::string keyword;
    if (!NextLine(fields, keyword) || keyword != kMagic)
        Fail(std::string("not a chart file (no \"") + kMagic + "\" line)");
    if (Int(fields, "format version", 1, 1) != 1)
        Fail("unknown format version");
    ExpectEnd(fields);

    int chart = -1;
    int lines = -1;
    std::vector<int> pages;
    ChartSheet sheet;
    bool patchesStarted = false;
    std::vector<bool> seen;
    long long total = 0;
    while (NextLine(fields, keyword)) {
        if (keyword == "chart" && !patchesStarted) {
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
                sheet = ChartSheet(chart, lines, pages);
                seen.assign(sheet.Patches().size(), false);
                patchesStarted = true;
            }
            const int page = Int(fields, "page number", 1, static_cast<int>(pages.size())) - 1;
            const int line = Int(fields, "line index", 0, lines - 1);
            const int position = Int(fields, "patch position", 0, std::numeric_limits<int>::max());
            const int code = Int(fields, "colour code", 0, 255);
            SheetPatch* patch = sheet.Find(page, line, position);
            if (patch == nullptr)
                Fail("patch position " + std::to_string(position) + " is not on page " +
                     std::to_string(page + 1));
            const auto index = static_cast<std::size_t>(patch - sheet.Patches().data());
            if (seen[index])
                Fail("patch given twice");
            seen[index] = true;
            patch->colourCode = code;
            for (float& value : patch->reference)
                value = Float(fields);
        } else {
            Fail("unexpected \"" + keyword + "\"");
        }
        ExpectEnd(fields);
    }
    if (!patchesStarted)
        Fail("no patches");
    for (bool given : seen)
        if (!given)
            Fail("the chart does not give every patch of its pages");
    return sheet;
}

} // namespace

ChartSheet::ChartSheet(int chartNumber, int lineCount, const std::vector<int>& patchesPerPage)
    : chartNumber_(chartNumber), lineCount_(lineCount)
{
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
    const std::filesystem::path native = NativePath(path);
    std::string name = "chart file";
    try {
        name = native.string();
    } catch (const std::exception&) {
        // A name the narrow code page cannot show; the message keeps the generic one.
    }
    std::ifstream in(native, std::ios::binary);
    if (!in)
        throw std::runtime_error(name + ": cannot be opened");
    return Parse(in, name);
}

ChartSheet ChartSheet::Parse(std::istream& in, const std::string& sourceName)
{
    return Parser(in, sourceName).Run();
}

void ChartSheet::Write(std::ostream& out) const
{
    out << kMagic << " 1\n";
    out << "chart " << chartNumber_ << "\n";
    out << "lines " << lineCount_ << "\n";
    for (const SheetPage& page : pages_)
        out << "page " << page.patchesPerLine << "\n";
    char value[32];
    for (const SheetPatch& patch : patches_) {
        out << "patch " << patch.page + 1 << ' ' << patch.line << ' ' << patch.position << ' '
            << patch.colourCode;
        for (float sample : patch.reference) {
            std::snprintf(value, sizeof value, " %.3f", static_cast<double>(sample));
            out << value;
        }
        out << "\n";
    }
}

bool ChartSheet::Save(const std::wstring& path) const
{
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    Write(out);
    out.close();
    return !out.fail();
}

std::wstring ChartSheet::FileName(int chartNumber)
{
    return L"chart" + std::to_wstring(chartNumber) + L".txt";
}

std::wstring ChartSheet::PathIn(const std::wstring& dataFolder, int chartNumber)
{
    return dataFolder + kSeparator + FileName(chartNumber);
}

int ChartSheet::PositionCount() const
{
    return pages_.empty() ? 0 : pages_.back().firstPosition + pages_.back().patchesPerLine;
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
    if (line < 0 || line >= sheetPage.lineCount || position < sheetPage.firstPosition ||
        position - sheetPage.firstPosition >= sheetPage.patchesPerLine)
        return nullptr;
    return &patches_[IndexOf(page, line, position)];
}

SheetPatch* ChartSheet::Find(int page, int line, int position)
{
    return const_cast<SheetPatch*>(std::as_const(*this).Find(page, line, position));
}

} // namespace chartsheet
