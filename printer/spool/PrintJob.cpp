/*
 * Builds the record of a print job and the file names of a print in parts. The job starts without
 * an open printer, its printer pointer being null.
 */
#include "spool/PrintJob.h"

#include "base/TextConversion.h"
#include "corvid/Text.h"

namespace Sotal {

std::unique_ptr<PrintJob> CreatePrintJob(const std::string& printerName,
                                         const std::string& fileName,
                                         const std::string& documentName)
{
    auto job = std::make_unique<PrintJob>();
    job->printerName = printerName;
    job->fileName = Utf8ToSystem(fileName);
    job->documentName = documentName;
    return job;
}

std::vector<std::string> PartFileNames(const std::string& path, int bodies)
{
    const std::size_t dot = path.rfind('.');
    const std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    std::vector<std::string> names;
    names.push_back(stem + "_header.prn");
    // For "job.prn" and 2 bodies the list is job_header.prn, job_body_0.prn, job_body_1.prn,
    // job_footer.prn. With 0 bodies only header and footer remain.
    for (int i = 0; i < bodies; ++i) {
        names.push_back(corvid::FormatString("%s_body_%d.prn", stem.c_str(), i));
    }
    names.push_back(stem + "_footer.prn");
    return names;
}

} // namespace Sotal
