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

PartFiles::PartFiles(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    stem_ = dot == std::string::npos ? path : path.substr(0, dot);
}

std::string PartFiles::Header() const
{
    return stem_ + "_header.prn";
}

std::string PartFiles::Body(int index) const
{
    return corvid::FormatString("%s_body_%d.prn", stem_.c_str(), index);
}

std::string PartFiles::Footer() const
{
    return stem_ + "_footer.prn";
}

} // namespace Sotal
