// The job the printer shows in its status (field 0x19).
#include "PrinterConfig.h"

namespace kwapisim {

std::string CurrentJob(const std::string& /*printerName*/, const PrinterConfig& config)
{
    return config.job;
}

} // namespace kwapisim
