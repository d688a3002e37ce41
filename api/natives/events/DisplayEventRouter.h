#pragma once

#include <cstdint>
#include <string>

namespace display {
class SObject;
struct PointerEventDetail;
}

namespace api {

// The script side of the display tree's events: each reaches the node's script object through
// the builder of its kind. Mouse types become MouseEvents, touch and stylus events TouchEvents and
// gestures gesture events at the pointer's stage point.
class DisplayEventRouter {
public:
    // stageX and stageY in twips; only pointer events use them and the detail.
    static void dispatch(display::SObject* target, const char* type, bool bubbles, int32_t stageX, int32_t stageY,
                         const display::PointerEventDetail& detail);
    static void dispatchToSubtree(display::SObject* root, const char* type);
    // A bubbling FocusEvent; true when a listener cancelled a cancelable one.
    static bool dispatchFocus(display::SObject* target, const char* type, display::SObject* related, bool cancelable, int32_t keyCode);
    // A bubbling KeyboardEvent; true when a listener cancelled a cancelable one.
    static bool dispatchKey(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                            int32_t keyLocation);
    // An edit command ("clear", "cut", "copy", "paste", "selectAll") as a plain Event, or typed
    // text as a "textInput" TextEvent; both bubble and may be cancelled, which the answer tells.
    static bool dispatchEdit(display::SObject* target, const char* type);
    static bool dispatchTextInput(display::SObject* target, const std::u16string& text);
    // A bubbling SoftKeyboardEvent, after the target's stage (when it has one) took the area
    // (pixels) as its softKeyboardRect; true when a listener cancelled a cancelable one.
    static bool dispatchSoftKeyboard(display::SObject* target, const char* type, bool cancelable, display::SObject* related,
                                     bool userTriggered, int32_t x, int32_t y, int32_t width, int32_t height);
    // A text field's own events, bubbling and not cancelable: "change" as a plain event, "link"
    // as a TextEvent carrying the link's text.
    static void dispatchTextFieldEvent(display::SObject* field, const char* type, const std::u16string& text);
    // A VideoEvent "renderState" with the status and the codec text or none.
    static void dispatchVideoRenderState(display::SObject* video, const char* status, const std::string* codecInfo);
    // "mouseDown", "click", "rollOver" and the other types that pointer input sends.
    static bool isPointerType(const char* type);
};

} // namespace api
