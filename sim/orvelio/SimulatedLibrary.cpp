#include "SimulatedLibrary.h"

#include "ScenarioText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace orveliosim {
namespace {

constexpr OrvelIoStatus kUnknown = 1;     // unknown device or handle
constexpr OrvelIoStatus kBadArgument = 2; // a null pointer, a write above 512 bytes
constexpr OrvelIoStatus kShort = 3;       // fewer bytes than asked before the time-out
// StartDiscovery and Open give this before Init and after Exit.
constexpr OrvelIoStatus kNotInitialised = 4;
constexpr OrvelIoStatus kBusy = 6; // a search already runs
// The instrument is known but an Unplug step has taken it away.
constexpr OrvelIoStatus kUnplugged = 12;

// The operator gives up on a program that never arms or answers.
constexpr int kOperatorPatienceMs = 60000;

// Outlives the library's state: trivially destroyed.
std::atomic<bool> stateEnded{false};

} // namespace

// The one instance is built on first use and destroyed at process exit, where its destructor stops
// the threads.
SimulatedLibrary& SimulatedLibrary::Instance()
{
    static SimulatedLibrary library;
    return library;
}

SimulatedLibrary::~SimulatedLibrary()
{
    // A program that never called IOExit: its threads end with it.
    {
        Lock lock(mutex_);
        StopThreads(lock);
    }
    stateEnded = true;
}

bool SimulatedLibrary::Ended(const char* call)
{
    if (!stateEnded.load())
        return false;
    std::fprintf(stderr, "orvelio stand-in: called after its end (%s)\n", call);
    std::fflush(stderr);
    return true;
}

// Reads the environment once. Load sets loaded_ too, so a scenario given there is not overwritten
// by the next Init. The Lock parameter shows that the caller must hold the mutex.
void SimulatedLibrary::LoadFromEnvironment(Lock&)
{
    if (loaded_)
        return;
    loaded_ = true;
    std::string error;
    const auto text =
        xritesim::ScenarioFromEnvironment("ORVELIOSIM_SCENARIO", "ORVELIOSIM_SCENARIO_FILE", error);
    // ParseScenario is skipped when reading the environment failed, which keeps that first
    // message. No text at all counts as empty text and gives the default scenario.
    broken_ = !error.empty() || !ParseScenario(text.value_or(""), scenario_, error);
    if (broken_) {
        std::fprintf(stderr, "orvelio stand-in: scenario: %s\n", error.c_str());
        // Half-read settings must not be used: with no devices the program finds no instrument.
        // This has to come before ResetWorld, which builds the instruments from the list.
        scenario_.devices.clear();
    }
    OpenTrace();
    ResetWorld();
}

// Replaces the scenario and leaves the library uninitialised, so the program must call Init again.
// Null counts as empty text. Returns 1 when the scenario has a fault, otherwise 0.
int SimulatedLibrary::Load(const char* text)
{
    Lock lock(mutex_);
    // The threads read scenario_ and instruments_, so they have to be gone before either is
    // replaced.
    StopThreads(lock);
    initialised_ = false;
    channels_.clear();
    loaded_ = true;
    std::string error;
    broken_ = !ParseScenario(text != nullptr ? text : "", scenario_, error);
    if (broken_) {
        std::fprintf(stderr, "orvelio stand-in: scenario: %s\n", error.c_str());
        scenario_.devices.clear();
    }
    OpenTrace();
    ResetWorld();
    return broken_ ? 1 : 0;
}

void SimulatedLibrary::OpenTrace()
{
    trace_.Close();
    trace_.Open(scenario_.tracePath);
}

void SimulatedLibrary::TraceEvent(std::uint8_t event, const char* how)
{
    char text[32];
    std::snprintf(text, sizeof text, "event %02X %s", event, how);
    trace_.Line(text);
}

void SimulatedLibrary::ResetWorld()
{
    noise_.Reseed(scenario_.seed);
    instruments_.clear();
    for (const auto& description : scenario_.devices)
        instruments_.push_back(
            {description, true, std::make_unique<Rm40Instrument>(scenario_, noise_)});
    timers_.clear();
    holdCode_ = -1;
    holding_ = false;
    position_ = {};
    operatorDone_ = true;
    notified_ = accepted_ = false;
    lines_ = refused_ = triggers_ = eventsDelivered_ = eventsAhead_ = strayExits_ = 0;
}

