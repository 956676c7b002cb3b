// Binding of the print-data library: loads it, holds one module made from a
// chart description and wraps the calls the program makes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"
#include <contracts/Lumo1Library.h>

class CLumo1 {
public:
    // Loads "Lumo1Library.dll" from the given folder. Raises std::runtime_error
    // "LUMO1 load error." when it cannot be loaded and "<export> load error."
    // for the first export it lacks.
    explicit CLumo1(const std::wstring& folder);
    virtual ~CLumo1();

    CLumo1(const CLumo1&) = delete;
    CLumo1& operator=(const CLumo1&) = delete;

    // Each answers the translated status of the library (see TranslateStatus).
    int CreateModule(const Lumo1ChartDescription& description);
    // value is changed only on success.
    int ReadDryingTime(int& value);
    // Writes the generated printer data to path; 3 when the file cannot be
    // written.
    int GeneratePrnFile(const Lumo1ChartTexts& texts, const std::wstring& path);

    // The answer code of a library status: 0, 1, 2, 4, or 99 for any status
    // the program does not know.
    static int TranslateStatus(Lumo1Status status);

    static constexpr int kFileNotWritable = 3;

private:
    platform::DynamicLibrary library_;
    struct Functions {
#define CORVID_LUMO1_FUNCTION(name) Lumx##name##Fn name = nullptr;
        LUMO1_EXPORTS(CORVID_LUMO1_FUNCTION)
#undef CORVID_LUMO1_FUNCTION
    };
    Functions functions_;
    Lumo1Module moduleHandle_ = 0;
};
