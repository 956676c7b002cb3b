#include "ReaderScenario.h"

#include "ScenarioText.h"

namespace xritesim {

namespace {

class Parser {
public:
    explicit Parser(ReaderScenario& scenario) : scenario_(scenario) {}

    bool Run(const std::string& text, std::string& error)
    {
        for (const Statement& s : SplitStatements(text)) {
            if (!Apply(s)) {
                error = "scenario statement " + std::to_string(s.number) + " (" + s.verb +
                        "): " + fault_;
                return false;
            }
        }
        return true;
    }

private:
    // Answers false so that a check can end in "|| Fail(...)" or "return Fail(...)".
    bool Fail(const std::string& why)
    {
        fault_ = why;
        return false;
    }

    // The range must fit an int, since the parsed number is narrowed to one. On failure value is
    // left alone.
    bool Int(const std::string& text, long long low, long long high, int& value)
    {
        long long parsed = 0;
        if (!ParseInt(text, low, high, parsed))
            return Fail("\"" + text + "\" is not a number from " + std::to_string(low) + " to " +
                        std::to_string(high));
        value = static_cast<int>(parsed);
        return true;
    }

    // Checks only the least number of words; further ones are ignored.
    bool Positional(const Statement& s, std::size_t count, const char* usage)
    {
        return s.positional.size() >= count || Fail(std::string("usage: ") + usage);
    }

    bool Feed(const Statement& s)
    {
        if (!s.positional.empty() && !Int(s.positional[0], 0, 3600000, scenario_.feedMs))
            return false;
        // Reset first, so a plain "feed 500" after "nofeed" feeds a sheet for every read again.
        // "feed 500 times=3" sets feedMs to 500 and feeds to 3.
        scenario_.feeds = -1;
        return !s.Has("times") || Int(s.Named("times", ""), 0, 1000000, scenario_.feeds);
    }

    bool FailStatement(const Statement& s)
    {
        if (!Positional(s, 2, "fail <call>[:<key>] <status> [<times>]"))
            return false;
        ReaderFailure failure;
        const std::string& target = s.positional[0];
        const auto colon = target.find(':');
        // "SetOption:ChartType" gives call "SetOption" and key "ChartType". Without a colon the
        // whole word is the call, and the empty key matches any option.
        failure.call = target.substr(0, colon);
        if (colon != std::string::npos)
            failure.key = target.substr(colon + 1);
        if (!Int(s.positional[1], -100000, 100000, failure.status))
            return false;
        // Starts at 1 because a count of 0 marks a failure that is used up. Left out, it stays at
        // -1 and the failure never ends.
        if (s.positional.size() > 2 && !Int(s.positional[2], 1, 1000000, failure.times))
            return false;
        // Failures add up, and their order matters: the reader applies the first one that matches.
        scenario_.failures.push_back(failure);
        return true;
    }

    bool Apply(const Statement& s)
    {
        if (s.verb == "chart") {
            if (!Positional(s, 1, "chart <number or file> [printed=<raster file>]"))
                return false;
            scenario_.chart = s.positional[0];
            scenario_.printed = s.Named("printed", "");
            return true;
        }
        if (s.verb == "feed")
            return Feed(s);
        if (s.verb == "nofeed") {
            scenario_.feeds = 0;
            return true;
        }
        if (s.verb == "disconnected") {
            scenario_.connected = false;
            return true;
        }
        if (s.verb == "lose") {
            if (!Positional(s, 1, "lose <call> [<n>]"))
                return false;
            scenario_.loseCall = s.positional[0];
            scenario_.loseAt = 1;
            return s.positional.size() < 2 || Int(s.positional[1], 1, 1000000, scenario_.loseAt);
        }
        if (s.verb == "fail")
            return FailStatement(s);
        if (s.verb == "noise") {
            return (Positional(s, 1, "noise <amplitude>") &&
                    ParseFloat(s.positional[0], scenario_.noise) && scenario_.noise >= 0) ||
                   Fail("the noise is a number of at least 0");
        }
        if (s.verb == "seed") {
            long long seed = 0;
            if (!Positional(s, 1, "seed <n>") || !ParseInt(s.positional[0], 0, 1LL << 62, seed))
                return Fail("usage: seed <n>");
            scenario_.seed = static_cast<std::uint64_t>(seed);
            return true;
        }
        if (s.verb == "trace") {
            if (!Positional(s, 1, "trace <path>"))
                return false;
            scenario_.tracePath = s.positional[0];
            return true;
        }
        return Fail("unknown statement");
    }

    ReaderScenario& scenario_;
    std::string fault_;
};

} // namespace

bool ParseReaderScenario(const std::string& text, ReaderScenario& scenario, std::string& error)
{
    // Starts from the defaults, so nothing of an earlier scenario remains. After a failure the
    // scenario holds the statements before the faulty one; callers should discard it.
    scenario = ReaderScenario();
    return Parser(scenario).Run(text, error);
}

} // namespace xritesim
