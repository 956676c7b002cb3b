// The printer operations on the system's spooler and the printer itself.
#pragma once

#include "base/PrinterName.h"
#include "channel/PrinterLibrary.h"
#include "control/CidFiles.h"
#include "control/PrinterOperations.h"
#include "control/WatchSettings.h"
#include "platform/Spooler.h"
#include "status/StatusReply.h"

#include <functional>
#include <memory>
#include <vector>

namespace Sotal {

class PrinterControl final : public PrinterOperations {
public:
    // Makes the connection one operation holds to its printer's library.
    using LibraryFactory = std::function<std::unique_ptr<IPrinterLibrary>()>;

    // cidHeaders reads a CID's date; by default the chart library beside the
    // program, loaded for every read. watch bounds the completion watch; by
    // default "Pressbridge.ini"'s.
    explicit PrinterControl(platform::Spooler& spooler = platform::SystemSpooler(),
                            LibraryFactory libraries = nullptr,
                            CidHeaderReader cidHeaders = nullptr,
                            const WatchSettings& watch = ProgramWatchSettings());

    int EnumeratePrinters(std::vector<PrinterEntry>& list) override;
    int GetPrinterStatus(const std::string& printerName, std::vector<std::string>& values) override;
    int SendPrintfile(const std::string& printerName, const std::string& documentName, int copies,
                      const std::string& filePath, int parts) override;
    int HeadCleaning(const std::string& printerName) override;
    int NozzleCheck(const std::string& printerName) override;
    int SetCID(const std::string& printerName, const std::string& cidPath, int slot) override;
    int GetCID(const std::string& printerName, const std::string& outputPath, int slot,
               bool withDate, std::string& date) override;
    int GetFirmwareVersion(const std::string& printerName, std::string& text) override;

private:
    // 0 for an empty queue, 32 when jobs wait, else the failure's code.
    int CheckJobQueue(const PrinterName& printer);
    // 0 when the printer's slot holds exactly the expected bytes, 27 when it
    // does not (or its reply is not one), 153 when its reply came cut short
    // (nothing is known), else the failure's code.
    int CheckCID(const PrinterName& printer, int slot, const CidBytes& expected);

    // The status values of GetPrinterStatus.
    int StatusValues(const PrinterName& printer, std::vector<std::string>& values);
    // The printer's library opened for one operation; null when it cannot be.
    std::unique_ptr<IPrinterLibrary> Open(const PrinterName& printer);
    // With an empty queue, the printer's library opened and its status read
    // into reply: 0, or the failure's code (library then released or null).
    int OpenAfterQueueCheck(const PrinterName& printer, std::unique_ptr<IPrinterLibrary>& library,
                            StatusReply& reply);
    // The printer's library opened and its status read into reply: 0, or
    // the failure's code.
    int OpenAndReadStatus(const PrinterName& printer, std::unique_ptr<IPrinterLibrary>& library,
                          StatusReply& reply);
    // The printer's library opened on a printer that is ready: 0, or the
    // failure's code.
    int OpenReady(const PrinterName& printer, std::unique_ptr<IPrinterLibrary>& library);
    // With an empty queue, the library of a ready printer opened and its
    // channel's kind known: 0, or the failure's code.
    int OpenForCidExchange(const PrinterName& printer, std::unique_ptr<IPrinterLibrary>& library,
                           bool& snmp);
    // Sends a CID command and reads its reply: the count of reply bytes that
    // came (the reply stays zero when none came).
    std::size_t ExchangeCid(IPrinterLibrary& library, bool snmpChannel, const CidBytes& command,
                            ReplyBuffer& reply, bool expectEcho);
    // The date text of a CID read from slot; false when it cannot be read.
    bool CidDate(const CidBytes& cid, int slot, std::string& date);
    // Spools a command sequence once the queue is empty and the printer
    // ready.
    int SendMaintenance(const PrinterName& printer, const char* label,
                        const std::vector<std::uint8_t>& sequence);
    int WatchJobArrival(IPrinterLibrary& library, StatusReply& reply,
                        const std::string& documentName);
    int WatchJobCompletion(IPrinterLibrary& library, StatusReply& reply,
                           const std::string& documentName);

    platform::Spooler& spooler_;
    LibraryFactory libraries_;
    CidHeaderReader cidHeaders_;
    WatchSettings watch_;
};

} // namespace Sotal
