#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace display {
class SObject;
}

namespace player {

// What the Stage asks of the platform view that shows it: orientation, the aspect ratio content
// locks, and full screen. Names are the Stage's ("default", "rotatedLeft", "portrait", ...).
class StageView {
public:
    virtual ~StageView() = default;

    virtual std::string orientation() = 0;
    virtual void setOrientation(const std::string& name) = 0;
    virtual void setAspectRatio(const std::string& name) = 0;
    virtual std::string deviceOrientation() = 0;
    virtual bool autoOrients() = 0;
    virtual void setAutoOrients(bool autoOrients) = 0;
    // Null when the platform names none.
    virtual const std::vector<std::string>* supportedOrientations() = 0;
    virtual bool isFullScreen() = 0;
    virtual bool isFullScreenInteractive() = 0;
    // False when the view could not switch.
    virtual bool setFullScreen(bool fullScreen, bool interactive) = 0;
    // Raises the soft keyboard; false when the view offers none or could not raise it.
    virtual bool showSoftKeyboard() { return false; }
    // Whether the view takes text input now. A focused field that becomes editable or stops being
    // so tells the view; what the view does with it is the platform's affair (this one ignores it).
    virtual bool isTextInputActive() { return false; }
    virtual void setTextInputActive(bool) {}
    // The keyboard focus left the object; the object is about to be deleted.
    virtual void setSoftKeyboardTarget(display::SObject*) {}
    virtual void objectDestroyed(display::SObject*) {}
    virtual bool rendersOnGpu() { return false; }
    // The view's render mode: 0 auto, 1 cpu, 2 gpu, 3 direct, 4 windowless, 5 transparent.
    virtual int32_t displayRenderMode() { return 1; }
    virtual bool mouseLocked() { return false; }
    // Stage videos: how many video planes the view offers now (0 without stage video); a new
    // layout of the planes after a stage video changed place, zoom, pan or depth; the colour
    // spaces a plane reports, by their index in the stage video's table of names.
    virtual int32_t stageVideoPlaneCount() { return 0; }
    virtual void layOutStageVideos() {}
    virtual std::vector<int32_t> stageVideoColorSpaces(int32_t) { return {}; }
    // A picture for the plane from a source that has no decoder of the view's, a camera: 32-bit
    // BGRA rows top first, read from the last upwards when rowBytes is negative.
    virtual void showStageVideoPicture(int32_t, const uint8_t*, int32_t, int32_t, ptrdiff_t) {}
    // What the stage's availability report says: nothing without a video renderer; the reason
    // code (1 none recorded, 2 hardware video not allowed) when no plane is available; the driver
    // text when one is.
    virtual bool hasVideoRenderer() { return false; }
    virtual int32_t stageVideoUnavailableReason() { return 2; }
    virtual std::string stageVideoDriver() { return "software"; }
    // Once a frame: the view's 3-D layer hears its waiting request and shows its frame.
    virtual void frameStage3D() {}
    // The player's render of its windows: a view with display state of its own draws the list's
    // dirty areas and presents them, answering true; false leaves drawing to the list's own target.
    virtual bool renderStage() { return false; }
};

} // namespace player
