#pragma once

#include "display/Geometry.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/StageInput.h"
#include "platform/ios/shell/VideoPlane.h"
#include "player/TMutex.h"
#include "player/core/StageView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace display {
class DisplayList;
class SObject;
}

namespace player {
struct KeyEventRecord;
}
namespace render {
class PlatformSurface;
}
namespace text {
class RichEdit;
}

namespace platform {

class CTPlayer;
class ViewDisplayContext;

namespace coreplayer {

class ViewClient;

// The script side of the View's input: keyboard and edit events, first-generation listener
// broadcasts and the stage's events. The answers say whether script cancelled or handled.
class ViewScriptEvents
{
public:
    virtual ~ViewScriptEvents() = default;
    virtual bool keyboardEvent(display::SObject* target, const char* type, bool cancelable, int32_t charCode, int32_t keyCode,
                               int32_t keyLocation) = 0;
    // "clear", "cut", "copy", "paste" or "selectAll"; bubbling and cancelable.
    virtual bool editEvent(display::SObject* target, const char* type) = 0;
    virtual bool textInputEvent(display::SObject* target, const std::u16string& text) = 0;
    // A text field's "change", or its "link" with the text after "event:".
    virtual void textFieldEvent(display::SObject*, const char*, const std::u16string&) {}
    // The user's key changed the field's text (before its "change" event).
    virtual void fieldEdited(display::SObject*) {}
    // Calls the method on the listeners of a first-generation global object ("Mouse", "Key", "Stage").
    virtual bool broadcast(const char* object, const char* method) = 0;
    virtual bool orientationEvent(const char* type, bool cancelable, const char* before, const char* after) = 0;
    virtual void fullScreenEvent(bool fullScreen, bool interactive) = 0;
    // A SoftKeyboardEvent ("softKeyboardActivating", "softKeyboardActivate",
    // "softKeyboardDeactivate") at the target, after the target's stage took the area (pixels) as
    // its softKeyboardRect; true when a listener cancelled a cancelable one.
    virtual bool softKeyboardEvent(display::SObject*, const char*, bool, display::SObject*, bool, const display::SRECT&) { return false; }
};

// A stage video of the display list's stage, as the View lays it out.
class StageVideo
{
public:
    virtual ~StageVideo() = default;
    // Stage pixels; not shown while empty or disabled.
    virtual void viewport(double& x, double& y, double& width, double& height) const = 0;
    // As script set them: zoom 1..16 and pan -1..1 per axis.
    virtual void zoomAndPan(double& zoomX, double& zoomY, double& panX, double& panY) const = 0;
    virtual bool enabled() const = 0;
    virtual VideoPlane* plane() const = 0;
    virtual int32_t depth() const = 0;
    virtual void setLayerOrder(int32_t order) = 0;
    virtual const display::SObject* displayObject() const = 0;
    // Stops its stream and lets go of its plane and display object.
    virtual void dispose() = 0;
};

// The stage side of stage videos: making them and their events.
class StageVideoServices
{
public:
    virtual ~StageVideoServices() = default;
    virtual std::unique_ptr<StageVideo> createStageVideo(display::DisplayList& list) = 0;
    virtual void dispatchPendingEvents(display::DisplayList& list) = 0;
    virtual void dispatchAvailability(display::DisplayList& list, bool available) = 0;
    // After each layout: whether any stage video is placed to show under the list.
    virtual void videosShown(display::DisplayList& list, bool shown)
    {
        (void)list, (void)shown;
    }
};

// A Stage3D slot's object: its 3D context may be disposed as lost when the display goes.
class Stage3DSlot
{
public:
    virtual ~Stage3DSlot() = default;
    virtual bool hasContext3D() const = 0;
    virtual void disposeContext3D(bool recreate) = 0;
    // The frame's turn for a waiting request; without hardware it is served in software.
    virtual void pollContextRequest(bool hardware) = 0;
    // Places its plane for the display context and presents its frame.
    virtual void update(ViewDisplayContext& context) = 0;
};

// The object through which the platform presents one display list and feeds it input: it enters
// the player, hands the input to the player's services in a fixed order and answers whether
// anything took it; it owns the display context and the stage videos' plane slots.
class View final : public OrientationEvents, public player::StageView
{
public:
    // Render modes of a View; not the player's.
    enum RenderMode : uint32_t { kAuto = 0, kCpu = 1, kGpu = 2, kDirect = 3, kWindowless = 4, kTransparent = 5 };
    enum Cursor : int32_t { kCursorNone = 0, kCursorArrow = 1, kCursorHand = 2, kCursorPanHand = 3, kCursorIBeam = 4 };
    // Pointer kinds of the player's mouse dispatch, and the clip-event masks.
    enum MouseKind : int32_t { kMouseMove = 1, kMouseDown = 3, kMouseUp = 4, kDoubleClick = 10 };
    enum ClipEvent : uint32_t { kClipMouseMove = 8, kClipMouseDown = 16, kClipMouseUp = 32, kClipKeyDown = 64, kClipKeyUp = 128 };
    static constexpr int32_t kClipboardWindowMs = 15000;

