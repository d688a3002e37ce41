#include "api/natives/display/DisplayObjectQueries.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/SimpleButtonObject.h"
#include "api/natives/movie_clip/MovieClipObject.h"
#include "player/core/script/PlayerToplevel.h"

#include <string_view>

namespace api {

uint32_t DisplayObjectQueries::interactiveFlags(const display::SObject& object)
{
    const DisplayObject* script = DisplayObject::of(&object);
    if (!script)
        return defaultFlags;
    const uint32_t flags = script->flags();
    uint32_t answer = 0;
    if (flags & DisplayObject::kMouseEnabled)
        answer |= MouseEnabled;
    if (flags & DisplayObject::kMouseChildren)
        answer |= MouseChildren;
    if (flags & DisplayObject::kButtonMode)
        answer |= ButtonMode;
    if (flags & DisplayObject::kDoubleClickEnabled)
        answer |= DoubleClickEnabled;
    if (flags & DisplayObject::kNeedsSoftKeyboard)
        answer |= NeedsSoftKeyboard;
    if (flags & (DisplayObject::kNativeView | DisplayObject::kStageLayoutListener))
        answer |= StageLayoutListener;
    return answer;
}

void DisplayObjectQueries::stageLayoutChanged(display::SObject& object)
{
    if (DisplayObject* script = DisplayObject::of(&object))
        script->stageLayoutChanged();
}

bool DisplayObjectQueries::isSprite(const display::SObject& object)
{
    return isInstanceOf(object, spriteClassId_);
}

bool DisplayObjectQueries::isSimpleButton(const display::SObject& object)
{
    return isInstanceOf(object, simpleButtonClassId_);
}

display::SObject* DisplayObjectQueries::hitArea(const display::SObject& object)
{
    const DisplayObject* script = DisplayObject::of(&object);
    const auto* area = script ? static_cast<DisplayObject*>(script->hitArea()) : nullptr;
    return area ? area->node() : nullptr;
}

display::SObject* DisplayObjectQueries::hitTestState(const display::SObject& object)
{
    SimpleButtonObject* button = buttonOf(object);
    DisplayObject* state = button ? static_cast<DisplayObject*>(button->hitTestState()) : nullptr;
    return state ? state->node() : nullptr;
}

uint32_t DisplayObjectQueries::clipEventFlags(const display::SObject&)
{
    return 0;
}

bool DisplayObjectQueries::legacyBoolProperty(const display::SObject& object, const char* name, bool fallback)
{
    const std::string_view property(name);
    SimpleButtonObject* button = buttonOf(object);
    if (!button && property == "useHandCursor" && isSprite(object))
        return DisplayObject::of(&object)->useHandCursor();
    if (!button && (property == "tabEnabled" || property == "tabChildren")) {
        const DisplayObject* script = DisplayObject::of(&object);
        if (!script)
            return fallback;
        return property == "tabEnabled" ? script->writtenTabEnabled(fallback) : script->writtenTabChildren(fallback);
    }
    if (MovieClipObject* clip = MovieClipObject::ofNode(&object)) {
        if (property == "enabled")
            return clip->get_enabled();
        if (property == "trackAsMenu")
            return clip->get_trackAsMenu();
        return fallback;
    }
    if (!button)
        return fallback;
    if (property == "enabled")
        return button->enabled();
    if (property == "useHandCursor")
        return button->useHandCursor();
    if (property == "trackAsMenu")
        return button->trackAsMenu();
    if (property == "tabEnabled")
        return button->tabEnabled();
    return fallback;
}

void DisplayObjectQueries::buttonStateShown(display::SObject& button, int32_t state)
{
    if (SimpleButtonObject* object = buttonOf(button))
        object->showState(state);
}

SimpleButtonObject* DisplayObjectQueries::buttonOf(const display::SObject& object)
{
    return isSimpleButton(object) ? static_cast<SimpleButtonObject*>(DisplayObject::of(&object)) : nullptr;
}

bool DisplayObjectQueries::isInstanceOf(const display::SObject& object, uint32_t classId)
{
    DisplayObject* script = DisplayObject::of(&object);
    if (!script)
        return false;
    auto* toplevel = static_cast<player::PlayerToplevel*>(script->toplevel());
    return toplevel->atomIsType(script->toAtom(), toplevel->playerClassTraits(int32_t(classId)));
}

} // namespace api
