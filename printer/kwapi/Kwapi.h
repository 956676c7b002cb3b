// The printer's bidirectional communication library, found through the
// printer's driver, loaded and bound for one printer. Every operation on it
// is virtual, in the order the library's users rely on.
#pragma once

#include "platform/DynamicLibrary.h"
#include "platform/PrinterDriver.h"
#include <contracts/Kwapi.h>

#include <cstdint>
#include <string>

// The entry points, in the binding's order; null until bound.
struct KwapiEntries {
#define CORVID_KWAPI_ENTRY(name, operation, parameters, arguments) name##Fn name = nullptr;
    KWAPI_EXPORTS(CORVID_KWAPI_ENTRY)
#undef CORVID_KWAPI_ENTRY

    bool Complete() const;
};

class CKwapi {
public:
    // What an operation on an entry point that is not bound answers.
    static constexpr int kMissingEntry = -100;

    explicit CKwapi(platform::PrinterDrivers& drivers = platform::SystemPrinterDrivers());
    // KWRelease through Release, then frees the library.
    virtual ~CKwapi();
    CKwapi(const CKwapi&) = delete;
    CKwapi& operator=(const CKwapi&) = delete;

    // Finds the printer's library through its driver (data file, then the
    // driver escape), loads it, binds it and initialises it. True only when
    // every entry point is there and KWInitialize gave 0; on false the
    // library stays loaded until the object goes.
    virtual bool InitKwapi(const std::string& printerName);
    // The same with "KWAPI.DLL", searched the system's way.
    virtual bool InitKwapi();
    // KWRelease, then frees the library; true when KWRelease gave 0.
    virtual bool ReleaseKwapi();

    virtual int Initialize();
    virtual int Release();
    virtual int GetDeviceID(std::int32_t where, const char* printer, char* buffer,
                            std::int32_t* size);
    virtual int GetAvailableChannel(std::int32_t where, const char* printer, void* list,
                                    std::int32_t* size);
    virtual int OpenChannel(std::int32_t where, const char* printer, std::int32_t kind);
    virtual int CloseChannel(std::int32_t channel);
    virtual int Send(std::int32_t channel, const unsigned char* data, std::int32_t count);
    virtual int Receive(std::int32_t channel, unsigned char* buffer, std::int32_t* size,
                        std::int32_t wait);
    virtual int ReceiveCancel(std::int32_t channel);
    virtual int GetStatus(std::int32_t channel, unsigned char* buffer, std::int32_t* size);
    virtual int SetOption(std::int32_t channel, std::int32_t option, std::int32_t value);
    virtual int GetOption(std::int32_t channel, std::int32_t option, void* value,
                          std::int32_t* size);

    // The library's path from the driver's data file: the driver's folder
    // followed by the value "KWAPIB6Namex86", else "KWAPIB6Name"; "" when
    // the printer, its driver or both values are missing.
    virtual std::string GetLibraryPathFromDriverData(const std::string& printerName);
    // The library's path as the driver answers its escape; "" when it does
    // not.
    virtual std::string GetLibraryPathFromEscape(const std::string& printerName);

    bool IsLoaded() const { return library_.IsLoaded(); }

private:
    bool BindAndInitialize();
    void Unload();

    platform::PrinterDrivers& drivers_;
    platform::DynamicLibrary library_;
    KwapiEntries entries_;
};
