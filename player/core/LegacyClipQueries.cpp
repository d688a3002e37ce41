#include "player/core/LegacyClipQueries.h"

#include "legacy/LegacyValueConversion.h"
#include "player/core/LegacyRuntime.h"

namespace player {

uint32_t LegacyClipQueries::interactiveFlags(const display::SObject& object)
{
    return next_ ? next_->interactiveFlags(object) : defaultFlags;
}

bool LegacyClipQueries::isSprite(const display::SObject& object)
{
    return next_ && next_->isSprite(object);
}

bool LegacyClipQueries::isSimpleButton(const display::SObject& object)
{
    return next_ && next_->isSimpleButton(object);
}

display::SObject* LegacyClipQueries::hitArea(const display::SObject& object)
{
    return next_ ? next_->hitArea(object) : nullptr;
}

display::SObject* LegacyClipQueries::hitTestState(const display::SObject& object)
{
    return next_ ? next_->hitTestState(object) : nullptr;
}

uint32_t LegacyClipQueries::clipEventFlags(const display::SObject& object)
{
    return runtime_.clipHandlerBits(object) | (next_ ? next_->clipEventFlags(object) : 0);
}

bool LegacyClipQueries::legacyBoolProperty(const display::SObject& object, const char* name, bool fallback)
{
    legacy::ScriptAtom value;
    if (runtime_.readClipMember(object, name, value))
        return legacy::atomToBoolean(runtime_, value);
    return next_ ? next_->legacyBoolProperty(object, name, fallback) : fallback;
}

void LegacyClipQueries::buttonStateShown(display::SObject& object, int32_t state)
{
    if (next_)
        next_->buttonStateShown(object, state);
}

void LegacyClipQueries::stageLayoutChanged(display::SObject& object)
{
    if (next_)
        next_->stageLayoutChanged(object);
}

}  // namespace player
