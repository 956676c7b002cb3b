/*
 * Builds the status text a printer returns, from its settings and the name of the job it shows.
 * StatusText writes the head and the block length, Fields lays out the block, and AppendField
 * writes each field as id, size and data. An empty job name means that nothing is printing.
 */
#include "PrinterState.h"

namespace kwapisim {
namespace {

void AppendField(Bytes& fields, std::uint8_t id, const Bytes& data)
{
    // A field holds at most 255 data bytes.
    const std::size_t size = std::min<std::size_t>(data.size(), 255);
    fields.push_back(id);
    fields.push_back(static_cast<std::uint8_t>(size));
    fields.insert(fields.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
}

// 5 bytes (job number), the document name, 4 bytes (pages done, unused).
Bytes CurrentJobField(const std::string& job)
{
    Bytes data = {0x00, 0x00, 0x00, 0x01, 0x00};
    data.insert(data.end(), job.begin(), job.end());
    data.insert(data.end(), {0x00, 0x00, 0x00, 0x00});
    return data;
}

Bytes Fields(const PrinterConfig& config, const std::string& currentJob)
{
    const bool printing = !currentJob.empty();
    // The forced error applies only while a job is shown; otherwise the configured status stands.
    const int status = config.errorWhilePrinting && printing ? 0 : config.status;
    Bytes fields;
    AppendField(fields, 0x01, {static_cast<std::uint8_t>(status)});
    AppendField(fields, 0x02, {static_cast<std::uint8_t>(config.second)});
    AppendField(fields, 0x04, config.byteList);
    // Empty ink information leaves the field out, whereas an empty byteList above is still
    // written, with size 0.
    if (!config.inkInformation.empty())
        AppendField(fields, 0x0F, config.inkInformation);
    if (printing)
        AppendField(fields, 0x19, CurrentJobField(currentJob));
    AppendField(fields, config.identificationField,
                Bytes(config.identification.begin(), config.identification.end()));
    if (config.blackInk >= 0)
        AppendField(fields, 0x27, {static_cast<std::uint8_t>(config.blackInk)});
    return fields;
}

} // namespace

Bytes StatusText(const PrinterConfig& config, const std::string& currentJob)
{
    const std::string head = "@BDC ST2";
    Bytes text(head.begin(), head.end());
    // This mode ends the text without a line end, length or block.
    if (config.statusText == StatusTextMode::NoLineEnd) {
        const std::string rest = ";NO BLOCK;";
        text.insert(text.end(), rest.begin(), rest.end());
        return text;
    }
    text.insert(text.end(), {'\r', '\n'});
    const Bytes fields =
        config.statusText == StatusTextMode::EmptyBlock ? Bytes{} : Fields(config, currentJob);
    // Low byte first: 300 is written 2C 01. Two bytes suffice, as at most seven fields of up to
    // 257 bytes each are written.
    text.push_back(static_cast<std::uint8_t>(fields.size() & 0xFF));
    text.push_back(static_cast<std::uint8_t>(fields.size() >> 8));
    text.insert(text.end(), fields.begin(), fields.end());
    return text;
}

} // namespace kwapisim
