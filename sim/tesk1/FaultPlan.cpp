/*
 * Turns the text of the environment variable into a plan that says which calls answer a status of
 * their own, how the chart information is distorted and which verdict is forced. The text is split
 * into entries, each entry fills one part of the plan, and entries with no "=" or an unknown key
 * are passed over. One plan is shared by the whole process and replaced when the text changes.
 * Call counts live inside the plan, so every export must ask it on each call for "@<n>" to hold.
 */
#include "FaultPlan.h"

#include <contracts/Tesk1Library.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace tesk1sim {

namespace {

std::optional<long long> Number(const std::string& text)
{
    // strtoll reads an empty text as 0 and leaves end on the terminator, so without this test an
    // empty value would count as the number 0.
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10.
    const long long value = std::strtoll(text.c_str(), &end, 0);
    if (*end != '\0')
        return std::nullopt;
    return value;
}

#define TESK1_SIM_EXPORT_NAME(name) tesk1::k##name,
const char* const kExports[] = {TESK1_EXPORTS(TESK1_SIM_EXPORT_NAME)};
#undef TESK1_SIM_EXPORT_NAME

// The entries between the separators; an empty last one does not count.
std::vector<std::string> Entries(const std::string& text)
{
    std::vector<std::string> entries;
    std::size_t from = 0;
    // In "a=1;" from reaches the size after the separator and the loop ends; in "a=1;;b=2" the
    // middle entry is empty and FromText skips it.
    while (from < text.size()) {
        const std::size_t end = text.find(';', from);
        if (end == std::string::npos) {
            entries.push_back(text.substr(from));
            break;
        }
        entries.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return entries;
}

} // namespace

FaultPlan FaultPlan::FromText(const std::string& text)
{
    FaultPlan plan;
    // Every export gets its counter here, so OnCall increments existing elements and never inserts
    // into the map; the keys also decide which entries count as exports.
    for (const char* name : kExports)
        plan.calls_[name] = 0;
    for (const std::string& entry : Entries(text)) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = entry.substr(0, equals);
        const std::string value = entry.substr(equals + 1);
        if (key == "chart") {
            if (value == "page0")
                plan.chart_ = ChartFault::PageZero;
            else if (value == "coordinate")
                plan.chart_ = ChartFault::Coordinate;
            else if (value == "unfilled")
                plan.chart_ = ChartFault::Unfilled;
            else if (value == "oversized")
                plan.chart_ = ChartFault::Oversized;
            else if (value == "lastline")
                plan.chart_ = ChartFault::LastLine;
            else if (value == "vast")
                plan.chart_ = ChartFault::Vast;
            else if (value == "shortpage")
                plan.chart_ = ChartFault::ShortPage;
        } else if (key == "verdict") {
            if (auto verdict = Number(value))
                plan.verdict_ = static_cast<std::int32_t>(*verdict);
        } else if (plan.calls_.count(key) != 0) {
            const auto at = value.find('@');
            const auto status = Number(value.substr(0, at));
            // "5@3" answers 5 from the third call on; plain "5" starts at call 1.
            const auto from = at == std::string::npos ? std::optional<long long>(1)
                                                      : Number(value.substr(at + 1));
            if (status && from)
                plan.statuses_[key] =
                    StatusFault{static_cast<std::int32_t>(*status), static_cast<int>(*from)};
        }
    }
    return plan;
}

std::shared_ptr<FaultPlan> FaultPlan::Current()
{
    static std::mutex mutex;
    static std::string lastText;
    static std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>(FromText(""));
    std::lock_guard<std::mutex> lock(mutex);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): stand-in controls, set before the library runs.
    const char* value = std::getenv("TESK1_SIM_FAULTS");
    const std::string text = value != nullptr ? value : "";
    if (text != lastText) {
        plan = std::make_shared<FaultPlan>(FromText(text));
        lastText = text;
    }
    // The caller shares ownership, so a plan replaced by another thread lives until its last user
    // lets go.
    return plan;
}

std::optional<std::int32_t> FaultPlan::OnCall(const std::string& exportName)
{
    const auto counter = calls_.find(exportName);
    // Counted before the comparison, so the first call is 1: with fromCall 3, calls 1 and 2 run
    // normally.
    const int call = counter != calls_.end() ? ++counter->second : 1;
    const auto fault = statuses_.find(exportName);
    if (fault == statuses_.end() || call < fault->second.fromCall)
        return std::nullopt;
    return fault->second.status;
}

} // namespace tesk1sim
