// Back-end of the i1iSis chart reader, into which the operator feeds a sheet.
// Addressed without a device handle. A read runs on a worker thread of its
// own: it waits for the sheet, pre-scans it, then measures it two rows per
// pass and hands each row to the controller.
//
// Threads. Requests call in on the request thread, which alone starts and
// joins the worker (StartScan, CloseDevice, destruction). The worker reads
// the armed flag, which requests clear to end a read, and calls the handler
// from its own thread; the handler serialises those calls with requests.
// The rule that keeps this free of deadlocks: StartScan, CloseDevice and
// StopWorker wait for the worker, so they are called holding no lock the
// handler takes; the worker itself waits for nobody.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "backends/i1isis/ChartLayout.h"
#include "base/InstrumentEventHandlers.h"

class CBi1iSis {
public:
    explicit CBi1iSis(II1ISisEventHandler* handler);
    virtual ~CBi1iSis();

    CBi1iSis(const CBi1iSis&) = delete;
    CBi1iSis& operator=(const CBi1iSis&) = delete;

    // Answer codes, 0 for success.
    virtual int OpenDevice();
    virtual int CloseDevice();
    // started runs just before the worker starts (the controller answers
    // there), so nothing of the read comes before it.
    virtual int StartScan(const ChartLayout& layout,
                          const std::function<void()>& started = nullptr);
    virtual int EndScan();
    virtual int SetChartLayout(const ChartLayout& layout);

    // Ends a read under way and waits for its worker.
    void StopWorker();
    bool IsArmed() const { return armed_.load(); }

private:
    // Wait for the sheet, pre-scan, rows two per pass, then home the reader.
    void RunRead(std::uint32_t columns, std::uint32_t rows);
    void ReadSheet(std::uint32_t columns, std::uint32_t rows);
    // Answers true when a sheet is in and the read may go on; false when the
    // read ended (homed, or the reader was lost).
    bool WaitForSheet();
    // The handler's answer for the rows of one pass, 0 when both were taken.
    int ReadPass(std::uint32_t columns, std::uint32_t rows, std::uint32_t row);
    int ReadRow(std::uint32_t columns, std::uint32_t row);
    void EndRead(int answer);

    std::atomic<bool> armed_{false};
    II1ISisEventHandler* const handler_;
    std::thread worker_;
};
