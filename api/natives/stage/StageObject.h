#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace api {

// The native half of the Stage as far as its script class needs it: the stage settings kept as
// given, the owner-permission check, and a record of the calls that reach the window (focus
// assignment, orientation, aspect ratio) until the window's own natives take them.
class StageObject : public DisplayObject {
public:
    StageObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}

    // --- natives of Stage ---
    double get_frameRate() const { return frameRate_; }
    void set_frameRate(double rate);
    void invalidate() { calls.push_back("invalidate"); }
    vm::String* get_scaleMode() { return text(scaleMode_); }
    void set_scaleMode(vm::String* mode);
    vm::String* get_align() { return text(align_); }
    void set_align(vm::String* align);
    int32_t get_stageWidth() const { return stageWidth_; }
    void set_stageWidth(int32_t width) { stageWidth_ = width; }
    int32_t get_stageHeight() const { return stageHeight_; }
    void set_stageHeight(int32_t height) { stageHeight_ = height; }
    // Upper case, whatever case it was set in.
    vm::String* get_quality();
    void set_quality(vm::String* quality);
    vm::String* get_displayState() { return text(displayState_); }
    void set_displayState(vm::String* state);
    // The script object of the display list's focus; null when the calling code may not reach it.
    vm::VMObject* get_focus();
    // Moves the keyboard focus to the object's node (null clears it), as script does (reason 3).
    void set_focus(vm::VMObject* focus);
    bool get_stageFocusRect() const { return stageFocusRect_; }
    void set_stageFocusRect(bool on) { stageFocusRect_ = on; }
    bool get_showDefaultContextMenu() const { return showDefaultContextMenu_; }
    void set_showDefaultContextMenu(bool on) { showDefaultContextMenu_ = on; }
    vm::String* get_orientation() { return text(orientation_); }
    vm::String* get_deviceOrientation() { return text("default"); }
    bool get_autoOrients() const { return autoOrients_; }
    void setAutoOrients(bool on) { autoOrients_ = on; }
    // SecurityError 2070 for code whose security context may not use the stage of its owner.
    void requireOwnerPermissions();
    void _assignFocus(vm::VMObject* object, vm::String* direction);
    void set__orientation(vm::String* orientation);
    void set__aspectRatio(vm::String* aspectRatio);
    // No desktop windows here.
    vm::VMObject* get__nativeWindow() const { return nullptr; }
    // SecurityError 2047 when the child belongs to a security context the running code may not reach.
    void requireChildAccess(vm::VMObject* child);

    // The window calls, in order: "assignFocus null none", "orientation rotatedLeft", ...
    std::vector<std::string> calls;

private:
    vm::String* text(const std::string& value);
    std::string utf8(vm::String* value, const char* name);

    double frameRate_ = 24;
    std::string scaleMode_ = "showAll";
    std::string align_;
    std::string quality_ = "HIGH";
    std::string displayState_ = "normal";
    std::string orientation_ = "default";
    int32_t stageWidth_ = 0;
    int32_t stageHeight_ = 0;
    bool stageFocusRect_ = true;
    bool showDefaultContextMenu_ = true;
    bool autoOrients_ = true;
};

} // namespace api
