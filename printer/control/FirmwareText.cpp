/*
 * Cuts the printer's reply down to the bare version text, so "@BDC PS\r\nvi:00:AB12;" becomes
 * "AB12".
 */
#include "control/FirmwareText.h"

#include <algorithm>
#include <cstring>

namespace Sotal {
namespace {

// Removes prefix from the start of text when it is there.
void RemovePrefix(std::string& text, const char* prefix)
{
    if (text.rfind(prefix, 0) == 0) {
        text.erase(0, std::strlen(prefix));
    }
}

} // namespace

std::string FirmwareTextFromReply(const ReplyBuffer& reply)
{
    const auto* bytes = reinterpret_cast<const char*>(reply.data());
    std::string text(bytes, std::find(bytes, bytes + reply.size(), '\0'));
    text.push_back('\0');
    // The order matters: each prefix is matched only at the very start, where removing the one
    // before it has put it.
    RemovePrefix(text, "@BDC PS\r\n");
    RemovePrefix(text, "vi:");
    RemovePrefix(text, "00:");
    const std::size_t last = text.rfind(';');
    if (last != std::string::npos) {
        text.erase(last);
    }
    return text;
}

} // namespace Sotal
