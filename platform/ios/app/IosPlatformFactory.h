#pragma once

#include "api/natives/system/PlatformFactory.h"

namespace platform {

// The platform factory of an iOS player, made by its constructor: every slot keeps the
// portable default except the drag helper, which makes drag and drop unavailable.
class IosPlatformFactory final : public api::PlatformFactory
{
public:
    IosPlatformFactory() : PlatformFactory(Variant::device) {}

    std::unique_ptr<api::NativeDragHelper> makeDragHelper() override;
};

} // namespace platform
