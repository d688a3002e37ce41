#include "platform/ios/shell/CTStageView.h"

#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"
#include "platform/host/quartz/DisplayLink.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/Touch.h"
#include "platform/host/uikit/ViewController.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTTouchInfo.h"
#include "platform/ios/shell/CTUtilities.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kBackgroundFrameSeconds = 0.25;
constexpr double kForegroundFrameSeconds = 1.0 / 60;

} // namespace

CTStageView::CTStageView(const cg::Rect& frame, ui::Responder* controller) : controller_(controller)
{
    setMultipleTouchEnabled(true);
    setContentScaleFactor(CTUtilities::scale());
    layer_.contentsScale = CTUtilities::scale();
    layer_.opaque = true;
    setFrame(frame);
    displayLinkSupported_ = ui::Device::current().systemVersionNumber() >= 3.1;
    animationFrameInterval_ = 1;
    startAnimation(false);
}

CTStageView::~CTStageView()
{
    stopAnimation();
    if (hoverTimer_)
        hoverTimer_->invalidate();
    invalidateTwoFingerTimer();
}

void CTStageView::setPlayer(CTPlayer* player)
{
    player_ = player;
    if (!player_)
        return;
    player_->stageView = this;
    if (!player_->view())
        CTPlayer::runEntry(player_, [this] { player_->createViewAndWindow(*this); });
}

void CTStageView::unloadMovie()
{
    if (!player_)
        return;
    player_->unloadMovie();
    player_->stageView = nullptr;
    player_ = nullptr;
}

void CTStageView::pause()
{
    if (player_)
        player_->pause();
}

void CTStageView::resume()
{
    if (player_)
        player_->resume();
}

void CTStageView::didLoad()
{
    setFrame(frame());
    ns::NotificationCenter::defaultCenter().post({kDidLoadNotification, this, {}});
}

void CTStageView::setContentSize(int32_t width, int32_t height)
{
    contentSize_ = {double(width), double(height)};
    sizeLayerToFit();
}

ui::View* CTStageView::hitTest(const cg::Point& point, const ui::Event* event)
{
    ui::View* hit = ui::View::hitTest(point, event);
    if (!player_)
        return hit;
    // The list may change while a subview's report runs script.
    const std::vector<StageViewSubview*> subviews = player_->stageViewSubviews;
    for (StageViewSubview* subview : subviews) {
        ui::View* native = subview->nativeView();
        if (!native || native->tag() != StageViewSubview::kWebViewTag || native->superview() != this)
            continue;
        const bool inside = native->pointInside(native->convertPointFromView(point, this), event);
        subview->stageViewHit(inside, inside ? convertPointToView(point, nullptr) : cg::Point {0, 0});
    }
    return hit;
}

void CTStageView::setFrame(const cg::Rect& frame)
{
    View::setFrame(frame);
    sizeLayerToFit();
}

cg::Size CTStageView::scaleFactor() const
{
    // Before the movie tells its size the content is taken as the view's own.
    const double width = contentSize_.width > 0 ? bounds().width / contentSize_.width : 1;
    const double height = contentSize_.height > 0 ? bounds().height / contentSize_.height : 1;
    return {width, height};
}

void CTStageView::sizeLayerToFit()
{
    layer_.boundsWidth = contentSize_.width;
    layer_.boundsHeight = contentSize_.height;
    layer_.positionX = bounds().x + bounds().width / 2;
    layer_.positionY = bounds().y + bounds().height / 2;
    if (autoScalesContent_) {
        const cg::Size factor = scaleFactor();
        layer_.transform = cg::AffineTransform::scale(factor.width, factor.height);
    }
    setBounds({0, 0, bounds().width, bounds().height});
}

