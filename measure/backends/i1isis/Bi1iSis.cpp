#include "backends/i1isis/Bi1iSis.h"

#include <exception>

#include "backends/i1isis/I1iSisStatus.h"
#include "corvid/Log.h"
#include "corvid/Text.h"
#include "platform/Time.h"
#include <contracts/XriteSdk.h>

namespace {

// Also the delay with which a waiting worker notices a cleared flag: StopWorker may block for
// about three seconds.
constexpr std::uint32_t kSheetPollMs = 3000;
// Compared with the raw status, since translation turns both 6 and 7 into 106 and the two could no
// longer be told apart.
constexpr int kNoChart = 7;

int SetOption(const char* key, const std::string& value)
{
    return TranslateI1iSisStatus(ISIS_SetOption(key, value.c_str()));
}

std::string Decimal(std::uint32_t value)
{
    return corvid::FormatString("%u", static_cast<unsigned>(value));
}

std::string Fixed(float value)
{
    return corvid::FormatString("%f", static_cast<double>(value));
}

} // namespace

CBi1iSis::CBi1iSis(II1ISisEventHandler* handler) : handler_(handler) {}

CBi1iSis::~CBi1iSis()
{
    StopWorker();
}

// A worker that has ended by itself stays joinable until it is joined here. StartScan depends on
// this, because assigning to a joinable std::thread terminates the program.
void CBi1iSis::StopWorker()
{
    armed_.store(false);
    if (worker_.joinable())
        worker_.join();
}

int CBi1iSis::OpenDevice()
{
    int code = TranslateI1iSisStatus(ISIS_IsConnected());
    if (code != 0)
        return code;
    code = SetOption("MeasurementFlow", "0");
    if (code != 0)
        return code;
    return SetOption("ChartType", "0");
}

int CBi1iSis::CloseDevice()
{
    StopWorker();
    return 0;
}

// Only clears the flag and does not wait: rows of a pass already begun can still reach the
// handler.
int CBi1iSis::EndScan()
{
    armed_.store(false);
    return 0;
}

int CBi1iSis::SetChartLayout(const ChartLayout& layout)
{
    struct Setting {
        const char* key;
        std::string value;
        bool checked; // a failing status of the others is not reported
    };
    const Setting settings[] = {
        {"NumberOfRows", Decimal(layout.rows), true},
        {"NumberOfColumns", Decimal(layout.columns), true},
        {"ChartSizeX", Fixed(layout.chartSizeX), true},
        {"PatchSizeX", Fixed(layout.patchSizeX), true},
        {"PatchSizeY", Fixed(layout.patchSizeY), true},
        {"LargeBarSizeX", Fixed(layout.largeBarSizeX), true},
        {"LargeBarSizeY", Fixed(layout.largeBarSizeY), false},
        {"DistToLargeBar", Fixed(layout.distToLargeBar), false},
        {"DistToFirstLineY", Fixed(layout.distToFirstLineY), false},
        {"MarkerDistance", Fixed(layout.markerDistance), false},
        {"DistToFirstField", Fixed(layout.distToFirstField), false},
    };
    // An unchecked setting that fails does not stop the loop, so the settings after it are still
    // sent.
    for (const Setting& setting : settings) {
        const int code = SetOption(setting.key, setting.value);
        if (code != 0 && setting.checked)
            return code;
    }
    return SetOption("IlluminationMode", "0");
}

int CBi1iSis::StartScan(const ChartLayout& layout, const std::function<void()>& started)
{
    StopWorker();
    const int connected = TranslateI1iSisStatus(ISIS_IsConnected());
    if (connected != 0) {
        handler_->OnDisconnectDevice(connected);
        return connected;
    }
    const int code = SetChartLayout(layout);
    if (code != 0)
        return code;
    ISIS_IsChartInserted();
    armed_.store(true);
    if (started)
        started();
    worker_ = std::thread(&CBi1iSis::RunRead, this, layout.columns, layout.rows);
    return 0;
}

