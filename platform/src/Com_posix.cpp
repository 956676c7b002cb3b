#include "platform/Com.h"

namespace platform {

void InitializeComForThread() {}

} // namespace platform
