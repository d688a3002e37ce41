#pragma once

#include "api/natives/display/DisplayObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player {
class CorePlayer;
class StageView;
}

namespace api {

class Stage3DObject;
class StageVideoObject;

// The native half of the Stage: its settings live in the display list it roots (scale mode,
// alignment, size, focus rectangle) and in the player (quality, frame rate); the owner-permission
// check; and a record of the calls that reach the window (focus assignment, orientation, aspect
// ratio) until the window's own natives take them.
class StageObject : public DisplayObject {
public:
    StageObject(vm::VTable* vtable, vm::VMObject* delegate) : DisplayObject(vtable, delegate) {}
    ~StageObject() override;

    // --- natives of Stage; the owner check runs first where the member is guarded ---
    // The root movie's rate.
    double get_frameRate();
    // Guarded; clamped to 0.01 - 1000, then the frame timer runs at the new rate.
    void set_frameRate(double rate);
    // The code that asks hears "render" before the next drawing, with every listener it trusts.
    void invalidate();
    vm::String* get_scaleMode();
    // TypeError 2007 for null, ArgumentError 2008 for a name not among the four modes.
    void set_scaleMode(vm::String* mode);
    // The letters of the alignment in the order T, B, L, R.
    vm::String* get_align();
    // TypeError 2007 for null; letters L, T, R and B in either case, others ignored.
    void set_align(vm::String* align);
    // The stage size in stage pixels: the display list's for content of version 10 and later,
    // else the view's.
    int32_t get_stageWidth();
    int32_t get_stageHeight();
    // The device keeps its size: a positive value only re-runs the resize handling.
    void set_stageWidth(int32_t width) { requestStageSize(width); }
    void set_stageHeight(int32_t height) { requestStageSize(height); }
    // The level's name, "BEST" for the best levels above HIGH's.
    vm::String* get_quality();
    // TypeError 2007 for null; names match ignoring case, an unknown name changes nothing.
    void set_quality(vm::String* quality);
    // Guarded: the view's full-screen state, "normal", "fullScreen" or "fullScreenInteractive".
    vm::String* get_displayState();
    // Guarded. The screen in stage pixels as the platform reports it, its sides ordered by the
    // aspect ratio content locked (portrait: width the shorter); 0 while no screen is known.
    uint32_t get_fullScreenWidth();
    uint32_t get_fullScreenHeight();
    // Guarded; null while unset.
    vm::VMObject* get_fullScreenSourceRect();
    // Guarded; null or a rectangle with a negative extent unsets it, edges round to whole pixels.
    // On the device, content of version 17 on cannot set it.
    void set_fullScreenSourceRect(vm::VMObject* rect);
    // Guarded. TypeError 2007 for null, ArgumentError 2008 for an unknown state, SecurityError 2152
    // for a full screen the player's settings do not allow; then the view switches.
    void set_displayState(vm::String* state);
    // The script object of the display list's focus; null when the calling code may not reach it.
    vm::VMObject* get_focus();
    // Moves the keyboard focus to the object's node (null clears it), as script does (reason 3).
    void set_focus(vm::VMObject* focus);
    bool get_stageFocusRect();
    // The display list's background colour word.
    uint32_t get_color();
    // Guarded; opaque, and it replaces a colour the movie set.
    void set_color(uint32_t color);
    // No colour management here.
    vm::String* get_colorCorrection() { return nullptr; }
    void set_colorCorrection(vm::String*) {}
    vm::String* get_colorCorrectionSupport() { return text("notSupported"); }
    // The area the soft keyboard covers (pixels): the Rectangle of its last report, the same on
    // every read until the next; empty until the platform reports one.
    vm::VMObject* get_softKeyboardRect();
    void setSoftKeyboardRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Whether the focused object is out of the running code's reach.
    bool isFocusInaccessible();
    // Either full-screen setting of the player allows it.
    bool get_allowsFullScreen();
    // False when the player refuses interactive full screen.
    bool get_allowsFullScreenInteractive();
    // The screen's points-to-pixels scale as the platform reports it, else 1; no browser zooms.
    double get_contentsScaleFactor();
    double get_browserZoomFactor() { return 1; }
    bool get_wmodeGPU();
    // Null when no view shows the stage or the platform names none.
    vm::VMObject* get_supportedOrientations();
    bool get_mouseLock();
    // Error 3708 once the owner check passes: no mouse to lock here.
    void set_mouseLock(bool locked);
    // Null: the description is only for the runtime maker's own content, which names no domain here.
    vm::String* get_displayContextInfo() { return nullptr; }
    void set_stageFocusRect(bool on);
    bool get_showDefaultContextMenu() const { return showDefaultContextMenu_; }
    void set_showDefaultContextMenu(bool on) { showDefaultContextMenu_ = on; }
    // The view's answers; without a view, the last orientation script set, "default" and the
    // recorded switch.
    vm::String* get_orientation();
    vm::String* get_deviceOrientation();
    bool get_autoOrients();
    void setAutoOrients(bool on);
    // SecurityError 2070 for code whose security context may not use the stage of its owner.
    void requireOwnerPermissions();
    void _assignFocus(vm::VMObject* object, vm::String* direction);
    void set__orientation(vm::String* orientation);
    void set__aspectRatio(vm::String* aspectRatio);
    // The window showing this stage, null until one is made over it.
    vm::VMObject* get__nativeWindow() const { return nativeWindow_; }
    void setNativeWindow(vm::VMObject* window);
    // Guarded. One StageVideo per video plane of the view: a new set (the old ones reset) when the
    // count of planes changed, else the same vector and objects.
    vm::VMObject* get_stageVideos();
    // Guarded. One Stage3D, index 0, the same vector on every read.
    vm::VMObject* get_stage3Ds();
    // The layer at the index once script asked for the list, else null.
    Stage3DObject* stage3D(int32_t index) const;
    // The list this stage roots; a stage not yet on one stands for the player's main list.
    display::DisplayList& stageList();
    // The platform view showing this stage, or null.
    player::StageView* view();
    // The stage video of the plane at the index in the list script last read, else null.
    StageVideoObject* stageVideo(int32_t index) const;