// Ends the three threads and returns with the lock held again. The lock is open in between, so
// callers must put their state in order first if other calls could get in.
void SimulatedLibrary::StopThreads(Lock& lock)
{
    // The loops compare their own copy of the number with these. A detached thread thus still sees
    // that it is out of date after new threads have started.
    ++generation_;
    ++discoveryGeneration_;
    changed_.notify_all();
    // The handles move to locals while the lock is held, so a second caller finds nothing left to
    // join.
    std::thread discovery = std::move(discoveryThread_);
    std::thread timer = std::move(timerThread_);
    std::thread person = std::move(operatorThread_);
    // The threads need the mutex to notice the new number; joining them with it held would
    // deadlock.
    lock.unlock();
    // A thread asked to end itself from inside a callback ends after it.
    for (std::thread* t : {&discovery, &timer, &person}) {
        if (!t->joinable())
            continue;
        // A thread that joins itself gets std::system_error, so it is detached and leaves its loop
        // later.
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
    lock.lock();
    // OperatorLoop leaves the flag alone when it is stopped, so it is set here to free a caller of
    // WaitOperator.
    operatorDone_ = true;
    changed_.notify_all();
}

// Called with the lock held: the new threads block on the mutex until the caller lets go, and so
// start with finished state.
void SimulatedLibrary::StartThreads()
{
    const unsigned generation = generation_;
    timerThread_ = std::thread([this, generation] { TimerLoop(generation); });
    operatorDone_ = false;
    operatorThread_ = std::thread([this, generation] { OperatorLoop(generation); });
}

OrvelIoStatus SimulatedLibrary::Fault(const char* call)
{
    Lock lock(mutex_);
    // Entries are tried in the order of the text, and a used-up one lets the next apply. With
    // "fail IOWrite 12 1" and then "fail IOWrite 3", the first call gives 12 and the later ones 3.
    for (auto& fault : scenario_.faults)
        if (fault.call == call && fault.count.Take())
            return fault.status;
    return 0;
}

// --- calls of the program -------------------------------------------------

OrvelIoStatus SimulatedLibrary::Init()
{
    Lock lock(mutex_);
    LoadFromEnvironment(lock);
    // A repeated Init succeeds and leaves the running threads and open channels as they are.
    if (initialised_)
        return 0;
    // Makes an Init after an Exit start again at the first line, with unplugged instruments back.
    ResetWorld();
    initialised_ = true;
    StartThreads();
    return 0;
}

void SimulatedLibrary::Exit()
{
    Lock lock(mutex_);
    if (!initialised_) {
        ++strayExits_;
        std::fputs("orvelio stand-in: IOExit without IOInit\n", stderr);
        std::fflush(stderr);
        return;
    }
    initialised_ = false;
    StopThreads(lock);
    // No callback arrives after this: the threads that make them are gone.
    channels_.clear();
    timers_.clear();
}

OrvelIoStatus SimulatedLibrary::StartDiscovery(const OrvelIoDiscoveryRegistration* registration)
{
    if (registration == nullptr || registration->callback == nullptr)
        return kBadArgument;
    Lock lock(mutex_);
    if (!initialised_)
        return kNotInitialised;
    // A std::thread stays joinable after its function has returned, so a second search needs
    // StopDiscovery first, even when the earlier one has reported its devices.
    if (discoveryThread_.joinable())
        return kBusy;
    // The thread outlives this call, and the program's structure may be gone by then.
    const OrvelIoDiscoveryRegistration copy = *registration;
    const unsigned generation = discoveryGeneration_;
    discoveryThread_ = std::thread([this, copy, generation] { DiscoveryLoop(copy, generation); });
    return 0;
}

// Once this returns, the stopped search makes no further callback. Called from inside the
// discovery callback it cannot wait for itself, so it detaches, and the loop ends after that
// callback.
void SimulatedLibrary::StopDiscovery()
{
    Lock lock(mutex_);
    ++discoveryGeneration_;
    changed_.notify_all();
    std::thread discovery = std::move(discoveryThread_);
    lock.unlock();
    if (!discovery.joinable())
        return;
    if (discovery.get_id() == std::this_thread::get_id())
        discovery.detach();
    else
        discovery.join();
}

// Waits the discovery time, then reports the instruments present at that moment, once.
void SimulatedLibrary::DiscoveryLoop(OrvelIoDiscoveryRegistration registration, unsigned generation)
{
    Lock lock(mutex_);
    const auto stopped = [this, generation] { return generation != discoveryGeneration_; };
    if (changed_.wait_for(lock, std::chrono::milliseconds(scenario_.discoverMs), stopped))
        return;
    // The ids are copied because the lock is open during the callbacks and instruments_ must not
    // be walked then.
    std::vector<std::uint32_t> ids;
    for (const auto& instrument : instruments_)
        if (instrument.present)
            ids.push_back(instrument.description.id);
    for (std::uint32_t id : ids) {
        // Asked again before the next callback, so a StopDiscovery from inside one suppresses the
        // rest.
        if (stopped())
            return;
        // The callback may call into the library, which needs the mutex.
        lock.unlock();
        registration.callback(id, registration.context);
        lock.lock();
    }
}

// Finds unplugged instruments too, so callers that need a live one test present. The pointer holds
// until ResetWorld rebuilds the list.
SimulatedLibrary::Instrument* SimulatedLibrary::FindInstrument(std::uint32_t deviceId)
{
    for (auto& instrument : instruments_)
        if (instrument.description.id == deviceId)
            return &instrument;
    return nullptr;
}

// Look the channel up again after the lock has been open: Close may have erased it.
SimulatedLibrary::Channel* SimulatedLibrary::FindChannel(std::uint32_t handle)
{
    const auto found = channels_.find(handle);
    return found != channels_.end() ? &found->second : nullptr;
}

OrvelIoStatus SimulatedLibrary::GetDeviceName(std::uint32_t deviceId, char* buffer,
                                              std::uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return kBadArgument;
    Lock lock(mutex_);
    const Instrument* instrument = FindInstrument(deviceId);
    if (instrument == nullptr)
        return kUnknown;
    // One byte is kept for the terminator: with size 4, RM-40 is cut to "RM-".
    const std::size_t n = std::min<std::size_t>(instrument->description.name.size(), size - 1);
    std::memcpy(buffer, instrument->description.name.data(), n);
    buffer[n] = '\0';
    return 0;
}

OrvelIoStatus SimulatedLibrary::GetConnectionType(std::uint32_t deviceId, std::int32_t* type)
{
    if (type == nullptr)
        return kBadArgument;
    Lock lock(mutex_);
    const Instrument* instrument = FindInstrument(deviceId);
    if (instrument == nullptr)
        return kUnknown;
    *type = instrument->description.connectionType;
    return 0;
}

OrvelIoStatus SimulatedLibrary::GetUnitIdentifier(std::uint32_t deviceId, std::uint8_t* buffer,
                                                  std::uint32_t* length, std::uint32_t size)
{
    if (buffer == nullptr || length == nullptr)
        return kBadArgument;
    Lock lock(mutex_);
    const Instrument* instrument = FindInstrument(deviceId);
    if (instrument == nullptr)
        return kUnknown;
    const auto& identifier = instrument->description.identifier;
    // Copies what fits but reports the full length, so the caller can tell a cut: 9 bytes into a
    // buffer of 4 copies 4 and reports 9. No terminator is added.
    std::copy_n(identifier.begin(), std::min<std::size_t>(identifier.size(), size), buffer);
    *length = static_cast<std::uint32_t>(identifier.size());
    return 0;
}

OrvelIoStatus SimulatedLibrary::Open(std::uint32_t deviceId, std::uint32_t* handle,
                                     const OrvelIoEventRegistration* events)
{
    if (handle == nullptr || events == nullptr)
        return kBadArgument;
    Lock lock(mutex_);
    if (!initialised_)
        return kNotInitialised;
    Instrument* instrument = FindInstrument(deviceId);
    if (instrument == nullptr)
        return kUnknown;
    if (!instrument->present)
        return kUnplugged;
    Channel channel;
    // Numbers go on across Exit and Init, so an old handle does not reach a new channel.
    channel.handle = nextHandle_++;
    channel.instrument = static_cast<std::size_t>(instrument - instruments_.data());
    channel.events = *events;
    *handle = channel.handle;
    channels_[channel.handle] = std::move(channel);
    changed_.notify_all();
    return 0;
}

void SimulatedLibrary::Close(std::uint32_t* handle)
{
    if (handle == nullptr)
        return;
    Lock lock(mutex_);
    Channel* channel = FindChannel(*handle);
    if (channel == nullptr)
        return;
    channel->events = {}; // nothing new starts for it
    const std::uint32_t closing = *handle;
    // A callback under way finishes first, unless this is that callback.
    if (std::this_thread::get_id() != timerThreadId_)
        changed_.wait(lock, [&] {
            const Channel* c = FindChannel(closing);
            return c == nullptr || c->delivering == 0;
        });
    // Erased by number, as the pointer found above may be stale after the wait. Timers still set
    // for the handle are dropped by Fire.
    channels_.erase(closing);
    *handle = 0;
    changed_.notify_all();
}

// A nonzero value holds events back. Zero hands the deferred ones to the timer thread as due now,
// so their callbacks do not run inside this call.
void SimulatedLibrary::IgnoreEvents(std::uint32_t handle, std::int32_t ignore)
{
    Lock lock(mutex_);
    Channel* channel = FindChannel(handle);
    if (channel == nullptr)
        return;
    channel->ignoring = ignore != 0;
    if (!channel->ignoring && !channel->deferred.empty()) {
        for (std::uint8_t event : channel->deferred)
            timers_.insert({Clock::now(), Timer{TimerKind::Event, handle, event}});
        channel->deferred.clear();
        changed_.notify_all();
    }
}

OrvelIoStatus SimulatedLibrary::Write(std::uint32_t handle, const std::uint8_t* bytes,
                                      std::uint32_t count)
{
    if (bytes == nullptr || count > orvelio::kMaxWrite)
        return kBadArgument;
    Lock lock(mutex_);
    Channel* channel = FindChannel(handle);
    if (channel == nullptr)
        return kUnknown;
    Instrument& instrument = instruments_[channel->instrument];
    if (!instrument.present)
        return kUnplugged;
    channel->lastCall = Clock::now();
    std::vector<Bytes> replies;
    Effects effects;
    instrument.rm40->Receive(bytes, count, replies, effects);
    const std::vector<Bytes> requests = instrument.rm40->TakeRequests();
    for (const Bytes& request : requests) {
        if (holdCode_ >= 0 && request.size() > 2 && request[2] == holdCode_) {
            holdCode_ = -1;
            channel->repliesHeld = true;
            holding_ = true;
            changed_.notify_all();
        }
        std::string line = "request";
        for (std::uint8_t byte : request) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", byte);
            line += hex;
        }
        trace_.Line(line);
    }
    for (auto& reply : replies) {
        if (scenario_.silentReplies.Take())
            continue;
        if (scenario_.shortReplies.Take() &&
            reply.size() > static_cast<std::size_t>(scenario_.shortBytes))
            reply.resize(static_cast<std::size_t>(scenario_.shortBytes));
        channel->pendingReplies.push_back(std::move(reply));
        channel->replyReady = Clock::now() + std::chrono::milliseconds(scenario_.replyMs);
    }
    ApplyEffects(*channel, effects);
    changed_.notify_all();
    return 0;
}