cg::Point CTStageView::convertPointToPlayerPoint(const cg::Point& point) const
{
    // The display list here never scales full screen itself, so the source rectangle decides.
    if (!isFullScreen() || !player_ || !player_->view() || player_->fullScreenSourceRect.isEmpty())
        return point;
    const display::SRECT& source = player_->fullScreenSourceRect;
    const ui::Size screen = ui::Screen::main().bounds();
    const double scale = CTUtilities::scale();
    double width = screen.width * scale, height = screen.height * scale;
    if (CTUtilities::isLandscape(ui::Application::shared().statusBarOrientation()))
        std::swap(width, height);
    const double factor = std::min(width / (source.xmax - source.xmin), height / (source.ymax - source.ymin));
    return {double(lrintf(float(point.x / factor))), double(lrintf(float(point.y / factor)))};
}

void CTStageView::updateFullScreenRect()
{
    const ui::Window* shown = window();
    ui::ViewController* controller = shown ? shown->rootViewController() : nullptr;
    ui::View* root = controller ? controller->view() : nullptr;
    if (!root)
        return;
    const double version = ui::Device::current().systemVersionNumber();
    const ui::Size screen = version < 7 ? ui::Screen::main().applicationFrame() : ui::Screen::main().bounds();
    cg::Rect rect = transform().applyToRect({0, 0, screen.width, screen.height});
    if (isFullScreen() && player_ && !player_->fullScreenSourceRect.isEmpty()) {
        const display::SRECT& source = player_->fullScreenSourceRect;
        // Below iOS 8 the screen stays portrait under a landscape interface.
        const bool turned = version < 8 && CTUtilities::isLandscape(ui::Application::shared().statusBarOrientation());
        if (turned)
            rect = {rect.y, rect.x, rect.height, rect.width};
        const double sourceWidth = source.xmax - source.xmin, sourceHeight = source.ymax - source.ymin;
        if (rect.width / sourceWidth < rect.height / sourceHeight) {
            const double height = std::rint(sourceHeight * rect.width / sourceWidth);
            rect.y += (rect.height - height) / 2;
            rect.height = height;
        } else {
            const double width = std::rint(sourceWidth * rect.height / sourceHeight);
            rect.x += (rect.width - width) / 2;
            rect.width = width;
        }
        if (turned)
            rect = {rect.y, rect.x, rect.height, rect.width};
    }
    root->setFrame(rect);
}

cg::Point CTStageView::scaledPoint(const cg::Point& point) const
{
    const double scale = CTUtilities::scale();
    const cg::Point pixels = convertPointToPlayerPoint({point.x * scale, point.y * scale});
    const cg::Size factor = scaleFactor();
    return {pixels.x / factor.width, pixels.y / factor.height};
}

cg::Point CTStageView::truncatedScaledPoint(const cg::Point& point) const
{
    const cg::Point scaled = scaledPoint({std::trunc(point.x), std::trunc(point.y)});
    return {std::trunc(scaled.x), std::trunc(scaled.y)};
}

cg::Point CTStageView::moviePointForTouch(const CTTouchInfo& info) const
{
    return scaledPoint(info.currentPointInView(*this));
}

void CTStageView::enter(const std::function<void()>& work)
{
    if (player_)
        CTPlayer::runEntry(player_, work);
    else
        work();
}

StageInputTarget* CTStageView::target() const
{
    if (inputTarget_)
        return inputTarget_;
    return player_;
}

CTTouchInfo* CTStageView::infoForTouch(const ui::Touch& touch) const
{
    for (const auto& info : touchInfo_) {
        if (&info->touch() == &touch)
            return info.get();
    }
    return nullptr;
}

void CTStageView::mouseDown(ui::Touch& touch)
{
    sendMouse(touch, StageInputTarget::kMouseDown);
}

void CTStageView::mouseMove(ui::Touch& touch)
{
    sendMouse(touch, StageInputTarget::kMouseMove);
}

void CTStageView::mouseUp(ui::Touch& touch)
{
    sendMouse(touch, StageInputTarget::kMouseUp);
}

void CTStageView::sendMouse(ui::Touch& touch, int32_t kind)
{
    CTTouchInfo* info = infoForTouch(touch);
    if (!info)
        return;
    const cg::Point point = moviePointForTouch(*info);
    enter([&] {
        if (StageInputTarget* to = target())
            to->mouseEvent(kind, int32_t(point.x), int32_t(point.y));
    });
}

