#pragma once

#include <cstdint>

namespace display {

class SObject;

// What pointer input, buttons and focus need to know about a display object's script side: the
// script object's interactive switches, its class and the first-generation properties. The script
// natives answer; without them every object reads as a plain one with the defaults.
class ScriptObjectQueries {
public:
    // Bits of the script object's flags word.
    // StageLayoutListener: the object's stage-layout hook runs after every new stage matrix.
    enum InteractiveFlag : uint32_t {
        MouseEnabled = 0x1,
        MouseChildren = 0x2,
        ButtonMode = 0x4,
        DoubleClickEnabled = 0x8,
        NeedsSoftKeyboard = 0x10,
        StageLayoutListener = 0x20
    };
    static constexpr uint32_t defaultFlags = MouseEnabled | MouseChildren;

    virtual ~ScriptObjectQueries() = default;

    virtual uint32_t interactiveFlags(const SObject& object) = 0;
    // The script object is an instance of Sprite / SimpleButton.
    virtual bool isSprite(const SObject& object) = 0;
    virtual bool isSimpleButton(const SObject& object) = 0;
    // The sprite's hitArea, or null.
    virtual SObject* hitArea(const SObject& object) = 0;
    // The node of a button's hitTestState object, or null: then the button's records are read.
    virtual SObject* hitTestState(const SObject&) { return nullptr; }
    // Clip-event flags of a first-generation clip together with those of its class.
    virtual uint32_t clipEventFlags(const SObject& object) = 0;
    // A first-generation property ("enabled", "tabEnabled", "tabChildren", ...) read as a boolean.
    virtual bool legacyBoolProperty(const SObject& object, const char* name, bool fallback) = 0;
    // A button of current content now shows the state (1 up, 2 over, 3 down, 4 over while
    // pressed outside): its script side shows that state's object.
    virtual void buttonStateShown(SObject&, int32_t) {}
    // The stage of a listener (a child of its display list's root) was laid out anew.
    virtual void stageLayoutChanged(SObject&) {}
};

} // namespace display
