#pragma once

#include "platform/host/quartz/EAGLLayer.h"
#include "platform/host/uikit/View.h"
#include "platform/ios/shell/CTGestureState.h"
#include "platform/ios/shell/StageInput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace ca {
class DisplayLink;
}
namespace ns {
class Timer;
}
namespace ui {
class Touch;
}
class CTPlayer;
class CTStageView;
class CTStageViewController;
class CTTouchInfo;

// Answers whether the mouse finger may hover, and hears that it did.
class CTStageViewDelegate
{
public:
    virtual ~CTStageViewDelegate() = default;
    virtual bool touchMayHover(CTStageView& view, ui::Touch& touch) = 0;
    virtual void touchDidHover(CTStageView& view, ui::Touch& touch) = 0;
};

// The view that shows the player's stage. Its fingers become three streams of input: the first
// finger of a gesture is the mouse, every finger is a touch point, and finger pairs and quick
// strokes are gestures. A display link pumps the player's frames.
class CTStageView : public ui::View
{
public:
    static constexpr const char* kDidLoadNotification = "CTStageViewDidLoadNotification";
    static constexpr double kHoverSeconds = 0.75;
    static constexpr double kTwoFingerSeconds = 0.5;
    static constexpr double kTransformStartPoints = 20;
    static constexpr double kSwipePoints = 64;
    static constexpr double kSwipeSlackPoints = 32;
    static constexpr int32_t kSwipeGesture = 8;

    // controller: the stage view controller that made the view (not owned).
    CTStageView(const cg::Rect& frame, ui::Responder* controller);
    ~CTStageView() override;

    ui::Responder* controller() const { return controller_; }
    // The stage view controller whose view this is, or null: it pans the stage over the keyboard.
    CTStageViewController* stageViewController() const { return stageViewController_; }

    // The platform player, not owned: whoever made it deletes it after unloadMovie. A player
    // without a View gets one for this view.
    CTPlayer* player() const { return player_; }
    void setPlayer(CTPlayer* player);
    // Where input goes instead of the player (a recorder); null: the player.
    void setInputTarget(StageInputTarget* target) { inputTarget_ = target; }
    void unloadMovie();
    void pause();
    void resume();

    double boundsWidth() const { return bounds().width; }
    double boundsHeight() const { return bounds().height; }
    // Refits the layer and posts kDidLoadNotification.
    void didLoad();
    const cg::Size& contentSize() const { return contentSize_; }
    void setContentSize(int32_t width, int32_t height);
    void setFrame(const cg::Rect& frame) override;
    // The superclass's answer; every web view shown over the stage hears whether the point hit it.
    ui::View* hitTest(const cg::Point& point, const ui::Event* event) override;
    bool autoScalesContent() const { return autoScalesContent_; }
    void setAutoScalesContent(bool autoScales) { autoScalesContent_ = autoScales; }
    void setDelegate(CTStageViewDelegate* delegate) { delegate_ = delegate; }
    void updateOrientation(int64_t orientation) { currentOrientation_ = orientation; }
    int64_t currentOrientation() const { return currentOrientation_; }
    void* displayContext() const { return displayContext_; }
    // The layer is drawn again for the new context.
    void setDisplayContext(void* context)
    {
        displayContext_ = context;
        layer_.setNeedsDisplay();
    }
    void forgetDisplayContext() { displayContext_ = nullptr; }
    bool canBecomeFirstResponder() const override { return true; }

    ca::EAGLLayer& layer() { return layer_; }

    void mouseDown(ui::Touch& touch);
    void mouseMove(ui::Touch& touch);
    void mouseUp(ui::Touch& touch);
    void doubleClick(ui::Touch& touch);

    // A point in pixels of the view into the player's pixels; unchanged unless the stage is
    // full screen with a source rectangle the display list does not scale itself.
    cg::Point convertPointToPlayerPoint(const cg::Point& point) const;
    cg::Point moviePointForTouch(const CTTouchInfo& info) const;
    // Frames the root controller's view: the screen, fitted to the full-screen source
    // rectangle's aspect while the stage is full screen with one.
    void updateFullScreenRect();
    // View points into player coordinates: pixels, full screen, then the content scale.
    cg::Point scaledPoint(const cg::Point& point) const;
    cg::Size scaleFactor() const;

    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

    // The frame pump: a display link, or in the background (or without display links) a timer
    // of a quarter second.
    void startAnimation(bool background);
    void stopAnimation();
    void restartAnimation(bool background);
    bool usesDisplayLink() const { return displayLink_ != nullptr; }
    bool usesAnimationTimer() const { return animationTimer_ != nullptr; }

    const CTGestureState& gestureState() const { return gestureState_; }
    size_t trackedFingers() const { return touchInfo_.size(); }

private:
    // The entry protocol around input when a player is attached; the work is dropped when the
    // runtime refuses entry.
    void enter(const std::function<void()>& work);
    StageInputTarget* target() const;
    // A mouse event of the kind at the touch's movie point.
    void sendMouse(ui::Touch& touch, int32_t kind);
    CTTouchInfo* infoForTouch(const ui::Touch& touch) const;
    void endInfoForTouch(const ui::Touch& touch);
    void hoverTimerDidFire();
    void twoFingerTouchTimerDidFire();
    void scheduleTwoFingerTimer();
    void invalidateTwoFingerTimer();
    void checkForSwipeGesture();
    void updateMultiTouchTransformGesture();
    void endMultiTouchTransformGesture();
    void report(const GestureEventData& data);
    cg::Point truncatedScaledPoint(const cg::Point& point) const;
    void sizeLayerToFit();
    void displayTimerDraw();

    friend class CTStageViewController;

    ui::Responder* controller_;
    CTStageViewController* stageViewController_ = nullptr;
    CTPlayer* player_ = nullptr;
    StageInputTarget* inputTarget_ = nullptr;
    CTTouchInfo* mouseTouchInfo_ = nullptr;
    cg::Size contentSize_;
    void* displayContext_ = nullptr;
    CTStageViewDelegate* delegate_ = nullptr;
    std::shared_ptr<ns::Timer> hoverTimer_;
    std::vector<std::unique_ptr<CTTouchInfo>> touchInfo_;
    bool autoScalesContent_ = true;
    int32_t currentTransformGesture_ = 0;
    std::shared_ptr<ns::Timer> twoFingerTouchTimer_;
    int64_t activeTouchCount_ = 0;
    std::recursive_mutex touchesSyncLock_;
    int64_t touchesEndedRecursionDepth_ = -1;
    bool didRecurseTouchesEnded_ = false;
    bool couldBeTwoFingerTapBegin_ = false;
    bool couldBeTwoFingerTapEnd_ = false;
    bool couldBeSwipe_ = false;
    cg::Point twoFingerTap_;
    CTGestureState gestureState_;
    bool displayLinkSupported_ = true;
    int32_t animationFrameInterval_ = 1;
    std::unique_ptr<ca::DisplayLink> displayLink_;
    std::shared_ptr<ns::Timer> animationTimer_;
    int64_t currentOrientation_ = 0;
    ca::EAGLLayer layer_;
};

} // namespace platform
