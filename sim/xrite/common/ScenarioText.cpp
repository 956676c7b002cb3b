#include "ScenarioText.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace xritesim {

std::string Statement::Named(const std::string& key, const std::string& fallback) const
{
    auto it = named.find(key);
    return it == named.end() ? fallback : it->second;
}

namespace {

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

Statement ParseStatement(int number, const std::vector<std::string>& words)
{
    Statement statement;
    statement.number = number;
    statement.verb = words.front();
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        auto equals = word.find('=');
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
        ++number;
        auto hash = piece.find('#');
        if (hash != std::string::npos)
            piece.erase(hash);
        auto words = Words(piece);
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
    flush();
    return statements;
}

std::optional<std::string> ScenarioFromEnvironment(const char* textVariable,
                                                   const char* fileVariable, std::string& error)
{
    if (const char* text = std::getenv(textVariable))
        return std::string(text);
    const char* path = std::getenv(fileVariable);
    if (!path)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot read the scenario file ") + path;
        return std::string();
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool ParseInt(const std::string& text, long long low, long long high, long long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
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
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace xritesim
