// The chart library loaded from a folder, with its eight exports resolved.
// Usable by every program that talks to the library.
#pragma once

#include "platform/DynamicLibrary.h"
#include <contracts/Tesk1Library.h>

#include <string>

struct Tesk1Functions {
#define CORVID_TESK1_FUNCTION(name) tesk1::name##Fn name = nullptr;
    TESK1_EXPORTS(CORVID_TESK1_FUNCTION)
#undef CORVID_TESK1_FUNCTION
};

class CTesk1Binding {
public:
    // Loads "Tesk1Library.dll" from the folder by its full path. Raises
    // std::runtime_error "TESK1 load error." when it cannot be loaded, and
    // "<export> load error." for the first export it lacks.
    explicit CTesk1Binding(const std::wstring& folder);
    virtual ~CTesk1Binding() = default;

    CTesk1Binding(const CTesk1Binding&) = delete;
    CTesk1Binding& operator=(const CTesk1Binding&) = delete;

    const Tesk1Functions& Functions() const { return functions_; }

private:
    platform::DynamicLibrary library_;
    Tesk1Functions functions_;
};
