#pragma once

#include "text/device/DeviceTextPlayer.h"

namespace text {

class TextEngineGlobals;

// The player as a field's device fonts see it when the software rasterizer draws them: no raster
// scale, no GPU renderer, and the process's font engine.
class FieldTextPlayer final : public DeviceTextPlayer
{
public:
    FieldTextPlayer(TextEngineGlobals& engine, bool swf8OrLater) : engine_(engine), swf8OrLater_(swf8OrLater) {}

    bool isSwf8OrLater() const override { return swf8OrLater_; }
    int32_t mainRasterScale() const override { return 1; }
    bool rendersWithGpu() const override { return false; }
    TextEngineContext* textEngineContext() override;

private:
    TextEngineGlobals& engine_;
    bool swf8OrLater_;
};

} // namespace text
