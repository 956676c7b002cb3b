// The answer lines of the measuring program: a result code, the request or
// event name, and optional values, each text percent-encoded. Every writer
// hands one whole line to corvid::Console::WriteLine, so lines from different
// threads never mix.
#pragma once

#include "corvid/String.h"

#include <initializer_list>
#include <string>

void WriteResult(const corvid::String& name, int code);
void WriteResultValue(const corvid::String& name, int code, int value);
void WriteResultPath(const corvid::String& path, const corvid::String& name, int code);
// code, name, then each value in decimal: the event lines ScanLineResult and
// ScanPageResult.
void WriteResultValues(const corvid::String& name, int code, std::initializer_list<int> values);
