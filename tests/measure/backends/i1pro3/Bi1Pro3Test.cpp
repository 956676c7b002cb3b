// The i1Pro3 back-end against the instrument library stand-in: device
// selection and check, options, arming, reading a pass on the library's own
// thread, the indicator, removal, and detaching from the library.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "StandInFixture.h"
#include "backends/i1pro3/Bi1Pro3.h"
#include "traced/Exceptions.h"

namespace {

// One OnScanLine call as the handler saw it, with its own copy of the spectra, so a test can
// compare lines after the call has returned.
struct ScanLine {
    int code;
    int pass;
    int passCount;
    SpectrumList spectra;
};

// Written on the library's event thread and read by the test's thread, so the mutex guards both
// lists and the getters hand out copies. A test can then walk through a result while further
// events arrive.
class RecordingHandler : public II1Pro3EventHandler {
public:
    void OnDisconnectDevice(int code) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        disconnects_.push_back(code);
    }

    int OnScanLine(int code, int pass, int passCount, SpectrumList& spectra) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back({code, pass, passCount, spectra});
        }
        // Runs without the mutex, after the line is recorded and before the verdict is read. The
        // callback may therefore call Lines() without blocking itself, and may choose the verdict
        // for this very line.
        if (onLine)
            onLine();
        // A failure reported by the back-end goes back unchanged; the verdict counts only for a
        // good line. Code 105 with verdict 0 answers 105, code 0 with verdict 104 answers 104.
        return code != 0 ? code : verdict.load();
    }

    std::vector<ScanLine> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<int> Disconnects()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return disconnects_;
    }

    std::atomic<int> verdict{0};
    std::function<void()> onLine; // set before any event can arrive

private:
    std::mutex mutex_;
    std::vector<ScanLine> lines_;
    std::vector<int> disconnects_;
};

class Bi1Pro3Test : public ::testing::Test {
protected:
    // The scenario has to be loaded first, because the back-end's constructor already calls the
    // library: the failures and call counts of the scenario must cover those calls too.
    void Start(const std::string& scenario)
    {
        standin::Load(scenario);
        backend = std::make_unique<CBi1Pro3>(&handler);
    }

    void TearDown() override
    {
        // The back-end goes while its own scenario is still loaded; only then is the simulated
        // world replaced.
        backend.reset();
        I1PRO3SIM_Load("nodevices");
    }

    // The usual way to a scan that can succeed. A failed ASSERT leaves only this helper, not the
    // test that called it; the test is marked as failed but runs on.
    void OpenCalibrateArm(unsigned int count)
    {
        ASSERT_EQ(backend->OpenDevice(), 0);
        ASSERT_EQ(backend->Calibration(), 0);
        ASSERT_EQ(backend->StartScan(count), 0);
    }

    // Declared before the back-end, which keeps a pointer to it: members are destroyed in reverse
    // order, so the handler outlives its user.
    RecordingHandler handler;
    std::unique_ptr<CBi1Pro3> backend;
};

// --- construction -----------------------------------------------------------------

TEST_F(Bi1Pro3Test, ConstructionRegistersAndLeavesTheLedToTheProgram)
{
    Start("");
    EXPECT_EQ(standin::State("global:OnMeasurementSuccessNoLedIndication"), "1");
    EXPECT_EQ(standin::StateInt("calls:RegisterDeviceEventHandler"), 1);
}

// A constructor that throws gets no destructor call, so a registration made before the exception
// has to be undone by the constructor itself. The scenario is loaded directly, since Start would
// throw outside the try block.
TEST_F(Bi1Pro3Test, ConstructionFailsWhenTheLedOptionIsRefusedAndLeavesNoHandler)
{
    standin::Load("fail SetGlobalOption:OnMeasurementSuccessNoLedIndication 1\nevent 1");
    try {
        CBi1Pro3 failing(&handler);
        FAIL() << "constructed";
    } catch (const traced::runtime_error& e) {
        EXPECT_STREQ(e.what(), "I1PRO3_SetGlobalOption failed");
    }
    // An event after the failed construction must not reach the dead object.
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(0), 1);
    // Events arrive on another thread, so an empty record means something only once that thread
    // has nothing left to do.
    standin::WaitIdle();
    EXPECT_TRUE(handler.Lines().empty());
}

