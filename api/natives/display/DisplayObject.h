#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace display {
class ScriptDisplayObject;
}

namespace api {

// The native part of every script display object: an event dispatcher bound to one display node.
class DisplayObject : public EventDispatcherObject {
public:
    enum Flags : uint32_t {
        kMouseEnabled = 1u << 0,
        kMouseChildren = 1u << 1,
        // A Sprite's buttonMode.
        kButtonMode = 1u << 2,
        kMovieClip = 1u << 4,
        kTimelinePlaced = 1u << 5,
        kDoubleClickEnabled = 1u << 6,
        kNeedsSoftKeyboard = 1u << 7,
        // Stands for a native view (web view, text input): its events go no further up.
        kNativeView = 1u << 8,
    };
    // Character kinds of runtime roots; 98 is the stage.
    static constexpr int32_t kRootKind = 97;
    static constexpr int32_t kStageKind = 98;

    DisplayObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~DisplayObject() override;

    // The node's script object, when it has one.
    static DisplayObject* of(const display::SObject* node);
    display::ScriptDisplayObject* asScriptObject() { return reinterpret_cast<display::ScriptDisplayObject*>(this); }

    display::SObject* node() const { return node_; }
    void bindNode(display::SObject* node);
    void unbindNode();
    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t flags) { flags_ = flags; }
    player::SecurityContext* securityContext() const { return securityContext_; }
    void setSecurityContext(player::SecurityContext* context) { securityContext_ = context; }

    // The nearest runtime root above the node, or null.
    vm::VMObject* root();
    // The stage object when the node hangs below it, else null.
    vm::VMObject* stage();

    // --- natives of DisplayObject ---
    // The node's instance name, null when it has none.
    vm::String* name();
    // TypeError 2007 for null, IllegalOperationError 2078 on a timeline-placed object.
    void setName(vm::String* name);
    // Null for "opaque" (index 0) and indexes above 15.
    vm::String* blendMode();
    // TypeError 2007 for null, ArgumentError 2008 for an unknown name.
    void setBlendMode(vm::String* name);

    // --- natives of InteractiveObject and its subclasses, kept in the flags and on the node ---
    bool mouseEnabled() const { return flags_ & kMouseEnabled; }
    // A change makes the display list forget its cached hit.
    void setMouseEnabled(bool enabled);
    bool mouseChildren() const { return flags_ & kMouseChildren; }
    void setMouseChildren(bool enabled);
    bool doubleClickEnabled() const { return flags_ & kDoubleClickEnabled; }
    void setDoubleClickEnabled(bool enabled) { setFlag(kDoubleClickEnabled, enabled); }
    bool buttonMode() const { return flags_ & kButtonMode; }
    void setButtonMode(bool enabled) { setFlag(kButtonMode, enabled); }
    int32_t tabIndex();
    // RangeError 2027 below -1; a change dispatches "tabIndexChange".
    void setTabIndex(int32_t index);
    // Null when not set, else whether the rectangle is shown.
    vm::Atom focusRect();
    // Null or undefined unsets; only the value true shows the rectangle.
    void setFocusRect(vm::Atom value);

    display::DisplayList* displayList() override;
    DisplayObject* asDisplayObject() override { return this; }

private:
    void setFlag(uint32_t flag, bool on) { flags_ = on ? flags_ | flag : flags_ & ~flag; }
    void forgetCachedHit();

    display::SObject* node_ = nullptr;
    uint32_t flags_ = kMouseEnabled | kMouseChildren;
    player::SecurityContext* securityContext_ = nullptr;
};

} // namespace api