void CTStageView::doubleClick(ui::Touch& touch)
{
    CTTouchInfo* info = infoForTouch(touch);
    if (!info)
        return;
    const cg::Point point = moviePointForTouch(*info);
    enter([&] {
        if (StageInputTarget* to = target())
            to->doubleClick(int32_t(point.x), int32_t(point.y));
    });
}

void CTStageView::report(const GestureEventData& data)
{
    if (StageInputTarget* to = target())
        to->gestureEvent(data);
}

void CTStageView::scheduleTwoFingerTimer()
{
    invalidateTwoFingerTimer();
    twoFingerTouchTimer_ = ns::Timer::scheduled(kTwoFingerSeconds, false, [this](ns::Timer&) { enter([this] { twoFingerTouchTimerDidFire(); }); });
}

void CTStageView::invalidateTwoFingerTimer()
{
    if (twoFingerTouchTimer_)
        twoFingerTouchTimer_->invalidate();
    twoFingerTouchTimer_.reset();
}

void CTStageView::twoFingerTouchTimerDidFire()
{
    twoFingerTouchTimer_.reset();
    couldBeTwoFingerTapBegin_ = false;
    couldBeTwoFingerTapEnd_ = false;
}

void CTStageView::hoverTimerDidFire()
{
    hoverTimer_.reset();
    if (!mouseTouchInfo_)
        return;
    if (delegate_)
        delegate_->touchDidHover(*this, mouseTouchInfo_->touch());
    mouseTouchInfo_ = nullptr;
}

void CTStageView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event)
{
    enter([&] {
        if (event.touchesForView(this).size() == touches.size()) {
            std::lock_guard<std::recursive_mutex> locked(touchesSyncLock_);
            activeTouchCount_ = 0;
            touchInfo_.clear();
            mouseTouchInfo_ = nullptr;
        }
        ui::TouchSet began = touches;
        std::stable_sort(began.begin(), began.end(), [](const ui::Touch* a, const ui::Touch* b) { return a->timestamp < b->timestamp; });
        for (ui::Touch* touch : began) {
            const bool mouse = touchInfo_.empty();
            touchInfo_.push_back(std::make_unique<CTTouchInfo>(*touch, *this));
            CTTouchInfo& info = *touchInfo_.back();
            info.setMouse(mouse);
            if (mouse) {
                mouseTouchInfo_ = &info;
                if (delegate_ && delegate_->touchMayHover(*this, *touch)) {
                    if (hoverTimer_)
                        hoverTimer_->invalidate();
                    hoverTimer_ = ns::Timer::scheduled(kHoverSeconds, false, [this](ns::Timer&) { enter([this] { hoverTimerDidFire(); }); });
                } else {
                    mouseDown(*touch);
                }
            }
            if (StageInputTarget* to = target())
                to->touchEvent(info.currentTouchEventData());
        }
        if (touchInfo_.size() == 1) {
            couldBeTwoFingerTapBegin_ = true;
            couldBeSwipe_ = true;
            scheduleTwoFingerTimer();
        } else {
            invalidateTwoFingerTimer();
            couldBeTwoFingerTapBegin_ = false;
            couldBeSwipe_ = false;
            if (touchInfo_.size() == 2)
                couldBeTwoFingerTapEnd_ = true;
        }
        std::lock_guard<std::recursive_mutex> locked(touchesSyncLock_);
        activeTouchCount_ += int64_t(touches.size());
    });
}