// --- device selection ---------------------------------------------------------------

struct SelectionCase {
    // Devices are listed one per line and counted from 0: in "device open=20\ndevice" device 0
    // cannot be opened and device 1 is kept.
    const char* scenario;
    int code;
    int keptDevice; // index of the device kept, -1 for none
};

class DeviceSelection : public Bi1Pro3Test, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(DeviceSelection, AnswersAndKeepsTheFirstAcceptableDevice)
{
    Start(GetParam().scenario);
    EXPECT_EQ(backend->OpenDevice(), GetParam().code);
    int kept = GetParam().keptDevice;
    // Handle 0 stands for no device. Otherwise the handles count up from 0x1001, so keptDevice 1
    // expects 0x1002.
    EXPECT_EQ(backend->Device(), kept < 0 ? 0u : standin::DeviceHandle(kept));
    // Refused devices are closed again at once.
    EXPECT_EQ(standin::StateInt("open"), kept < 0 ? 0 : 1);
}

// The revisions "@" and "[" are the characters just before A and just after Z, so they pin both
// ends of the accepted range; "5A" and "Z9" show that the first character decides. The type must
// match as a whole, as the trailing x is refused. A device refused for its modes gives 110, while
// one that cannot be opened leaves the answer as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceSelection,
    ::testing::Values(
        SelectionCase{"nodevices", 107, -1}, SelectionCase{"fail GetDevices 20", 6, -1},
        SelectionCase{"fail GetDevices 53", 107, -1}, SelectionCase{"device", 0, 0},
        SelectionCase{"device type=i1Pro3", 107, -1},
        SelectionCase{"device type=i1Pro3(SA)x", 107, -1},
        SelectionCase{"device revision=-", 107, -1}, SelectionCase{"device revision=5A", 107, -1},
        SelectionCase{"device revision=a01", 107, -1}, SelectionCase{"device revision=@", 107, -1},
        SelectionCase{"device revision=[", 107, -1}, SelectionCase{"device revision=A", 0, 0},
        SelectionCase{"device revision=Z9", 0, 0},
        SelectionCase{"device modes=ReflectanceSpot:M0+M1,ReflectanceScan:M0+M1", 110, -1},
        SelectionCase{"device modes=none", 110, -1}, SelectionCase{"device open=20\ndevice", 0, 1},
        SelectionCase{"device type=i1Pro2\ndevice", 0, 1},
        // The result of the last check stays when later devices cannot open.
        SelectionCase{"device modes=ReflectanceSpot:M0\ndevice open=12", 110, -1},
        SelectionCase{"device open=12\ndevice open=20", 107, -1}));

// A missing ReflectanceScan mode does not refuse the device: it is opened, and only the flag tells
// the caller that no lines can be scanned with it.
TEST_F(Bi1Pro3Test, DeviceWithoutHandScanIsAcceptedWithNoScan)
{
    Start("device modes=ReflectanceSpot:M0+M2,EmissionSpot:M0");
    EXPECT_EQ(backend->OpenDevice(), 0);
    EXPECT_TRUE(backend->IsNoScan());
    EXPECT_FALSE(backend->IsSingleScan());
    // The probe leaves the device in the last mode it tried.
    EXPECT_EQ(standin::State("option:MeasurementMode"), "EmissionSpot");
}

// The refusal holds for one call, the first mode tried. ReflectanceScan with M2 would have been
// acceptable, but the probe has ended before it gets there, so the device is refused with 110.
TEST_F(Bi1Pro3Test, ModeProbeEndsAtTheFirstModeThatCannotBeSet)
{
    Start("device modes=ReflectanceSpot:M0,ReflectanceScan:M2\n"
          "fail SetOption:MeasurementMode 10 1");
    EXPECT_EQ(backend->OpenDevice(), 110);
}