// Asking uses up a count, so ask when an event is about to go out, not to look ahead.
bool SimulatedLibrary::EventMissing(std::uint8_t event)
{
    for (auto& fault : scenario_.missingEvents)
        if (fault.event == event && fault.count.Take())
            return true;
    return false;
}

void SimulatedLibrary::ApplyEffects(Channel& channel, const Effects& effects)
{
    Rm40Instrument& rm40 = *instruments_[channel.instrument].rm40;
    // Work that takes no time ends inside the exchange that started it: its
    // event goes out ahead of that exchange's reply.
    if (effects.calibrationStarted && scenario_.calibrateMs == 0) {
        // The work ends even when its event is withheld; just the notice is lost.
        rm40.FinishCalibration();
        if (!EventMissing(0xC3))
            channel.held.push_back(0xC3);
    } else if (effects.calibrationStarted) {
        Schedule(TimerKind::CalibrationDone, channel.handle, 0xC3, scenario_.calibrateMs);
    }
    if (effects.measurementStarted && scenario_.measureMs == 0) {
        // position_ is still the line being measured, since the operator moves on after the
        // outcome is notified.
        rm40.FinishMeasurement(position_);
        if (!EventMissing(0xC1))
            channel.held.push_back(0xC1);
    } else if (effects.measurementStarted) {
        Schedule(TimerKind::MeasurementDone, channel.handle, 0xC1, scenario_.measureMs);
    }
    if (effects.notified) {
        // The operator waits for this; the notify_all at the end of Write wakes it.
        notified_ = true;
        accepted_ = effects.accepted;
    }
}

