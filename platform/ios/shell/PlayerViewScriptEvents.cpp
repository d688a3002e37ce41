#include "platform/ios/shell/PlayerViewScriptEvents.h"

#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerQvmCore.h"

namespace platform::coreplayer {

bool PlayerViewScriptEvents::keyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode,
                                           int32_t keyCode, int32_t keyLocation)
{
    return player_.movieContent().dispatchKeyboardEvent(target, type, cancelable, charCode, keyCode, keyLocation);
}

bool PlayerViewScriptEvents::editEvent(display::SObject* target, const char* type)
{
    return player_.movieContent().dispatchEditEvent(target, type);
}

void PlayerViewScriptEvents::fieldEdited(display::SObject* field)
{
    player_.movieContent().fieldEdited(field);
}

bool PlayerViewScriptEvents::textInputEvent(display::SObject* target, const std::u16string& text)
{
    return player_.movieContent().dispatchTextInputEvent(target, text);
}

void PlayerViewScriptEvents::textFieldEvent(display::SObject* field, const char* type, const std::u16string& text)
{
    player_.movieContent().dispatchTextFieldEvent(field, type, text);
}

bool PlayerViewScriptEvents::softKeyboardEvent(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                               bool userTriggered, const display::SRECT& area)
{
    return player_.movieContent().dispatchSoftKeyboardEvent(target, type, cancelable, related, userTriggered, area);
}

void PlayerViewScriptEvents::fullScreenEvent(bool fullScreen, bool interactive)
{
    if (player::PlayerQvmCore* core = player_.qvmCore())
        core->dispatchFullScreenEvent(core->stage(), fullScreen, interactive);
}

bool PlayerViewScriptEvents::orientationEvent(const char* type, bool cancelable, const char* before, const char* after)
{
    player::PlayerQvmCore* core = player_.qvmCore();
    return core && core->dispatchStageOrientationEvent(core->stage(), type, cancelable, before, after);
}

} // namespace platform::coreplayer