// An open device blocks a further open until CloseDevice has released it.
TEST_F(Bi1Pro3Test, SecondOpenAnswers6)
{
    Start("");
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->OpenDevice(), 6);
}

// The type then matches nothing, so the device is passed over with the same 107 as one of a wrong
// type.
TEST_F(Bi1Pro3Test, OptionReadThatFailsCountsAsEmpty)
{
    Start("fail GetOption:DeviceTypeKey 1 1");
    EXPECT_EQ(backend->OpenDevice(), 107);
}

// --- close -----------------------------------------------------------------------

TEST_F(Bi1Pro3Test, CloseReleasesTheDeviceAndResetsTheLibraryEvenWithoutDevice)
{
    Start("");
    EXPECT_EQ(backend->CloseDevice(), 0);
    EXPECT_EQ(standin::StateInt("calls:SetGlobalOption"), 2); // LED option, then Reset
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->CloseDevice(), 0);
    EXPECT_EQ(backend->Device(), 0u);
    EXPECT_EQ(standin::StateInt("open"), 0);
    // One from construction and one from each of the two closes, the one without a device
    // included.
    EXPECT_EQ(standin::StateInt("calls:SetGlobalOption"), 3);
    EXPECT_EQ(backend->OpenDevice(), 0) << "a closed device can be opened again";
}

// The library's 12 is answered as 107, and the count stays at the single call made by the
// constructor: the reset follows only a close that worked.
TEST_F(Bi1Pro3Test, FailedCloseAnswersItsCodeWithoutReset)
{
    Start("fail CloseDevice 12 1");
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->CloseDevice(), 107);
    EXPECT_EQ(standin::StateInt("calls:SetGlobalOption"), 1);
}

// --- calibration and arming ---------------------------------------------------------

TEST_F(Bi1Pro3Test, CalibrationInHandScanMode)
{
    Start("");
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->Calibration(), 0);
    EXPECT_EQ(standin::State("option:MeasurementMode"), "ReflectanceScan");
}

// Without a device the answer is 107; with one, the library's 18 is translated to 102.
TEST_F(Bi1Pro3Test, CalibrationFailuresAreTranslated)
{
    Start("fail Calibrate 18");
    EXPECT_EQ(backend->Calibration(), 107) << "no device open";
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->Calibration(), 102);
}

TEST_F(Bi1Pro3Test, StartScanArmsForTheCount)
{
    Start("");
    ASSERT_EQ(backend->OpenDevice(), 0);
    // A count of zero is refused before anything is armed.
    EXPECT_EQ(backend->StartScan(0), 2);
    EXPECT_FALSE(backend->IsArmed());
    EXPECT_EQ(backend->StartScan(8), 0);
    EXPECT_TRUE(backend->IsArmed());
    EXPECT_EQ(backend->ExpectedSamples(), 8u);
    EXPECT_EQ(standin::State("option:MeasurementMode"), "ReflectanceScan");
    EXPECT_EQ(standin::State("option:RecognitionKey"), "RecognitionBasic");
    backend->EndScan();
    EXPECT_FALSE(backend->IsArmed());
}

// The option is refused once only. The second call succeeds on the same device, so a failed arming
// leaves nothing behind that stands in the way of a retry.
TEST_F(Bi1Pro3Test, StartScanFailureLeavesArmingAsItWas)
{
    Start("fail SetOption:RecognitionKey 10 1");
    ASSERT_EQ(backend->OpenDevice(), 0);
    EXPECT_EQ(backend->StartScan(3), 2);
    EXPECT_FALSE(backend->IsArmed());
    EXPECT_EQ(backend->StartScan(3), 0);
    EXPECT_TRUE(backend->IsArmed());
}

