// One exchange with the printer over a channel of its bidirectional library:
// a status read, or a command with its reply.
#pragma once

#include "channel/ChannelSettings.h"
#include "channel/ReplyBuffer.h"
#include "channel/StatusBlockStore.h"
#include "kwapi/Kwapi.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Sotal {

// The kind a fresh command starts with: not a kind, so it is settled by
// asking the library.
constexpr std::int32_t kUnsettledKind = -1;

// Results of the exchanges, besides the library's own.
constexpr int kNoChannel = -1;     // no library, or no usable channel
constexpr int kNoMemory = -4;      // a request could not be built
constexpr int kNoReply = -6;       // 60 s passed without the reply
constexpr int kReplyTooLarge = -7; // the reply cannot be found in one receive
constexpr int kNoStatusBlock = -1; // a status text whose block is empty

// Pauses after a send and after a reply, the pause before the library is
// asked again when it had nothing yet, and the longest wait for a reply.
constexpr std::uint32_t kExchangePauseMs = 100;
constexpr std::uint32_t kReceivePollMs = 5;
constexpr std::uint64_t kReplyTimeoutMs = 60000;

class CKwapiCommand {
public:
    // kwapi may be null: every exchange then gives kNoChannel.
    CKwapiCommand(CKwapi* kwapi, const ChannelSettings& settings,
                  std::int32_t kind = kUnsettledKind);
    virtual ~CKwapiCommand() = default;
    CKwapiCommand(const CKwapiCommand&) = delete;
    CKwapiCommand& operator=(const CKwapiCommand&) = delete;

    // The usable channel kind to use with the printer: kChannelSnmp before
    // kChannelRawWithReply, 0 when neither is usable; the library's result
    // when it does not answer the list.
    int SelectChannelKind(const std::string& printerName);

    // Reads the status text; the block after its first CR LF goes to reply.
    // The library's result (above 0 on success), kNoStatusBlock for an empty
    // block, kNoChannel.
    int ReadStatus(const std::string& printerName, StatusBlockStore& reply);

    // Sends a command and reads its reply into reply. direct chooses the
    // SNMP command framing over the packet framing and, on a channel with
    // replies, opens the one-way kind; expectEcho finds the SNMP reply after
    // the echo of the command instead of after the marker.
    int Execute(const std::string& printerName, const std::uint8_t* data, std::size_t length,
                ReplyBuffer& reply, bool direct, bool expectEcho);

    // The bytes of the last exchange's reply that were received and placed
    // at the start of the reply buffer; 0 when none were.
    std::size_t ReplySize() const { return replySize_; }

private:
    // The steps of an exchange on an open channel.
    int SendSnmpCommand(std::int32_t channel, const std::uint8_t* data, std::size_t length);
    int SendSnmpPacket(std::int32_t channel, const std::uint8_t* data, std::size_t length);
    int ReceiveReply(std::int32_t channel, ReplyBuffer& reply);
    int ReceiveMarkedReply(std::int32_t channel, ReplyBuffer& reply);
    int ReceiveEchoedReply(std::int32_t channel, ReplyBuffer& reply, const std::uint8_t* command,
                           std::size_t length);
    // True when kind_ holds one of the three kinds, asking the library when
    // it does not.
    bool SettleKind(const std::string& printerName);
    template <typename Accept>
    int ReceiveUntil(std::int32_t channel, std::uint8_t* buffer, std::int32_t& size, Accept accept);
    int SendBytes(std::int32_t channel, const std::uint8_t* data, std::size_t length);
    // Sends the request build() makes; kNoMemory when it cannot be made.
    template <typename Build> int SendRequest(std::int32_t channel, Build build);

    CKwapi* kwapi_;
    const ChannelSettings& settings_;
    std::int32_t kind_;
    std::size_t replySize_ = 0;
};

} // namespace Sotal
