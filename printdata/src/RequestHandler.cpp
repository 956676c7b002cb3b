#include "printdata/RequestHandler.h"

#include <exception>
#include <utility>

#include "corvid/AnswerLine.h"
#include "corvid/Files.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "platform/Time.h"
#include "printdata/ChartDescription.h"
#include "printdata/ChartTexts.h"
#include "printdata/Lumo1.h"
#include "printdata/OutputFile.h"
#include "traced/Exceptions.h"

namespace printdata {

namespace {

const wchar_t kCreateChart[] = L"CreateChart";
const wchar_t kGetDryingTime[] = L"GetDryingTime";
const char kUnknownRequest[] = "5,UnknownRequest";
const wchar_t kSettingsFile[] = L"Sheetforge.ini";
const wchar_t kDebugFile[] = L"Debug.ini";
constexpr int kRequestError = CChartDescription::kRequestError;
// Answer code of an error that broke the request.
constexpr int kBrokenRequest = 99;

void LogError(const char* label, const std::exception& error)
{
    CORVID_LOG(label, error.what());
    traced::PrintBacktrace(traced::TraceOf(error));
}

} // namespace

CRequestHandler::CRequestHandler(std::wstring programFolder)
    : programFolder_(std::move(programFolder))
{
}

std::string CRequestHandler::Handle(const std::string& line) const
{
    const std::vector<std::string> pieces = corvid::Split(line, ',');
    const wchar_t* request = nullptr;
    // Set together with request in both branches, so the null check on request covers this pointer
    // too.
    Reply (CRequestHandler::*run)(const Fields&) const = nullptr;
    corvid::String emptyValue;
    try {
        // Decoded in a try block of its own: a name that cannot be decoded leaves request null and
        // is answered as unknown, not with 99.
        const corvid::String name = corvid::String::FromEncoded(pieces[kRequestName]);
        if (name.Wide() == kCreateChart) {
            request = kCreateChart;
            run = &CRequestHandler::CreateChart;
        } else if (name.Wide() == kGetDryingTime) {
            request = kGetDryingTime;
            run = &CRequestHandler::GetDryingTime;
            // A drying-time request that breaks still answers with a value made from 0, while a
            // broken chart request answers with an empty one.
            emptyValue = corvid::String(0);
        }
    } catch (const std::exception& error) {
        LogError("printdata::CRequestHandler::Handle", error);
    }
    if (request == nullptr) {
        return kUnknownRequest;
    }

    // A request that breaks is answered like any other, and the program reads
    // on: the host waits for an answer to every request it sends.
    try {
        Fields fields;
        fields.reserve(pieces.size());
        for (const std::string& piece : pieces) {
            fields.push_back(corvid::String::FromEncoded(piece));
        }
        const Reply reply = (this->*run)(fields);
        return corvid::AnswerLine(reply.code, request, {reply.value});
    } catch (const std::exception& error) {
        LogError("printdata::CRequestHandler::Handle", error);
        return corvid::AnswerLine(kBrokenRequest, request, {emptyValue});
    }
}

CRequestHandler::Reply CRequestHandler::CreateChart(const Fields& fields) const
{
    if (fields.size() < kCreateChartFieldCount ||
        !corvid::IsPathField(fields[kOutputFolder].Wide())) {
        return {kRequestError, {}};
    }
    // Declared before the library so that what the module was made from
    // outlives the module.
    CChartDescription description;
    CChartTexts texts;
    CLumo1 library(programFolder_);
    int code = BuildDescription(description, fields);
    if (code != 0) {
        return {code, {}};
    }
    if (fields.size() < kCreateChartWithTextsFieldCount || !FillTexts(texts, fields)) {
        return {kRequestError, {}};
    }
    texts.ApplyRequestRules(fields);
    code = library.CreateModule(description.Record());
    if (code != 0) {
        return {code, {}};
    }
    const OutputFile output =
        ReserveOutputFile(fields[kOutputFolder].Wide(), platform::SecondsSinceEpoch());
    if (!output.free) {
        return {CLumo1::kFileNotWritable, corvid::String(output.path)};
    }
    code = library.GeneratePrnFile(texts.Block(), output.path);
    if (code != 0) {
        ReleaseOutputFile(output);
    }
    return {code, corvid::String(output.path)};
}

CRequestHandler::Reply CRequestHandler::GetDryingTime(const Fields& fields) const
{
    const corvid::String none(0);
    const int dryingTimeOverride = DryingTimeOverride();
    // An override of 0 or less counts as none. With 45 set, the answer is code 0 and 45, without
    // checking the fields or loading the library.
    if (dryingTimeOverride > 0) {
        return {0, corvid::String(dryingTimeOverride)};
    }
    CChartDescription description;
    CLumo1 library(programFolder_);
    int code = BuildDescription(description, fields);
    if (code != 0) {
        return {code, none};
    }
    code = library.CreateModule(description.Record());
    if (code != 0) {
        return {code, none};
    }
    int dryingTime = 0;
    code = library.ReadDryingTime(dryingTime);
    if (code != 0) {
        return {code, none};
    }
    return {0, corvid::String(dryingTime)};
}

int CRequestHandler::BuildDescription(CChartDescription& description, const Fields& fields) const
{
    // A request too short for a description is answered as such before the
    // settings are read, so a broken settings file does not change that answer.
    if (fields.size() < kDescriptionFieldCount) {
        return kRequestError;
    }
    // The settings may be a temporary: Build copies numbers out of them and keeps no reference.
    return description.Build(fields, LoadSettings(), programFolder_);
}

int CRequestHandler::DryingTimeOverride() const
{
    corvid::CIni debug;
    debug.Load(corvid::PathCombine(programFolder_, kDebugFile));
    return debug.GetInt(L"Lumo1", L"DryingTime", -1);
}

corvid::CIni CRequestHandler::LoadSettings() const
{
    corvid::CIni settings;
    settings.Load(corvid::PathCombine(programFolder_, kSettingsFile));
    return settings;
}

// A text that cannot be stored is logged and reported as false, so CreateChart answers 2; left to
// reach Handle, the exception would give 99.
bool CRequestHandler::FillTexts(CChartTexts& texts, const Fields& fields)
{
    try {
        texts.Fill(fields);
        return true;
    } catch (const std::exception& error) {
        LogError("printdata::CRequestHandler::CreateChart", error);
        return false;
    }
}

} // namespace printdata
