// Back-end of the maker's RM-40: starts the ORVEL SDK, finds and connects
// the instrument, calibrates it, arms it line by line with the chart's
// reference colours, turns the instrument's event bytes into actions,
// fetches and converts the measured spectra and tells the instrument whether
// the host accepted each line. Each line is measured on a worker thread.
//
// Threads. Requests call in on the request thread. The SDK delivers event
// bytes on an I/O library thread or on whichever thread runs an exchange at
// that moment, always under its device and controller locks; the discovery
// callback runs on an I/O library thread. Hence:
// - lock_ keeps the SDK work of OpenDevice, Calibration and a worker's line
//   (measuring it and arming the next) apart; the SDK keeps each request
//   with its reply. No callback ever takes lock_, so an event byte that
//   arrives inside an exchange of the thread holding it cannot make that
//   thread wait on itself, nor wait for the SDK's device lock that the
//   exchange needs.
// - The event flags (found, calibration and measurement finished, removals)
//   live under signalMutex_, which is only ever held for a moment; the waits
//   for them end at a deadline of the clock seam, which wakes them only for
//   an event or at that deadline.
// - Whether a trigger may start a line is arming_'s (RM40Arming.h), whose
//   mutex is also held only for a moment.
// - worker_ is replaced under workerMutex_, held only for a moment; a worker
//   is only started while armed, so after StopWorker none runs until the
//   next scan.
//
// Joins and waits: a thread is joined, or waited for, only by a thread that
// holds no lock at all, so the joined thread can never be waiting for one
// the joiner holds. A new worker joins the one before it (which has armed
// its line and only returns) before it does anything else: the thread that
// delivers a trigger never waits for a worker. StopWorker, and StartScan,
// CloseDevice and destruction through it, join the last worker: call them
// holding no lock (the controller calls StopWorker before it takes its
// state lock, then ArmFirstLine, which waits for no thread, under it).
#pragma once

#include "backends/rm40/RM40Arming.h"
#include "base/InstrumentEventHandlers.h"
#include "orvel/Sdk.h"
#include "platform/ConditionVariable.h"

#include <cstdint>
#include <mutex>
#include <thread>

class CBRM40 {
public:
    // How long a calibration and a measurement may take before the
    // instrument counts as silent.
    static constexpr std::uint32_t kCalibrationLimitMs = 30000;
    static constexpr std::uint32_t kMeasurementLimitMs = 30000;
    static constexpr std::uint32_t kSearchLimitMs = 1000;
    // Answers of a wait that did not see its event.
    static constexpr int kCalibrationSilent = 99;
    static constexpr int kNoMeasuredData = 102;
    static constexpr int kInstrumentGone = 107;

    // Starts the SDK and registers for the instrument's events; a failing
    // step is answered as "Init" with the SDK's own status.
    explicit CBRM40(IRM40EventHandler* handler);
    virtual ~CBRM40();

    CBRM40(const CBRM40&) = delete;
    CBRM40& operator=(const CBRM40&) = delete;

    // Answer codes, 0 for success.
    virtual int OpenDevice();
    virtual int CloseDevice();
    // StopWorker, then ArmFirstLine.
    virtual int StartScan();
    virtual int Calibration();
    virtual int EndScan();
    virtual int MeasureLine();
    // One line on the worker: measure it, then arm the next.
    virtual int OnTrigger();

    // Ends the scan and waits for a line being measured (hold no lock).
    void StopWorker();
    // Arms the first line of a scan; waits for no thread. The scan's worker
    // must be stopped first.
    int ArmFirstLine();

private:
    // The arming state's queries, for tests (BRM40State.h).
    friend struct BRM40State;

    // The SDK's callbacks; nothing unwinds into the SDK.
    static void EventFunction(void* backend, std::int32_t event);
    static void DiscoveryCallback(void* backend, const char* name, const std::uint8_t* identifier,
                                  std::uint32_t identifierCount, _ORVEL_DISCOVERYDEVICEINFO* device,
                                  std::int32_t connectionType);
    void OnEvent(std::int32_t event);
    void OnTriggerEvent();
    void SetEventFlag(bool& flag);

    // Measurement modes; the SDK status.
    int SetCalibrationPreparationMode();
    int SetCalibrationMode();
    int SetNextLineMode();

    // Clears the flag before the work it waits for starts; the removals so
    // far, for AwaitEvent.
    std::uint64_t ResetEventFlag(bool& flag);
    // Waits until the flag is set, a removal comes after removalsBefore, or
    // limitMs have passed: 0, kInstrumentGone or timeoutCode.
    int AwaitEvent(const bool& flag, std::uint64_t removalsBefore, std::uint32_t limitMs,
                   int timeoutCode);
    int Calibrate();
    int ReadCalibrationFlags();
    // MeasureLine's work, with lock_ held.
    int MeasureLineHeld();
    int FetchLine();

    // Sets the next line's mode while triggers may come: true when one came
    // meanwhile and its line is to be measured now; the SDK status.
    bool ArmNextLine(int& status);
    void StartWorker();
    void RunWorker(std::thread previous);

    IRM40EventHandler* const handler_;
    ORVEL::IoFunctionTable ioTable_;
    ORVEL::ControllerHandle sdkHandle_ = nullptr;
    ORVEL::DeviceHandle device_ = nullptr;
    _ORVEL_DISCOVERYDEVICEINFO* foundDevice_ = nullptr; // under signalMutex_
    bool opened_ = false;
    RM40Arming arming_;
    std::mutex lock_;

    // The system's own on Windows, where the toolchain's wakes a waiter in
    // twice the time (the measurement's end is on every line's path).
    platform::Mutex signalMutex_;
    platform::ConditionVariable signal_;
    bool found_ = false;
    bool calibrationDone_ = false;
    bool measurementDone_ = false;
    std::uint64_t removals_ = 0; // removal events so far

    std::mutex workerMutex_;
    std::thread worker_;
    bool lineWaiting_ = false; // the worker's own: measure the next line at once
};