// --- the worker ----------------------------------------------------------------

void CBi1iSis::RunRead(std::uint32_t columns, std::uint32_t rows)
{
    // Nothing may unwind out of the thread; the reader is homed in any case.
    try {
        ReadSheet(columns, rows);
    } catch (const std::exception& e) {
        CORVID_LOG("CBi1iSis::RunRead", corvid::FormatString("sheet read failed: %s", e.what()));
        ISIS_MoveHome();
    } catch (...) {
        CORVID_LOG("CBi1iSis::RunRead", "sheet read failed");
        ISIS_MoveHome();
    }
}

void CBi1iSis::ReadSheet(std::uint32_t columns, std::uint32_t rows)
{
    for (;;) {
        if (!WaitForSheet())
            return;
        // A failed pre-scan is answered, and the sheet waited for again.
        if (handler_->OnFeed(TranslateI1iSisStatus(ISIS_TriggerPreScan())) == 0)
            break;
    }
    // With 5 rows the passes start at rows 0, 2 and 4, and the last one fetches a single row. With
    // 0 rows nothing is measured and the reader is just homed.
    for (std::uint32_t row = 0; row < rows; row += 2) {
        if (!armed_.load()) {
            ISIS_MoveHome();
            return;
        }
        const int answer = ReadPass(columns, rows, row);
        if (answer != 0) {
            EndRead(answer);
            return;
        }
        if (rows - row <= 2)
            break; // no third row to move to; also keeps row + 2 from wrapping
    }
    ISIS_MoveHome();
}

bool CBi1iSis::WaitForSheet()
{
    platform::SleepMs(kSheetPollMs);
    int status = ISIS_IsChartInserted();
    while (status == kNoChart) {
        if (!armed_.load()) {
            ISIS_MoveHome();
            return false;
        }
        platform::SleepMs(kSheetPollMs);
        status = ISIS_IsChartInserted();
    }
    const int code = TranslateI1iSisStatus(status);
    if (code != 0) {
        // The reader is gone: nothing to home.
        handler_->OnDisconnectDevice(code);
        armed_.store(false);
        return false;
    }
    // The read may have been ended during the last pause, so a sheet found just then is not
    // measured.
    if (!armed_.load()) {
        ISIS_MoveHome();
        return false;
    }
    return true;
}

int CBi1iSis::ReadPass(std::uint32_t columns, std::uint32_t rows, std::uint32_t row)
{
    const int code = TranslateI1iSisStatus(ISIS_TriggerMeasurement(0));
    // A failed pass is reported once, under its first row and without spectra; neither row is
    // fetched.
    if (code != 0) {
        SpectrumList none;
        return handler_->OnScanRow(code, static_cast<int>(row), none);
    }
    const int answer = ReadRow(columns, row);
    // The second row is skipped when the first was not taken or when an odd row count leaves none.
    if (answer != 0 || row + 1 >= rows)
        return answer;
    return ReadRow(columns, row + 1);
}

// Zero columns give 105, as there is nothing to fetch. The first failing status ends the fetching,
// and the row is still handed over with that code, the remaining spectra being zero.
int CBi1iSis::ReadRow(std::uint32_t columns, std::uint32_t row)
{
    SpectrumList spectra(columns, Spectrum{});
    int code = columns == 0 ? 105 : 0;
    for (std::uint32_t i = 0; i < columns; ++i) {
        const int status =
            ISIS_GetSpectrum(spectra[i].data(), static_cast<int>(row), static_cast<int>(i));
        if (status != 0) {
            code = TranslateI1iSisStatus(status);
            break;
        }
    }
    return handler_->OnScanRow(code, static_cast<int>(row), spectra);
}

void CBi1iSis::EndRead(int answer)
{
    // The reader lost, or the sheet lost in the reader: the host hears it
    // as a disconnection too.
    if (answer == 107 || answer == 109)
        handler_->OnDisconnectDevice(answer);
    ISIS_MoveHome();
}