TEST_F(Bi1Pro3Test, CheckSampleCountComparesWithTheExpectedCount)
{
    Start("");
    ASSERT_EQ(backend->OpenDevice(), 0);
    // The spot mode is set on the library directly, because StartScan would select
    // ReflectanceScan.
    const I1Pro3DeviceHandle device = backend->Device();
    // A spot reading gives one sample.
    ASSERT_EQ(I1PRO3_SetOption(device, "MeasurementMode", "ReflectanceSpot"), 0);
    ASSERT_EQ(I1PRO3_Calibrate(device), 0);
    backend->SetExpectedSamples(1);
    EXPECT_EQ(backend->CheckSampleCount(), 0);
    EXPECT_EQ(standin::State("option:ResultIndexKey"), "M0");
    backend->SetExpectedSamples(2);
    EXPECT_EQ(backend->CheckSampleCount(), 105);
}

// --- passes on the library's thread ------------------------------------------------

TEST_F(Bi1Pro3Test, PassIsReadOnTheLibraryThreadAndTheLedShowsTheVerdict)
{
    Start("sheet lines=2 patches=3\nnoise 0\npass\npass");
    std::thread::id requestThread = std::this_thread::get_id();
    // Atomic because the callback writes it on the library's thread while it is read here.
    std::atomic<bool> onOtherThread{false};
    handler.onLine = [&] { onOtherThread = std::this_thread::get_id() != requestThread; };
    OpenCalibrateArm(3);
    standin::WaitIdle();
    auto lines = handler.Lines();
    // Both passes were accepted: the operator moved on to the second line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(onOtherThread);
    for (const ScanLine& line : lines) {
        EXPECT_EQ(line.code, 0);
        EXPECT_EQ(line.pass, 1);
        EXPECT_EQ(line.passCount, 1);
        ASSERT_EQ(line.spectra.size(), 3u);
    }
    EXPECT_NE(lines[0].spectra[0], lines[1].spectra[0]) << "two different lines";
    EXPECT_EQ(standin::State("indicator"), "IndicatorLedSucceeded");
    EXPECT_EQ(standin::State("position"), "done");
}

TEST_F(Bi1Pro3Test, RefusedLineShowsFailureAndIsMeasuredAgain)
{
    Start("sheet lines=2 patches=3\nnoise 0\nall");
    std::atomic<int> calls{0};
    // The first pass is answered with 104 and later ones with 0. The handler reads the verdict
    // after this callback, so the change applies to the pass being reported.
    handler.onLine = [&] { handler.verdict = ++calls == 1 ? 104 : 0; };
    OpenCalibrateArm(3);
    standin::WaitIdle();
    auto lines = handler.Lines();
    ASSERT_EQ(lines.size(), 3u) << "refused once, then both lines";
    // Exact equality can be asked for because the scenario sets the noise to 0.
    EXPECT_EQ(lines[0].spectra, lines[1].spectra) << "the same line again";
    // One indication for each pass, the refused one included.
    EXPECT_EQ(standin::StateInt("indicators"), 3);
}

// A pass with the wrong count still reaches the handler, but as a bare code, so incomplete spectra
// cannot be booked by mistake.
TEST_F(Bi1Pro3Test, TooFewPatchesGive105WithoutSpectra)
{
    Start("sheet lines=2 patches=3\nshort");
    OpenCalibrateArm(3);
    standin::WaitIdle();
    auto lines = handler.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].code, 105);
    EXPECT_TRUE(lines[0].spectra.empty());
    EXPECT_EQ(standin::State("indicator"), "IndicatorLedFailed");
}

TEST_F(Bi1Pro3Test, ExpectedCountSetLaterAppliesToTheNextPass)
{
    Start("sheet pages=2 lines=1 patches=3,5\nall");
    // Called from inside the event, so the setter must not wait for the running event to end. The
    // first page has 3 patches and the second 5; with the count still at 3 the second pass would
    // not match.
    handler.onLine = [&] { backend->SetExpectedSamples(5); };
    OpenCalibrateArm(3);
    standin::WaitIdle();
    auto lines = handler.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].code, 0);
    EXPECT_EQ(lines[1].spectra.size(), 5u);
}

// Arming does not check the calibration: StartScan answers 0, and the 102 comes only with the pass
// itself.
TEST_F(Bi1Pro3Test, UncalibratedDeviceReportsTheReadFailure)
{
    Start("sheet lines=1 patches=3\npass");
    ASSERT_EQ(backend->OpenDevice(), 0);
    ASSERT_EQ(backend->StartScan(3), 0);
    standin::WaitIdle();
    auto lines = handler.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].code, 102);
}