void CTStageView::touchesMoved(const ui::TouchSet& touches, const ui::Event&)
{
    enter([&] {
        bool transformInputMoved = false;
        for (ui::Touch* touch : touches) {
            CTTouchInfo* info = infoForTouch(*touch);
            if (!info)
                continue;
            if (info == mouseTouchInfo_) {
                mouseMove(*touch);
                if (couldBeSwipe_)
                    checkForSwipeGesture();
            }
            if (StageInputTarget* to = target())
                to->touchEvent(info->currentTouchEventData());
            transformInputMoved = transformInputMoved || info->isTransformGestureInput();
        }
        if (touchInfo_.size() != 2)
            return;
        if (transformInputMoved) {
            updateMultiTouchTransformGesture();
        } else if (currentTransformGesture_ == 0 &&
                   (touchInfo_[0]->motionDistance() > kTransformStartPoints || touchInfo_[1]->motionDistance() > kTransformStartPoints)) {
            gestureState_.begin();
            updateMultiTouchTransformGesture();
            touchInfo_[0]->setTransformGestureInput(true);
            touchInfo_[1]->setTransformGestureInput(true);
        }
    });
}

void CTStageView::endInfoForTouch(const ui::Touch& touch)
{
    auto found = std::find_if(touchInfo_.begin(), touchInfo_.end(), [&](const auto& info) { return &info->touch() == &touch; });
    if (found == touchInfo_.end())
        return;
    if (StageInputTarget* to = target())
        to->touchEvent((*found)->currentTouchEventData());
    if (mouseTouchInfo_ == found->get())
        mouseTouchInfo_ = nullptr;
    touchInfo_.erase(found);
}

void CTStageView::touchesEnded(const ui::TouchSet& touches, const ui::Event&)
{
    enter([&] {
        std::lock_guard<std::recursive_mutex> locked(touchesSyncLock_);
        if (touchesEndedRecursionDepth_++ >= 0)
            didRecurseTouchesEnded_ = true;
        if (activeTouchCount_ > 0) {
            activeTouchCount_ -= int64_t(touches.size());
            if (hoverTimer_) {
                hoverTimer_->invalidate();
                hoverTimer_.reset();
                if (mouseTouchInfo_)
                    mouseDown(mouseTouchInfo_->touch());
            }
            if (couldBeTwoFingerTapBegin_) {
                invalidateTwoFingerTimer();
                couldBeTwoFingerTapBegin_ = false;
            } else if (touchInfo_.size() == 2) {
                const cg::Point first = touchInfo_[0]->initialPoint(), second = touchInfo_[1]->initialPoint();
                twoFingerTap_ = {(first.x + second.x) / 2, (first.y + second.y) / 2};
                couldBeTwoFingerTapEnd_ = true;
                scheduleTwoFingerTimer();
            }
            for (ui::Touch* touch : touches) {
                CTTouchInfo* info = infoForTouch(*touch);
                if (!info)
                    continue;
                if (info == mouseTouchInfo_) {
                    mouseUp(*touch);
                    if (touch->tapCount == 2)
                        doubleClick(*touch);
                    mouseTouchInfo_ = nullptr;
                }
                if (didRecurseTouchesEnded_ && activeTouchCount_ < 1)
                    break;
                if (info->isTransformGestureInput())
                    endMultiTouchTransformGesture();
                else if (currentTransformGesture_ == kSwipeGesture)
                    currentTransformGesture_ = 0;
                endInfoForTouch(*touch);
            }
            if (couldBeTwoFingerTapEnd_ && touchInfo_.empty()) {
                invalidateTwoFingerTimer();
                couldBeTwoFingerTapEnd_ = false;
                GestureEventData data;
                data.type = "gestureTwoFingerTap";
                data.phase = GestureEventData::kAll;
                data.transform = false;
                const cg::Point local = truncatedScaledPoint(twoFingerTap_);
                data.localX = int32_t(local.x);
                data.localY = int32_t(local.y);
                report(data);
            }
            if (activeTouchCount_ < 1) {
                activeTouchCount_ = 0;
                touchInfo_.clear();
                mouseTouchInfo_ = nullptr;
            }
        }
        if (touchesEndedRecursionDepth_-- <= 0)
            didRecurseTouchesEnded_ = false;
    });
}

void CTStageView::touchesCancelled(const ui::TouchSet& touches, const ui::Event& event)
{
    touchesEnded(touches, event);
}