void SimulatedLibrary::ReleaseReplies(Channel& channel)
{
    if (channel.pendingReplies.empty() || channel.repliesHeld || Clock::now() < channel.replyReady)
        return;
    eventsAhead_ += static_cast<long long>(channel.held.size());
    for (std::uint8_t event : channel.held)
        TraceEvent(event, "ahead of a reply");
    channel.outgoing.insert(channel.outgoing.end(), channel.held.begin(), channel.held.end());
    channel.held.clear();
    for (const auto& reply : channel.pendingReplies)
        channel.outgoing.insert(channel.outgoing.end(), reply.begin(), reply.end());
    channel.pendingReplies.clear();
}

OrvelIoStatus SimulatedLibrary::Read(std::uint32_t handle, std::uint8_t* buffer,
                                     std::uint32_t count, std::uint32_t timeoutSeconds)
{
    if (buffer == nullptr)
        return kBadArgument;
    Lock lock(mutex_);
    const auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        Channel* channel = FindChannel(handle);
        if (channel == nullptr)
            return kUnknown;
        if (!instruments_[channel->instrument].present)
            return kUnplugged;
        ReleaseReplies(*channel);
        const auto now = Clock::now();
        if (channel->outgoing.size() >= count || now >= deadline) {
            const std::size_t n = std::min<std::size_t>(count, channel->outgoing.size());
            std::copy_n(channel->outgoing.begin(), n, buffer);
            channel->outgoing.erase(channel->outgoing.begin(),
                                    channel->outgoing.begin() + static_cast<long>(n));
            channel->lastCall = now;
            return n == count ? 0 : kShort;
        }
        auto wake = deadline;
        // A reply a test holds wakes nothing: Release does.
        if (!channel->pendingReplies.empty() && !channel->repliesHeld)
            wake = std::min(wake, channel->replyReady);
        changed_.wait_until(lock, wake);
    }
}

