// The interfaces through which the instrument back-ends report to their
// controller, usually from a thread of their own. Each controller implements
// its instrument's interface as its second base.
#pragma once

#include "base/MeasureRecord.h"

#include <array>

// i1Pro3 moved by hand.
class II1Pro3EventHandler {
public:
    virtual ~II1Pro3EventHandler() = default;
    virtual void OnDisconnectDevice(int code) = 0;
    // One measured line; answers the code the back-end shows on the instrument.
    virtual int OnScanLine(int code, int pass, int passCount, SpectrumList& spectra) = 0;
};

// i1Pro3 on the i1iO3 table.
class II1iO3EventHandler : public II1Pro3EventHandler {
public:
    // A corner of the patch field was taught; cornerCount corners so far.
    virtual void OnMeasurePosition(int code, int cornerCount) = 0;
};

// i1iSis chart reader.
class II1ISisEventHandler {
public:
    virtual ~II1ISisEventHandler() = default;
    virtual void OnDisconnectDevice(int code) = 0;
    virtual int OnFeed(int code) = 0;
    virtual int OnScanRow(int code, int row, SpectrumList& spectra) = 0;
};

// RM-40.
class IRM40EventHandler {
public:
    // CIE L*, a*, b* of a reference patch.
    using LabColour = std::array<double, 3>;
    // Room for the longest line the instrument can be armed with.
    using LineReferences = std::array<LabColour, 24>;

    virtual ~IRM40EventHandler() = default;
    // Answers its argument.
    virtual int OnDisconnectDevice(int code) = 0;
    virtual int OnScanLine(int code, SpectrumList& spectra) = 0;
    // The next line to measure: its number, patch count and the reference
    // colours of its first patchCount patches.
    virtual void GetLineParameters(int& lineNumber, int& patchCount,
                                   LineReferences& referenceColours) = 0;
};