TEST_F(Bi1Pro3Test, EventsThatAreNotOurScanDoNothing)
{
    Start("device\ndevice\nstop");
    ASSERT_EQ(backend->OpenDevice(), 0);
    // Not armed yet.
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(0), 1);
    // Lets the event be handled while the scan is still unarmed; otherwise it could be taken after
    // StartScan and count as a pass. The wait before EndScan keeps the next group within the armed
    // state in the same way.
    standin::WaitIdle();
    ASSERT_EQ(backend->Calibration(), 0);
    ASSERT_EQ(backend->StartScan(3), 0);
    // Another device, other event numbers, and our device after End.
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(1), 1);
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(0), 2);
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(0), 17);
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(0), 99);
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(1), 18);
    standin::WaitIdle();
    backend->EndScan();
    I1PRO3SIM_RaiseEvent(standin::DeviceHandle(0), 1);
    standin::WaitIdle();
    EXPECT_TRUE(handler.Lines().empty());
    EXPECT_TRUE(handler.Disconnects().empty());
    EXPECT_EQ(standin::StateInt("indicators"), 0);
    // The events are dropped before the library is asked to measure, not merely kept from the
    // handler.
    EXPECT_EQ(standin::StateInt("calls:TriggerMeasurement"), 0);
    EXPECT_EQ(backend->Device(), standin::DeviceHandle(0));
}

// The removal arrives on the library's thread, and the back-end closes the device and resets the
// library there without any request from the program.
TEST_F(Bi1Pro3Test, UnpluggedDeviceIsClosedAndReported)
{
    Start("unplug");
    ASSERT_EQ(backend->OpenDevice(), 0);
    standin::WaitIdle();
    EXPECT_EQ(handler.Disconnects(), std::vector<int>{107});
    EXPECT_EQ(backend->Device(), 0u);
    EXPECT_EQ(standin::StateInt("open"), 0);
    EXPECT_EQ(standin::StateInt("calls:SetGlobalOption"), 2) << "the library was reset";
    EXPECT_EQ(backend->OpenDevice(), 107) << "the device is gone";
}

// --- threads ------------------------------------------------------------------------

TEST_F(Bi1Pro3Test, RequestsAndPassesShareTheFlagsSafely)
{
    Start("sheet lines=40 patches=2\nreact 0\nall");
    OpenCalibrateArm(2);
    // The request thread keeps writing what the library thread reads.
    for (int i = 0; i < 2000 && standin::State("position") != "done"; ++i) {
        // The count stays at 2, so the overlapping writes cannot change a result, and all 40 lines
        // must still be accepted for the position to become "done".
        backend->SetExpectedSamples(2);
        EXPECT_EQ(backend->StartScan(2), 0);
        (void)backend->IsArmed();
    }
    standin::WaitIdle();
    EXPECT_EQ(standin::State("position"), "done");
}

TEST_F(Bi1Pro3Test, DestructionWaitsForALineBeingBooked)
{
    Start("sheet lines=1 patches=3\npass");
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    std::atomic<bool> finished{false};
    handler.onLine = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            entered = true;
        }
        changed.notify_all();
        // Keeps the event running while the test destroys the back-end. A destructor that did not
        // wait would return within this pause and find finished still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    };
    OpenCalibrateArm(3);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Destruction may start only once the callback is inside, or there would be no running
        // event to wait for. The limit keeps a missing event from hanging the test.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
    }
    backend.reset();
    EXPECT_TRUE(finished) << "the back-end went away while its event was still running";
}

// The scan stays armed and the back-end alive, so it is the detaching alone that keeps the pass
// from the handler.
TEST_F(Bi1Pro3Test, DetachedBackEndReceivesNoEvents)
{
    Start("sheet lines=1 patches=3\npass");
    OpenCalibrateArm(3);
    backend->DetachEvents();
    standin::WaitIdle();
    EXPECT_TRUE(handler.Lines().empty());
}

} // namespace
