/*
 * Fetches a scenario's text from the environment or a file and breaks it into statements.
 * SplitStatements cuts the text at line ends and semicolons, drops comments, and lets
 * ParseStatement sort the words into verb, positional and named arguments. ParseInt and ParseFloat
 * then convert single values for the callers.
 */
#include "ScenarioText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace xritesim {

std::string Statement::Named(const std::string& key, const std::string& fallback) const
{
    auto it = named.find(key);
    return it == named.end() ? fallback : it->second;
}

namespace {

// The blanks that separate words: those of the C locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

Statement ParseStatement(int number, const std::vector<std::string>& words)
{
    Statement statement;
    statement.number = number;
    statement.verb = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        auto equals = word.find('=');
        // "a=b=c" is split at the first sign into key "a" and value "b=c"; "=x" has no key and
        // stays positional. A repeated key keeps its last value.
        if (equals == std::string::npos || equals == 0)
            statement.positional.push_back(word);
        else
            statement.named[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return statement;
}

} // namespace

std::vector<Statement> SplitStatements(const std::string& text)
{
    std::vector<Statement> statements;
    std::string piece;
    int number = 0;
    auto flush = [&] {
        // Empty pieces count too, so in "a;;b" the statement b has number 3.
        ++number;
        // A semicolon ends a comment as well, since the text is cut first: "a # b; c" still yields
        // c.
        auto hash = piece.find('#');
        if (hash != std::string::npos)
            piece.erase(hash);
        auto words = Words(piece);
        // ParseStatement takes the first word unconditionally, so it must not get an empty list.
        if (!words.empty())
            statements.push_back(ParseStatement(number, words));
        piece.clear();
    };
    for (char c : text) {
        if (c == '\n' || c == ';')
            flush();
        else if (c != '\r')
            piece += c;
    }
    // The last piece may have no line end after it.
    flush();
    return statements;
}

// A text variable that is set but empty still wins over the file.
std::optional<std::string> ScenarioFromEnvironment(const char* textVariable,
                                                   const char* fileVariable, std::string& error)
{
    // NOLINTNEXTLINE(concurrency-mt-unsafe): stand-in controls, set before the library runs.
    if (const char* text = std::getenv(textVariable))
        return std::string(text);
    const char* path = std::getenv(fileVariable); // NOLINT(concurrency-mt-unsafe): as above
    if (!path)
        return std::nullopt;
    // Through the C runtime: the stand-in libraries link no stream library.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) {
        error = std::string("cannot read the scenario file ") + path;
        // Not nullopt, because a scenario was named; error tells this from an empty file.
        return std::string();
    }
    std::string content;
    char block[4096];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0)
        content.append(block, got);
    return content;
}

bool ParseInt(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty())
        return false;
    // strtoll reports overflow through errno but never clears it, so an old error would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses trailing text such as "12x". On failure value keeps what it held.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

bool ParseFloat(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // A number too large for a double, such as "1e999", sets errno and is refused.
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace xritesim
