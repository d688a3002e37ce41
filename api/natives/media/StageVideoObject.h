#pragma once

#include "api/natives/events/EventDispatcherObject.h"
#include "legacy/natives/LegacyCamera.h"
#include "net/StreamEngine.h"

#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace display {
class DisplayList;
}

namespace api {

// The class object of StageVideo: script code cannot make one; the stage makes them natively.
class StageVideoClass : public vm::ClassClosure {
public:
    explicit StageVideoClass(vm::VTable* classVTable);
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);
};

// A video plane of the stage's view. Script code attaches a source and places the plane; the
// values are checked, kept, and the view is asked to lay its planes out again when they change.
// An attached camera's frames go to the view's plane as the camera takes them; an attached
// stream may have the platform's media player show its URL on the plane.
class StageVideoObject : public EventDispatcherObject, public legacy::CameraFrameConsumer, public net::NativePlaybackTarget {
public:
    StageVideoObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~StageVideoObject() override;

    // The plane of the view of this display list at this index.
    void attachToView(display::DisplayList* list, int32_t plane);
    // Back to unattached: "renderState" unavailable, no source, no plane.
    void resetVideo();
    // A "renderState" StageVideoEvent: status by code (1 software, 2 accelerated, else
    // unavailable), the colour space by index and the codec text (null for none).
    bool dispatchRenderState(int32_t state, int32_t colorSpace, vm::String* codec);
    static const char* colorSpaceName(int32_t index);
    vm::VMObject* source() const { return source_; }
    // Stage pixels, as script placed it.
    void viewport(double& x, double& y, double& width, double& height) const
    {
        x = viewport_[0], y = viewport_[1], width = viewport_[2] - viewport_[0], height = viewport_[3] - viewport_[1];
    }
    void zoomAndPan(double& zoomX, double& zoomY, double& panX, double& panY) const
    {
        zoomX = zoom_[0], zoomY = zoom_[1], panX = pan_[0], panY = pan_[1];
    }
    display::DisplayList* displayList() const { return list_; }
    int32_t planeIndex() const { return plane_; }
    // The format version of the running content.
    int32_t contentVersion() const;
    // Whether the platform's player shows on the plane; a change redraws the stage.
    bool nativeVisible() const { return nativeVisible_; }
    void setNativeVisible(bool visible);
    std::unique_ptr<net::NativePlayback> createNativePlayback(net::NativePlaybackEvents& events) override;
    // The platform player shown on the plane in place of the view's own, while one plays the
    // stream (its owner is the stream's engine); a change lays the planes out again.
    net::NativePlayback* nativePlayback() const { return nativePlayback_; }
    void showNativePlayback(net::NativePlayback* playback);
    // The player goes: only the pointer is cleared, as the view may be going too.
    void forgetNativePlayback(const net::NativePlayback* playback)
    {
        if (nativePlayback_ == playback)
            nativePlayback_ = nullptr;
    }

    // --- natives ---
    void attachNetStream(vm::VMObject* netStream);
    void attachCamera(vm::VMObject* camera);
    vm::VMObject* get_viewPort();
    // TypeError 2007 for null; 2004 for a non-finite value or an inverted or marked edge; 2006 for
    // an edge outside -8192..8191 or a side above 8191. ArgumentError before content version 13,
    // RangeError from it.
    void set_viewPort(vm::VMObject* rect);
    vm::VMObject* get_pan();
    // Each of x and y within -1..1.
    void set_pan(vm::VMObject* point);
    vm::VMObject* get_zoom();
    // Each of x and y within 1..16.
    void set_zoom(vm::VMObject* point);
    int32_t get_depth() const { return depth_; }
    void set_depth(int32_t depth);
    // The attached camera's frame size, or the size the attached stream's player reported; 0
    // before either.
    int32_t get_videoWidth() const;
    int32_t get_videoHeight() const;
    // The same vector on every read, refilled from the plane's colour spaces.
    vm::VMObject* get_colorSpaces();

    void cameraFrame(const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override;

private:
    [[noreturn]] void throwParameterError(int32_t errorId);
    void requestLayout();
    void setSource(vm::VMObject* source);
    void detachCamera();
    void detachStream();
    vm::VMObject* newPoint(double x, double y);

    display::DisplayList* list_ = nullptr;
    int32_t plane_ = -1;
    double viewport_[4] = {0, 0, 0, 0};
    double pan_[2] = {0, 0};
    double zoom_[2] = {1, 1};
    int32_t depth_ = 0;
    vm::VMObject* colorSpaceList_ = nullptr;
    vm::VMObject* source_ = nullptr;
    // The camera feeding the plane; it clears this when it goes first.
    legacy::LegacyCamera* camera_ = nullptr;
    // The engine of the attached stream while it shows on this video: the engine clears the link
    // when it lets the video go.
    net::StreamPeer* streamPeer_ = nullptr;
    net::NativePlaybackTarget* streamLink_ = nullptr;
    bool nativeVisible_ = false;
    net::NativePlayback* nativePlayback_ = nullptr;
};

} // namespace api
