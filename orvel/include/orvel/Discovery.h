// The search for instruments through the I/O library, and the record of what
// the current search found.
#pragma once

#include "orvel/Common/IoServiceAgent.h"
#include "orvel/Common/MutexObj.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

// A found instrument; valid until the next search starts or the discovery
// object goes. Open reads the unit identifier through it.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the SDK's own name, which its callers use.
struct _ORVEL_DISCOVERYDEVICEINFO {
    const std::vector<std::uint8_t>* unitIdentifier;
};

namespace ORVEL {

using UnitIdentifier = std::vector<std::uint8_t>;

// (user context, device name, identifier bytes, their count, record,
// connection type as the library reported it or 0)
using DiscoveryCallback = void (*)(void* context, const char* name, const std::uint8_t* identifier,
                                   std::uint32_t identifierCount,
                                   _ORVEL_DISCOVERYDEVICEINFO* device, std::int32_t connectionType);

class Discovery {
public:
    explicit Discovery(Common::IoServiceAgent* agent);
    virtual ~Discovery();
    Discovery(const Discovery&) = delete;
    Discovery& operator=(const Discovery&) = delete;

    // 6 while a search runs or for an empty callback; 100000 + s when the
    // library refuses with s (no search runs then: Start may be called again).
    int Start(DiscoveryCallback callback, void* context);
    // No user callback runs once this has returned.
    void Stop();
    // 0 when the current search has not found this identifier.
    std::uint32_t FindDeviceId(const UnitIdentifier& identifier);

private:
    static std::int32_t Thunk(std::uint32_t deviceId, void* context);
    void OnFound(std::uint32_t deviceId);

    Common::IoServiceAgent* agent_;
    Common::MutexObj listLock_;
    std::map<UnitIdentifier, std::uint32_t> deviceIds_;
    std::list<std::shared_ptr<UnitIdentifier>> identifiers_;
    std::list<std::shared_ptr<_ORVEL_DISCOVERYDEVICEINFO>> records_;
    Common::MutexObj callbackLock_;
    DiscoveryCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<OrvelIoDiscoveryRegistration> registration_;
};

} // namespace ORVEL