    // A "stageVideoAvailability" listener asks for the stage videos and waits for the next
    // frame's report.
    void listenerAdded(vm::String* type) override;
    // The player's frame step: the report a listener waits for, once.
    void sendVideoAvailability();
    // "stageVideoAvailability" with the view's answers; nothing without a view that renders video.
    void reportVideoAvailability();
    // The view's video renderer changed: a stage with availability listeners hears the news.
    void videoRendererChanged();
    bool videoAvailabilityPending() const { return videoAvailabilityPending_; }

    // The calls no view took, in order: "assignFocus null none", "orientation rotatedLeft", ...
    std::vector<std::string> calls;

private:
    vm::String* text(const std::string& value);
    std::string utf8(vm::String* value, const char* name);
    player::CorePlayer& player();
    int32_t stageExtent(bool height);
    DisplayObject* focusedObject();
    // The focused object belongs to a security context other than the running code's.
    bool focusHiddenFromCaller(DisplayObject* focused);
    void requestStageSize(int32_t value);
    uint32_t fullScreenExtent(bool height);

    vm::VMObject* softKeyboardRect_ = nullptr;
    vm::VMObject* stageVideoList_ = nullptr;
    vm::VMObject* stage3DList_ = nullptr;
    vm::VMObject* nativeWindow_ = nullptr;
    std::string displayState_ = "normal";
    std::string orientation_ = "default";
    // The aspect ratio content locked: none, portrait or landscape.
    enum class AspectLock { None, Portrait, Landscape } aspectLock_ = AspectLock::None;
    bool showDefaultContextMenu_ = true;
    bool autoOrients_ = true;
    bool videoAvailabilityPending_ = false;
};

} // namespace api