// --- the event and timer thread ---------------------------------------------

void SimulatedLibrary::Schedule(TimerKind kind, std::uint32_t handle, std::uint8_t event,
                                int delayMs)
{
    // Even a delay of 0 goes through the timer thread, which keeps event callbacks off the
    // caller's thread. The notification makes that thread look again, as the new timer may be the
    // earliest.
    timers_.insert({Clock::now() + std::chrono::milliseconds(delayMs), Timer{kind, handle, event}});
    changed_.notify_all();
}

void SimulatedLibrary::TimerLoop(unsigned generation)
{
    Lock lock(mutex_);
    // Lets Close recognise a call from inside an event callback.
    timerThreadId_ = std::this_thread::get_id();
    while (generation == generation_) {
        if (timers_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto first = timers_.begin();
        if (Clock::now() < first->first) {
            changed_.wait_until(lock, first->first);
            continue;
        }
        // Copied and erased before Fire, which may open the lock and let others change timers_.
        const Timer timer = first->second;
        timers_.erase(first);
        Fire(lock, timer);
    }
    // A detached thread may end after its successor has stored its own id, which must stay.
    if (timerThreadId_ == std::this_thread::get_id())
        timerThreadId_ = {};
}

void SimulatedLibrary::Fire(Lock& lock, const Timer& timer)
{
    Channel* channel = FindChannel(timer.handle);
    // The channel was closed after the timer was set, so its event is dropped.
    if (channel == nullptr)
        return;
    Rm40Instrument& rm40 = *instruments_[channel->instrument].rm40;
    if (timer.kind == TimerKind::CalibrationDone)
        rm40.FinishCalibration();
    if (timer.kind == TimerKind::MeasurementDone)
        rm40.FinishMeasurement(position_);
    // The operator's ReadyForLine test depends on the state just changed.
    changed_.notify_all();
    // Comes last because Deliver opens the lock: the program must find the work finished when it
    // hears the event.
    if (!EventMissing(timer.event))
        Deliver(lock, timer.handle, timer.event);
}

void SimulatedLibrary::Deliver(Lock& lock, std::uint32_t handle, std::uint8_t event)
{
    Channel* channel = FindChannel(handle);
    // Close empties the callback first, which stops events that are already on their way here.
    if (channel == nullptr || channel->events.callback == nullptr)
        return;
    if (channel->ignoring) {
        // During an exchange the byte travels in the reply stream, ahead of
        // the reply not yet sent; otherwise it waits for the exchange's end.
        if (!channel->pendingReplies.empty())
            channel->held.push_back(event);
        else
            channel->deferred.push_back(event);
        return;
    }
    // Copied because Close may clear the registration while the lock is open.
    const OrvelIoEventRegistration events = channel->events;
    TraceEvent(event, "by callback");
    if (event == 0xC2 && scenario_.markTriggers) {
        // For latency benchmarks: written just before the program hears it.
        std::fputs("orvelio stand-in: trigger\n", stderr);
        std::fflush(stderr);
    }
    // Raised before the lock opens, so Close on another thread waits for this callback.
    ++channel->delivering;
    ++eventsDelivered_;
    lock.unlock();
    events.callback(&event, 1, events.context);
    lock.lock();
    // The callback may have closed its own channel, so the old pointer cannot be used.
    if (Channel* still = FindChannel(handle))
        --still->delivering;
    changed_.notify_all();
}

// --- the operator -----------------------------------------------------------

SimulatedLibrary::Channel* SimulatedLibrary::OperatorChannel()
{
    // An open channel is not enough: its instrument must be plugged in and connected by the
    // program.
    for (auto& [handle, channel] : channels_)
        if (instruments_[channel.instrument].present &&
            instruments_[channel.instrument].rm40->Connected())
            return &channel;
    return nullptr;
}

// True when the whole time passed, false when the threads were told to stop. Other notifications
// do not shorten the wait.
bool SimulatedLibrary::WaitFor(Lock& lock, int ms, unsigned generation)
{
    return !changed_.wait_for(lock, std::chrono::milliseconds(ms),
                              [&] { return generation != generation_; });
}

// Waits until the program is ready for a line, triggers, then waits for the outcome. Returns true
// for an accepted or refused line, false when stopped, out of patience or without a channel.
bool SimulatedLibrary::PressAndAwait(Lock& lock, unsigned generation)
{
    const auto stopped = [&] { return generation != generation_; };
    const auto ready = [&] {
        Channel* channel = OperatorChannel();
        return stopped() ||
               (channel != nullptr && instruments_[channel->instrument].rm40->ReadyForLine());
    };
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kOperatorPatienceMs), ready) ||
        stopped())
        return false;
    if (!WaitFor(lock, scenario_.reactMs, generation))
        return false;
    // Searched again, since the program may have closed or disconnected during the reaction time.
    Channel* channel = OperatorChannel();
    if (channel == nullptr)
        return false;
    // Cleared before the trigger so that an earlier outcome is not taken for this one. The lock is
    // held until the wait below, so the new outcome cannot be missed.
    notified_ = false;
    ++triggers_;
    Schedule(TimerKind::Event, channel->handle, 0xC2, 0);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(kOperatorPatienceMs),
                           [&] { return stopped() || notified_; }) ||
        stopped())
        return false;
    if (!accepted_) {
        // The position stays, so the next press repeats the same line.
        ++refused_;
        return true;
    }
    ++lines_;
    const auto& pages = scenario_.sheet.pages;
    if (++position_.line >= pages[position_.page].lineCount) {
        position_.line = 0;
        ++position_.page;
    }
    return true;
}

