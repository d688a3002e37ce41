#include "api/natives/system/WorkerSupport.h"

#include "player/core/CorePlayer.h"

namespace api {

bool WorkerSupport::isSupported()
{
    constexpr int32_t kLowestWorkerApiLevel = 48;
    return player_.rootPlayer->apiVersion > kLowestWorkerApiLevel;
}

} // namespace api
