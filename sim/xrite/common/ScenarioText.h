// The text of a stand-in's scenario: where it comes from and how it splits
// into statements and words. A statement is one line (or one piece between
// ";"); "#" starts a comment; words are separated by blanks; a word
// "key=value" is a named argument.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xritesim {

struct Statement {
    int number = 0; // 1-based position in the text, for messages
    std::string verb;
    std::vector<std::string> positional;
    std::map<std::string, std::string> named;

    bool Has(const std::string& key) const { return named.count(key) != 0; }
    std::string Named(const std::string& key, const std::string& fallback) const;
};

std::vector<Statement> SplitStatements(const std::string& text);

// The scenario given to the process: the text of the variable textVariable
// if set, else the content of the file that fileVariable names; nullopt when
// neither is set. A file that cannot be read sets error.
std::optional<std::string> ScenarioFromEnvironment(const char* textVariable,
                                                   const char* fileVariable, std::string& error);

// Strict conversions for scenario values; false on anything but a whole
// number in range.
bool ParseInt(const std::string& text, long long low, long long high, long long& value);
bool ParseFloat(const std::string& text, double& value);

} // namespace xritesim