    // A hook asked before the player; true consumes the event.
    class EventListener
    {
    public:
        virtual ~EventListener() = default;
        virtual bool onMouseDown(View& view, const display::SPOINT& point) = 0;
        virtual bool onMouseMove(View& view, const display::SPOINT& point) = 0;
        virtual bool onMouseUp(View& view, const display::SPOINT& point) = 0;
    };

    View(CTPlayer* player, display::DisplayList* list);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    CTPlayer* player() const { return player_; }
    display::DisplayList* displayList() const { return displayList_; }
    // Holds this View until it goes, then null: for objects that may outlive it.
    const std::shared_ptr<View*>& aliveToken() const { return alive_; }
    ViewClient* client() const { return client_.get(); }
    // The previous client goes; the cached orientation list with it.
    void setClient(std::unique_ptr<ViewClient> client);
    // The event natives' side; null: no script event is sent (first-generation clip events are).
    void setScriptEvents(ViewScriptEvents* events) { scriptEvents_ = events; }
    void setStageVideoServices(StageVideoServices* services) { stageVideoServices_ = services; }

    // ---- Input ----
    // Under the caller's entry into the player; force makes an unchanged position count.
    bool onMouseMove(int32_t x, int32_t y, bool force);
    bool onMouseDown(int32_t x, int32_t y, int32_t clickCount);
    bool onMouseUp(int32_t x, int32_t y, int32_t clickCount);
    bool onDoubleClick(int32_t x, int32_t y, int32_t clickCount);
    bool onTouch(const TouchEventData& record);
    bool onGesture(const GestureEventData& record);
    bool onKeyDown(const player::KeyEventRecord& record, bool* outHandled);
    bool onKeyUp(const player::KeyEventRecord& record);
    bool onKeyPress(const player::KeyEventRecord& record, bool forced, bool* outHandled);
    bool trackButtons(const display::SPOINT& point, bool isDown, int32_t clickCount);
    bool handleFocusKey(const player::KeyEventRecord& record, bool* outHandled);
    int32_t computeCursor();
    int32_t cursor() const { return cursor_; }
    bool isMouseLocked();
    void setMouseLock(bool locked);
    bool wantsCursorUpdate();
    int32_t keysDown() const { return keysDown_; }

    void onFullScreen(bool fullScreen, bool interactive);
    bool onOrientationChanging(const char* before, const char* after);
    void onOrientationChange(const char* before, const char* after);
    bool setFullScreen(bool fullScreen, bool interactive) override;
    bool settingFullScreen() const { return settingFullScreen_; }

    void addEventListener(EventListener* listener);
    void removeEventListener(EventListener* listener);

    // OrientationEvents, for the root view controller.
    bool orientationChanging(const char* before, const char* after) override { return onOrientationChanging(before, after); }
    void orientationChange(const char* before, const char* after) override { onOrientationChange(before, after); }
    void fullScreenChanged(bool fullScreen) override;

    // ---- Client forwarders; the StageView the Stage asks ----
    void getClientRect(display::SRECT& rect);
    bool isFullScreen() override;
    bool isFullScreenInteractive() override;
    std::string orientation() override;
    void setOrientation(const std::string& name) override;
    void setAspectRatio(const std::string& name) override;
    std::string deviceOrientation() override;
    bool autoOrients() override;
    void setAutoOrients(bool autoOrients) override;
    // Asked of the client once.
    const std::vector<std::string>* supportedOrientations() override;
    bool showSoftKeyboard() override;
    // The keyboard for an editable text field, when the client brings it up; false for none.
    bool showSoftKeyboardForTextField(display::SObject* field);