void SimulatedLibrary::OperatorLoop(unsigned generation)
{
    Lock lock(mutex_);
    const auto stopped = [&] { return generation != generation_; };
    for (const Step& step : scenario_.plan) {
        if (stopped())
            break;
        const auto sheetDone = [this] {
            return position_.page >= static_cast<int>(scenario_.sheet.pages.size());
        };
        switch (step.kind) {
        case Step::All: {
            int refusedInARow = 0;
            // Counts refusals in a row: with 3 attempts, an accepted line after two refusals
            // starts the count again. At the limit the step ends and the plan goes on.
            while (!stopped() && !sheetDone() && refusedInARow < scenario_.attempts) {
                const long long refusedBefore = refused_;
                if (!PressAndAwait(lock, generation))
                    break;
                // PressAndAwait returns true for both outcomes, so the counter tells them apart.
                refusedInARow = refused_ > refusedBefore ? refusedInARow + 1 : 0;
            }
            break;
        }
        case Step::Trigger:
            if (!sheetDone())
                PressAndAwait(lock, generation);
            break;
        case Step::Pause:
            WaitFor(lock, step.value, generation);
            break;
        case Step::Unplug:
        case Step::Event: {
            // Waits for a pause in the calls, so the event does not cut into an exchange.
            Channel* channel = WaitQuiet(lock, generation);
            if (channel == nullptr)
                break;
            if (step.kind == Step::Unplug) {
                // Set before the event goes out, so a call made from its callback already finds
                // the instrument gone. Deliver does not test present, so the event still arrives.
                instruments_[channel->instrument].present = false;
                Schedule(TimerKind::Event, channel->handle, 0xA0, 0);
            } else {
                Schedule(TimerKind::Event, channel->handle, static_cast<std::uint8_t>(step.value),
                         0);
            }
            break;
        }
        }
    }
    // After a stop StopThreads sets the flag itself.
    if (!stopped())
        operatorDone_ = true;
    changed_.notify_all();
}

