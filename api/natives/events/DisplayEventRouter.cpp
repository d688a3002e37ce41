#include "api/natives/events/DisplayEventRouter.h"

#include "api/natives/display/DisplayObject.h"
#include "api/natives/stage/StageObject.h"

#include "display/DisplayEvents.h"

#include "vm/core/VMCore.h"

#include <cstring>
#include <string_view>

namespace api {

bool DisplayEventRouter::isPointerType(const char* type)
{
    static constexpr const char* kPointerTypes[] = {
        "click",          "doubleClick",   "mouseDown",      "mouseUp",         "mouseMove",       "mouseOver",
        "mouseOut",       "rollOver",      "rollOut",        "releaseOutside",  "mouseWheel",      "middleClick",
        "middleMouseDown", "middleMouseUp", "rightClick",    "rightMouseDown",  "rightMouseUp",    "contextMenu",
    };
    for (const char* pointerType : kPointerTypes)
        if (std::strcmp(type, pointerType) == 0)
            return true;
    return false;
}

void DisplayEventRouter::dispatch(display::SObject* target, const char* type, bool bubbles, int32_t stageX, int32_t stageY,
                                  const display::PointerEventDetail& detail)
{
    DisplayObject* object = DisplayObject::of(target);
    if (!object)
        return;
    vm::String* name = object->core()->internStringLatin1(type);
    if (const display::GestureDetail* gesture = detail.gesture) {
        EventDispatcherObject::GestureRecord record;
        record.gesture = *gesture;
        record.stageX = stageX;
        record.stageY = stageY;
        object->dispatchGestureEvent(name, record);
        return;
    }
    const bool touch = detail.touch;
    if (!touch && !isPointerType(type)) {
        object->dispatchSimpleEvent(name, bubbles, false);
        return;
    }
    EventDispatcherObject::PointerRecord pointer;
    pointer.stageX = stageX;
    pointer.stageY = stageY;
    pointer.relatedObject = DisplayObject::of(detail.related);
    pointer.clickCount = detail.clickCount;
    if (touch)
        object->dispatchTouchEvent(name, bubbles, false, pointer, detail.touchPointId, detail.primaryTouch);
    else
        object->dispatchMouseEvent(name, bubbles, false, pointer);
}

bool DisplayEventRouter::dispatchFocus(display::SObject* target, const char* type, display::SObject* related, bool cancelable,
                                       int32_t keyCode)
{
    DisplayObject* object = DisplayObject::of(target);
    if (!object)
        return false;
    return object->dispatchFocusEvent(object->core()->internStringLatin1(type), cancelable, DisplayObject::of(related), keyCode);
}

bool DisplayEventRouter::dispatchKey(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                                     int32_t keyLocation)
{
    DisplayObject* object = DisplayObject::of(target);
    if (!object)
        return false;
    return object->dispatchKeyboardEvent(object->core()->internStringLatin1(type), cancelable, uint32_t(charCode), uint32_t(keyCode),
                                         uint32_t(keyLocation));
}

bool DisplayEventRouter::dispatchEdit(display::SObject* target, const char* type)
{
    DisplayObject* object = DisplayObject::of(target);
    return object && object->dispatchSimpleEvent(object->core()->internStringLatin1(type), true, true);
}

bool DisplayEventRouter::dispatchTextInput(display::SObject* target, const std::u16string& text)
{
    DisplayObject* object = DisplayObject::of(target);
    if (!object)
        return false;
    vm::VMCore* core = object->core();
    return object->dispatchTextEvent(core->internStringLatin1("textInput"), true, true,
                                     core->newStringUTF16(text.data(), int32_t(text.size())));
}

bool DisplayEventRouter::dispatchSoftKeyboard(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                              bool userTriggered, int32_t x, int32_t y, int32_t width, int32_t height)
{
    DisplayObject* object = DisplayObject::of(target);
    if (!object)
        return false;
    if (auto* stage = static_cast<StageObject*>(object->stage()))
        stage->setSoftKeyboardRect(x, y, width, height);
    return object->dispatchSoftKeyboardEvent(object->core()->internStringLatin1(type), cancelable, DisplayObject::of(related),
                                             userTriggered);
}

void DisplayEventRouter::dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text)
{
    DisplayObject* object = DisplayObject::of(field);
    if (!object)
        return;
    vm::VMCore* core = object->core();
    if (std::string_view(type) == "link")
        object->dispatchTextEvent(core->internStringLatin1(type), true, false, core->newStringUTF16(text.data(), int32_t(text.size())));
    else
        object->dispatchSimpleEvent(core->internStringLatin1(type), true, false);
}

void DisplayEventRouter::dispatchVideoRenderState(display::SObject* video, const char* status, const std::string* codecInfo)
{
    DisplayObject* object = DisplayObject::of(video);
    if (!object)
        return;
    vm::VMCore* core = object->core();
    object->dispatchVideoEvent(core->internStringLatin1(status),
                               codecInfo ? core->newStringUTF8(reinterpret_cast<const uint8_t*>(codecInfo->data()), int32_t(codecInfo->size()))
                                         : nullptr);
}

void DisplayEventRouter::dispatchToSubtree(display::SObject* root, const char* type)
{
    if (DisplayObject* object = DisplayObject::of(root))
        object->dispatchSimpleEventToSubtree(object->core()->internStringLatin1(type), root);
}

} // namespace api
