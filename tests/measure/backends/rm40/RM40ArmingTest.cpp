/*
 * Runs the arming state of a scan through scripted sequences of calls, with no instrument and no
 * threads. Each case starts with a fresh RM40Arming, and every step names a call, the answer
 * expected from it and the armed and ready state after it. Apply makes the call and turns its
 * answer into an int, so that calls with a bool, an outcome or no answer fit one table. Steps
 * build on the state left by those before, so the first failing step of a case usually explains
 * the later ones.
 */
#include "backends/rm40/RM40Arming.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Trigger = RM40Arming::Trigger;

// ModeSet and ModeFailed are the same call, FinishLine, with true and false.
enum class Op { Arm, Disarm, BeginLine, ModeSet, ModeFailed, Trigger, Unready };

// One transition and what it answers (FinishLine's bool as 0/1, or the
// trigger's outcome), then the state after it.
struct Step {
    Op op;
    int answer; // -1 where the transition answers nothing
    bool armed;
    bool ready;
};

constexpr int kIgnored = static_cast<int>(Trigger::Ignored);
constexpr int kStart = static_cast<int>(Trigger::StartLine);
constexpr int kKept = static_cast<int>(Trigger::Kept);

int Apply(RM40Arming& arming, Op op)
{
    switch (op) {
    case Op::Arm:
        arming.Arm();
        return -1;
    case Op::Disarm:
        arming.Disarm();
        return -1;
    case Op::BeginLine:
        arming.BeginLine();
        return -1;
    case Op::ModeSet:
        // The answer 1 means that a trigger was kept while the mode was being set and its line has
        // to be taken now.
        return arming.FinishLine(true) ? 1 : 0;
    case Op::ModeFailed:
        return arming.FinishLine(false) ? 1 : 0;
    case Op::Trigger:
        return static_cast<int>(arming.OnTrigger());
    case Op::Unready:
        arming.Unready();
        return -1;
    }
    // Every enumerator returns above; this line only gives the function a value on all paths.
    return -1;
}

TEST(RM40ArmingTest, Transitions)
{
    // BeginLine opens the time in which a trigger is kept, and FinishLine closes it. Two triggers
    // in between are both answered with Kept, yet ModeSet answers 1 just once: one line is taken,
    // and ready stays false because its trigger is already used up. A Disarm or a new BeginLine in
    // between drops the kept trigger, so ModeSet then answers 0.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a trigger without a scan is ignored", {{Op::Trigger, kIgnored, false, false}}},
        {"a trigger before the first line's mode is set is ignored",
         {{Op::Arm, -1, true, false}, {Op::Trigger, kIgnored, true, false}}},
        {"a set mode makes ready; its trigger starts the line, a second is ignored",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeSet, 0, true, true},
          {Op::Trigger, kStart, true, false},
          {Op::Trigger, kIgnored, true, false}}},
        {"a trigger while the mode is set is kept and its line taken at once",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::Trigger, kKept, true, false},
          {Op::Trigger, kKept, true, false},
          {Op::ModeSet, 1, true, false},
          {Op::Trigger, kIgnored, true, false}}},
        {"a failed mode drops a kept trigger and is not ready",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::Trigger, kKept, true, false},
          {Op::ModeFailed, 0, true, false},
          {Op::Trigger, kIgnored, true, false}}},
        {"a failed mode without a trigger is not ready",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeFailed, 0, true, false}}},
        {"the end of the scan while the mode is set: neither ready nor taken",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::Trigger, kKept, true, false},
          {Op::Disarm, -1, false, false},
          {Op::ModeSet, 0, false, false},
          {Op::Trigger, kIgnored, false, false}}},
        {"the end of the scan drops ready",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeSet, 0, true, true},
          {Op::Disarm, -1, false, false},
          {Op::Trigger, kIgnored, false, false}}},
        {"a lost mode is not ready until armed again",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeSet, 0, true, true},
          {Op::Unready, -1, true, false},
          {Op::Trigger, kIgnored, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeSet, 0, true, true}}},
        {"a new line's mode forgets a trigger kept before",
         {{Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::Trigger, kKept, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeSet, 0, true, true}}},
        {"arming again after the end starts a new scan",
         {{Op::Arm, -1, true, false},
          {Op::Disarm, -1, false, false},
          {Op::Arm, -1, true, false},
          {Op::BeginLine, -1, true, false},
          {Op::ModeSet, 0, true, true},
          {Op::Trigger, kStart, true, false}}},
    };
    for (const auto& c : cases) {
        // A new object for each case, so no kept trigger or armed state carries over.
        RM40Arming arming;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            // Steps are numbered from 1 in the message: index 0 reads "step 1".
            const std::string where = std::string(c.name) + ", step " + std::to_string(i + 1);
            // The call has to come before the two state checks, which look at what it left behind.
            // EXPECT lets the remaining steps and cases run after a mismatch.
            EXPECT_EQ(Apply(arming, step.op), step.answer) << where;
            EXPECT_EQ(arming.Armed(), step.armed) << where;
            EXPECT_EQ(arming.Ready(), step.ready) << where;
        }
    }
}

} // namespace