void CTStageView::checkForSwipeGesture()
{
    if (touchInfo_.empty())
        return;
    const CTTouchInfo& info = *touchInfo_.front();
    const cg::Point now = info.currentPoint(), then = info.initialPoint();
    const double dx = now.x - then.x, dy = now.y - then.y;
    GestureEventData data;
    if (std::fabs(dx) >= kSwipePoints && std::fabs(dy) <= kSwipeSlackPoints) {
        data.offsetX = dx > 0 ? 1 : -1;
    } else if (std::fabs(dy) >= kSwipePoints && std::fabs(dx) <= kSwipeSlackPoints) {
        data.offsetY = dy > 0 ? 1 : -1;
    } else {
        return;
    }
    couldBeTwoFingerTapBegin_ = false;
    invalidateTwoFingerTimer();
    currentTransformGesture_ = kSwipeGesture;
    data.type = "gestureSwipe";
    data.phase = GestureEventData::kAll;
    data.transform = true;
    const cg::Point local = truncatedScaledPoint(then);
    data.localX = int32_t(local.x);
    data.localY = int32_t(local.y);
    report(data);
    couldBeSwipe_ = false;
    currentTransformGesture_ = 0;
}

void CTStageView::updateMultiTouchTransformGesture()
{
    const CTTouchInfo& first = *touchInfo_[0];
    const CTTouchInfo& second = *touchInfo_[1];
    gestureState_.addTransform(CTTransform(first, second, bounds().height));
    GestureEventData data;
    data.transform = true;
    data.phase = GestureEventData::kUpdate;
    const cg::Point local = truncatedScaledPoint(
        {(first.initialPoint().x + second.initialPoint().x) / 2, (first.initialPoint().y + second.initialPoint().y) / 2});
    data.localX = int32_t(local.x);
    data.localY = int32_t(local.y);
    float value = 0;
    uint8_t stage = 0;
    if (gestureState_.hasZoom(value, stage)) {
        data.type = "gestureZoom";
        data.scaleX = data.scaleY = value;
        data.phase = stage;
        report(data);
    }
    if (gestureState_.hasRotation(value, stage)) {
        data.type = "gestureRotate";
        data.rotation = value;
        data.phase = stage;
        report(data);
    }
    cg::Point pan;
    if (gestureState_.hasPan(pan, stage)) {
        data.type = "gesturePan";
        data.offsetX = float(pan.x);
        data.offsetY = float(pan.y);
        data.phase = stage;
        report(data);
    }
}

void CTStageView::endMultiTouchTransformGesture()
{
    gestureState_.end();
    if (touchInfo_.size() == 2)
        updateMultiTouchTransformGesture();
    for (const auto& info : touchInfo_)
        info->setTransformGestureInput(false);
    currentTransformGesture_ = 0;
    couldBeTwoFingerTapBegin_ = false;
    couldBeTwoFingerTapEnd_ = false;
}

void CTStageView::startAnimation(bool background)
{
    if (displayLink_ || animationTimer_)
        return;
    if (displayLinkSupported_ && !background) {
        displayLink_ = std::make_unique<ca::DisplayLink>([this](ca::DisplayLink&) { displayTimerDraw(); });
        displayLink_->setFrameInterval(animationFrameInterval_);
        displayLink_->addToRunLoop(ns::RunLoop::current(), ns::RunLoop::kDefaultMode);
        return;
    }
    const double seconds = animationFrameInterval_ * (background ? kBackgroundFrameSeconds : kForegroundFrameSeconds);
    animationTimer_ = ns::Timer::scheduled(seconds, true, [this](ns::Timer&) { displayTimerDraw(); });
}

void CTStageView::stopAnimation()
{
    if (displayLink_)
        displayLink_->invalidate();
    displayLink_.reset();
    if (animationTimer_)
        animationTimer_->invalidate();
    animationTimer_.reset();
}

void CTStageView::restartAnimation(bool background)
{
    stopAnimation();
    startAnimation(background);
}

void CTStageView::displayTimerDraw()
{
    if (player_)
        player_->frameTick();
}

} // namespace platform