    // ---- Soft-keyboard events, as the native edit field reports the keyboard ----
    enum SoftKeyboardChange : int32_t { kSoftKeyboardDeactivate = 0, kSoftKeyboardActivate = 1, kSoftKeyboardActivating = 2 };
    bool onSoftKeyboardChange(int32_t kind, bool userTriggered) { return dispatchSoftKeyboardEvent(kind, 0, 0, 0, 0, userTriggered); }
    // The keyboard's area is in pixels; true when script cancelled "softKeyboardActivating" or a
    // listener of the event sent cancelled it.
    bool dispatchSoftKeyboardEvent(int32_t kind, int32_t x, int32_t y, int32_t width, int32_t height, bool userTriggered);
    // The keyboard went away with no target that asked for it: the focused object hears it.
    bool onSoftKeyboardHidden();
    // The object that last lost the keyboard focus, which hears the keyboard go when it asked for it.
    void setSoftKeyboardTarget(display::SObject* object) override { softKeyboardTarget_ = object; }
    display::SObject* softKeyboardTarget() const { return softKeyboardTarget_; }
    bool softKeyboardTargetNeedsKeyboard() const;
    void objectDestroyed(display::SObject* object) override;
    bool rendersOnGpu() override { return renderMode_ == kGpu; }
    int32_t displayRenderMode() override { return int32_t(renderMode_); }
    // Once the host gave the player the stage the display context draws with, the player's render
    // of its windows is this View's `render`; true while a display context presents it.
    bool renderStage() override;
    bool mouseLocked() override { return isMouseLocked(); }

    // ---- Display ----
    uint32_t renderMode() const { return renderMode_; }
    void setRenderMode(uint32_t mode) { renderMode_ = mode; }
    ViewDisplayContext* displayContext() const { return displayContext_.get(); }
    bool ensureDisplay(bool render);
    void destroyDisplay();
    void attachDisplayContext(std::unique_ptr<ViewDisplayContext> context);
    std::unique_ptr<ViewDisplayContext> createDisplayContext(const display::SRECT& size);
    void invalidateDirtyRegions();
    void render();
    void renderDirtyRects(display::DisplayList& list, int32_t count, const display::SRECT* rects);
    bool renderRect(const display::SRECT& rect, bool present);
    void presentFrame();
    void forceDisplayRebuild();
    // With a display context its surface; without one the client's, and only with flag 0x100.
    std::unique_ptr<render::PlatformSurface> createRenderSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags);
    // After a render: the field being edited natively moved on the stage, and the edit field
    // follows it. Its first sight only notes where it stands.
    void followEditedField();
    display::SRECT invalidationClip() const { return invalidationClip_; }
    bool fullScreenScalingAllowed() const { return fullScreenScalingAllowed_; }

    // ---- Stage videos and Stage3D ----
    int32_t stageVideoPlaneCount() override;
    bool hasVideoRenderer() override { return stageVideoServices_ != nullptr; }
    int32_t stageVideoUnavailableReason() override;
    std::string stageVideoDriver() override;
    void layOutStageVideos() override { markStageVideosDirty(true); }
    // Dropped while the stage video has no plane here.
    void showStageVideoPicture(int32_t index, const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes) override;
    // What the planes of this View place themselves in.
    VideoPlaneOwner* planeOwner() { return &planeOwner_; }
    bool updateStageVideos();
    void destroyStageVideos();
    void layoutStageVideos();
    StageVideo* stageVideoAt(int32_t index) const;
    StageVideo* findStageVideoForSource(const display::SObject* object) const;
    StageVideo* findStageVideoForPlane(const VideoPlane* plane) const;
    void markStageVideosDirty(bool invalidate);
    void releaseStageVideoPlane(const StageVideo* video);
    display::SRECT stageVideoRectInView(double x, double y, double width, double height, bool enabled) const;
    VideoPlane* videoPlane() const { return videoPlane_; }
    int32_t planesInUse() const { return planesInUse_; }
    // The display context's GPU plane unless software video is forced; otherwise a software plane
    // placed within this View's client rectangle. Any thread.
    std::unique_ptr<VideoPlane> createVideoPlane();