// Returns the connected channel once its last Write or finished Read is reactMs old, or null when
// stopped or out of patience.
SimulatedLibrary::Channel* SimulatedLibrary::WaitQuiet(Lock& lock, unsigned generation)
{
    const auto quietFor = std::chrono::milliseconds(scenario_.reactMs);
    const auto giveUp = Clock::now() + std::chrono::milliseconds(kOperatorPatienceMs);
    while (generation == generation_ && Clock::now() < giveUp) {
        Channel* channel = OperatorChannel();
        if (channel != nullptr && Clock::now() - channel->lastCall >= quietFor)
            return channel;
        // Wakes when the silence could be long enough. With reactMs 50 and a call at 100 it wakes
        // at 150; a call at 130 moves that to 180.
        const auto wake = channel != nullptr ? channel->lastCall + quietFor : giveUp;
        changed_.wait_until(lock, std::min(wake, giveUp));
    }
    return nullptr;
}

// Returns 0 when the plan has ended or no operator runs, 1 on time-out. It does not stop the
// operator.
int SimulatedLibrary::WaitOperator(unsigned timeoutMs)
{
    Lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return operatorDone_; })
               ? 0
               : 1;
}

int SimulatedLibrary::Hold(const std::string& request)
{
    static const std::pair<const char*, int> codes[] = {
        {"connect", 0x19}, {"calibrate", 0x0C}, {"measure", 0x01}, {"notify", 0x1C},
        {"mode", 0x1A},    {"status", 0x0B},    {"result", 0x05}};
    Lock lock(mutex_);
    for (const auto& [name, code] : codes) {
        if (request == name) {
            holdCode_ = code;
            return 0;
        }
    }
    return 1;
}

int SimulatedLibrary::WaitHeld(unsigned timeoutMs)
{
    Lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return holding_; })
               ? 0
               : 1;
}

void SimulatedLibrary::Release()
{
    Lock lock(mutex_);
    holdCode_ = -1;
    holding_ = false;
    for (auto& [handle, channel] : channels_)
        channel.repliesHeld = false;
    changed_.notify_all();
}

int SimulatedLibrary::SendEvent(std::uint8_t event)
{
    Lock lock(mutex_);
    Channel* channel = OperatorChannel();
    if (channel == nullptr)
        return 1;
    // Inside an exchange the byte goes ahead of its reply at once, so a test
    // that then releases a held reply knows where the byte travels.
    if (channel->ignoring && !channel->pendingReplies.empty())
        channel->held.push_back(event);
    else
        Schedule(TimerKind::Event, channel->handle, event, 0);
    return 0;
}

long long SimulatedLibrary::State(const std::string& key)
{
    Lock lock(mutex_);
    if (key == "lines")
        return lines_;
    if (key == "refused")
        return refused_;
    if (key == "triggers")
        return triggers_;
    if (key == "events")
        return eventsDelivered_;
    if (key == "ahead")
        return eventsAhead_;
    if (key == "strayexits")
        return strayExits_;
    if (key == "calibrations") {
        long long total = 0;
        for (const auto& instrument : instruments_)
            total += instrument.rm40->calibrations;
        return total;
    }
    if (key == "connected") {
        long long total = 0;
        for (const auto& instrument : instruments_)
            total += instrument.rm40->Connected() ? 1 : 0;
        return total;
    }
    return -1;
}

} // namespace orveliosim