    Stage3DSlot* stage3D(int32_t index) const { return index == 0 ? stage3D_ : nullptr; }
    void setStage3D(int32_t index, Stage3DSlot* object);
    void updateStage3DPlane();
    // Once a frame: the first Stage3D's request is served, then its plane placed.
    void frameStage3D() override;
    // A GPU display context in the gpu or direct mode gives the Stage3D hardware.
    bool hardwareStage3D() const;

private:
    // Not while the player closes, unless it asked for one more redraw (which this takes).
    bool drawsWhileClosing();
    // The plane the display context refused shows outside the display list: its area is redrawn
    // with every render.
    void invalidateVideoPlane();
    // The windowless and transparent modes, when the player draws into a window surface of the
    // platform's own: the View hands it rectangles instead of drawing.
    bool rendersThroughWindowSurface() const;
    // A button, a clip with button handlers or a script-3 object under a button-mode sprite shows
    // the hand, unless it asks for none.
    static bool showsHand(const display::SObject& button);
    // The player's services for one operation; the GPU notice first when a context renders on it.
    void gpuNotice();
    bool hook(bool (EventListener::*call)(View&, const display::SPOINT&), const display::SPOINT& point);
    bool clipEvents(uint32_t mask);
    bool broadcast(const char* object, const char* method);
    bool dispatchMouse(int32_t kind, int32_t x, int32_t y, int32_t clickCount);
    void moveDrag(int32_t x, int32_t y);
    void pan(int32_t x, int32_t y);
    bool pointInClient(int32_t x, int32_t y);
    bool stopped() const;
    bool quitting() const;
    display::SObject* keyTarget() const;
    bool dispatchKey(const player::KeyEventRecord& record, const char* type, bool cancelable);
    bool dispatchEditCommand(const player::KeyEventRecord& record, bool& dispatched);
    bool textInput(const player::KeyEventRecord& record);
    // Button tracking's part for a text field under the pointer: focus, caret and the text cursor.
    bool trackTextField(display::SObject* field, const display::SPOINT& point, bool isDown, bool pressing);
    // A press in script-3 content gives the keyboard focus to what it pressed when that takes the
    // tab, and takes it away otherwise; answers whether the pressed object took it.
    bool pressFocuses(display::SObject* hit);
    // A release over the link the press was on follows it.
    void followLink(display::SObject* hit, const display::SPOINT& point);
    // The soft-keyboard step of a mouse-up: the active field before it and the object it hit.
    void softKeyboardAfterMouseUp(display::SObject* activeBefore, display::SObject* hit);
    void hideSoftKeyboard();
    // The object's script side set needsSoftKeyboard.
    static bool needsSoftKeyboard(const display::SObject* object);
    // The key typed into the active text field; false when the field did not take it.
    bool typeIntoField(display::SObject* field, const player::KeyEventRecord& record);
    // The text cursor changed: the platform shows the new cursor when it shows one.
    void textCursorChanged(int32_t before);
    void clearPlaneSlots(int32_t count);

    // What the View's software planes ask of it.
    class PlaneOwner final : public VideoPlaneOwner
    {
    public:
        explicit PlaneOwner(View& view) : view_(view) {}
        Rect clientRect() const override;
        bool isFullScreen() const override;
        Rect fullScreenSourceRect() const override;
        bool hasGpuRenderer() const override;

    private:
        View& view_;
    };

    std::shared_ptr<View*> alive_ = std::make_shared<View*>(this);
    CTPlayer* player_;
    display::DisplayList* displayList_;
    PlaneOwner planeOwner_ {*this};
    std::unique_ptr<ViewClient> client_;
    ViewScriptEvents* scriptEvents_ = nullptr;
    StageVideoServices* stageVideoServices_ = nullptr;
    player::TMutex displayLock_;
    std::unique_ptr<ViewDisplayContext> displayContext_;
    std::unique_ptr<std::vector<std::string>> supportedOrientations_;
    bool supportedOrientationsAsked_ = false;
    bool keyDownCancelled_ = false;
    int32_t keysDown_ = 0;
    int32_t keyDownLocation_ = 0;
    int32_t cursor_ = kCursorArrow;
    uint32_t renderMode_ = kAuto;
    bool settingFullScreen_ = false;
    std::vector<std::unique_ptr<StageVideo>> stageVideos_;
    int32_t stageVideoCount_ = 0;
    int32_t planesInUse_ = 0;
    bool stageVideosDirty_ = false;
    bool creatingDisplay_ = false;
    // Set when a resize inside a render pass made the whole stage dirty after the pass chose its rectangles.
    bool resizedInPass_ = false;
    VideoPlane* videoPlane_ = nullptr;
    Stage3DSlot* stage3D_ = nullptr;
    display::SRECT invalidationClip_;
    bool fullScreenScalingAllowed_ = true;
    std::vector<EventListener*> listeners_;
    bool mouseLocked_ = false;
    display::SObject* softKeyboardTarget_ = nullptr;
    const text::RichEdit* followedField_ = nullptr;
    display::SRECT followedFieldBounds_;
    // The link a press landed on, followed when the release is over it too.
    display::SObject* pressedLinkField_ = nullptr;
    std::string pressedLink_;
};

} // namespace coreplayer
} // namespace platform
