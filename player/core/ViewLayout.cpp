// The stage layout after view, scale-mode or full-screen changes, and the "resize" announcement.
#include "player/core/CorePlayer.h"

#include "display/DisplayList.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"

#include <algorithm>
#include <cmath>

namespace player {

namespace {

constexpr int32_t kTwipsPerPixel = 20;
constexpr int32_t kShowAllToggleFlag = 0x1000;

} // namespace

void CorePlayer::updateViewSize(display::DisplayList* list)
{
    FrameContent::ViewMetrics view;
    bool hasView = frameContent && frameContent->viewMetrics(list, view);
    if (apiVersion < 9 || list->stageScaleMode() == display::DisplayList::NoScale) {
        double width = view.width;
        double height = view.height;
        if (view.fullScreenState == 0 && list->zoom != 1.0f) {
            width *= list->zoom;
            height *= list->zoom;
        }
        // A full-screen source rectangle is already in content pixels.
        if (fullScreenSourceRect.isEmpty() || view.fullScreenState != 1) {
            width = std::round(width * list->contentScale);
            height = std::round(height * list->contentScale);
        }
        int32_t newWidth = int32_t(width);
        int32_t newHeight = int32_t(height);
        if (hasView && (list->viewWidth == 0 || list->viewHeight == 0 || list->viewWidth != newWidth ||
                        list->viewHeight != newHeight)) {
            list->viewWidth = newWidth;
            list->viewHeight = newHeight;
            refreshFocusRect(list);
            if (!resetting)
                announceResize(list);
            return;
        }
        list->viewWidth = newWidth;
        list->viewHeight = newHeight;
    } else {
        list->viewWidth = rootMovieWidth;
        list->viewHeight = rootMovieHeight;
    }
    refreshFocusRect(list);
}

void CorePlayer::refreshFocusRect(display::DisplayList* list)
{
    display::SObject* owner = list->focusRectOwner;
    if (!owner || destroying || fatalError || list->focusRect.isEmpty())
        return;
    const int32_t bits = owner->aux().auxFlags;
    const bool unset = bits & display::SObjectAuxiliaryData::FocusRectUnset;
    if (!(bits & display::SObjectAuxiliaryData::FocusRectOn) && !(unset && list->focusRectEnabled))
        return;
    list->invalidateFocusRect(owner);
}

void CorePlayer::refreshViews()
{
    if (!frameContent)
        return;
    for (display::DisplayList* list : frameContent->displayLists())
        frameContent->refreshView(list, 1);
}

int32_t CorePlayer::renderMode()
{
    if (renderModeKnown_)
        return renderMode_;
    if (rootPlayer != this) {
        renderMode_ = rootPlayer->renderMode();
        renderModeKnown_ = true;
        return renderMode_;
    }
    std::string mode;
    std::string depthAndStencilText;
    if (!descriptorRenderMode(mode, depthAndStencilText))
        return renderMode_;
    // A descriptor answers once, whatever it holds.
    renderModeKnown_ = true;
    static const char* const names[] = {"auto", "cpu", "gpu", "direct"};
    for (int32_t i = 0; i < 4; ++i) {
        if (mode == names[i]) {
            setRenderMode(i);
            break;
        }
    }
    if (mode == "direct") {
        depthAndStencil = acceptDepthAndStencil(depthAndStencilText == "true");
        depthAndStencilKnown = true;
    }
    return renderMode_;
}

void CorePlayer::setRenderMode(int32_t mode)
{
    if (mode == renderMode_)
        return;
    renderMode_ = mode;
    if (frameContent)
        for (display::DisplayList* list : frameContent->displayLists())
            frameContent->setViewRenderMode(list, mode);
}

void CorePlayer::announceResize(display::DisplayList* list)
{
    if (qvmCore_)
        qvmCore_->dispatchResize(qvmCore_->stage(), list);
}

void CorePlayer::recalcStageLayout(display::DisplayList* list, int32_t reason)
{
    updateViewSize(list);
    FrameContent::ViewMetrics view;
    if (!frameContent || !frameContent->viewMetrics(list, view))
        return;
    if (swfVersion() > 7) {
        list->smoothing = bestQuality;
        list->lowQuality = qualityLevel == 0;
    } else {
        // Older content plays animations at the lower quality unless BEST was asked for.
        display::ScriptPlayer* movie = list->rootMovie ? list->rootMovie : levels;
        list->smoothing = 0;
        list->lowQuality = movie && movie->frameCount() >= 2 ? !bestQuality : 0;
    }
    display::SRECT movieRect{0, rootMovieWidth * kTwipsPerPixel, 0, rootMovieHeight * kTwipsPerPixel};
    if (!fullScreenSourceRect.isEmpty() && view.fullScreenState == 1) {
        list->layoutStage(movieRect, fullScreenSourceRect, qualityLevel, kFullScreenLayoutFlags);
    } else {
        if (!list->zoomRect.isEmpty() && list->stageScaleMode() != display::DisplayList::NoScale)
            movieRect = list->zoomRect;
        list->layoutStage(movieRect, display::SRECT{0, view.width, 0, view.height}, qualityLevel, list->scaleMode);
    }
    if (reason == 1 || reason == 2)
        frameContent->refreshView(list, reason);
}

void CorePlayer::setFullScreenSourceRect(const display::SRECT& rect)
{
    display::SRECT cut = rect;
    if (!cut.isEmpty()) {
        cut.xmax = cut.xmin + std::min(cut.xmax - cut.xmin, kMaxFullScreenSourceSide);
        cut.ymax = cut.ymin + std::min(cut.ymax - cut.ymin, kMaxFullScreenSourceSide);
    }
    bool changed = !(cut == fullScreenSourceRect);
    fullScreenSourceRect = cut;
    if (!changed || !frameContent || frameContent->displayLists().empty())
        return;
    display::DisplayList* main = frameContent->displayLists().front();
    FrameContent::ViewMetrics view;
    if (frameContent->viewMetrics(main, view) && view.fullScreenState != 0)
        recalcStageLayout(main, 2);
}

void CorePlayer::zoomTo(display::DisplayList* list, int32_t width, int32_t height, int32_t centerX, int32_t centerY)
{
    if (paused)
        return;
    if (list->stageScaleMode() == display::DisplayList::NoScale)
        list->scaleMode = (list->scaleMode & ~display::DisplayList::scaleModeMask) | display::DisplayList::ShowAll;
    FrameContent::ViewMetrics view;
    if (frameContent)
        frameContent->viewMetrics(list, view);
    // Never more than one twip to a screen pixel.
    width = std::max(width, view.width);
    height = std::max(height, view.height);
    display::SRECT frame{0, rootMovieWidth * kTwipsPerPixel, 0, rootMovieHeight * kTwipsPerPixel};
    display::SRECT zoom{centerX - width / 2, centerX - width / 2 + width, centerY - height / 2,
                        centerY - height / 2 + height};
    // Back inside the frame; one wider than the frame keeps its left (top) edge at the frame's.
    auto fit = [](int32_t& low, int32_t& high, int32_t frameLow, int32_t frameHigh) {
        if (low < frameLow) {
            high += frameLow - low;
            low = frameLow;
        }
        if (high > frameHigh) {
            int32_t shift = std::min(high - frameHigh, low - frameLow);
            low -= shift;
            high -= shift;
        }
        high = std::min(high, frameHigh);
    };
    fit(zoom.xmin, zoom.xmax, frame.xmin, frame.xmax);
    fit(zoom.ymin, zoom.ymax, frame.ymin, frame.ymax);
    bool empty = zoom.xmax <= zoom.xmin || zoom.ymax <= zoom.ymin;
    bool whole = zoom.xmin <= frame.xmin && zoom.xmax >= frame.xmax && zoom.ymin <= frame.ymin && zoom.ymax >= frame.ymax;
    if (empty || whole) {
        resetZoom(list);
        return;
    }
    list->zoomRect = zoom;
    recalcStageLayout(list, 2);
}

void CorePlayer::zoomBy(display::DisplayList* list, int32_t factor, const display::SPOINT* point)
{
    if (paused)
        return;
    FrameContent::ViewMetrics view;
    if (frameContent)
        frameContent->viewMetrics(list, view);
    display::MATRIX back;
    list->stageMatrix().invert(back, false);
    const int32_t scale = list->pixelScale();
    const display::SRECT visible = back.transformRect(display::SRECT{0, view.width * scale, 0, view.height * scale});
    list->zoomRect = visible;
    display::SPOINT center{(visible.xmin + visible.xmax) / 2, (visible.ymin + visible.ymax) / 2};
    if (point)
        center = back.transformPoint(display::SPOINT{point->x * scale, point->y * scale});
    const auto scaled = [factor](int32_t side) { return int32_t((int64_t(side) * factor + 0x8000) >> 16); };
    zoomTo(list, scaled(visible.xmax - visible.xmin), scaled(visible.ymax - visible.ymin), center.x, center.y);
}

void CorePlayer::resetZoom(display::DisplayList* list)
{
    if (paused)
        return;
    list->zoomRect.setEmpty();
    recalcStageLayout(list, 2);
}

void CorePlayer::toggleShowAll(display::DisplayList* list)
{
    if (paused)
        return;
    if (list->scaleMode & kShowAllToggleFlag) {
        FrameContent::ViewMetrics view;
        if (frameContent)
            frameContent->viewMetrics(list, view);
        list->zoomRect = display::SRECT{0, view.width * kTwipsPerPixel, 0, view.height * kTwipsPerPixel};
    } else {
        list->zoomRect.setEmpty();
        list->scaleMode = (list->scaleMode & ~display::DisplayList::scaleModeMask) | display::DisplayList::NoScale;
    }
    recalcStageLayout(list, 2);
}

void CorePlayer::setDebuggerHold(bool hold)
{
    debuggerHold = hold;
    if (hold && !scriptClockPaused) {
        if (qvmCore_)
            qvmCore_->scriptTimeout().pause();
        scriptClockPaused = true;
    } else if (!hold && scriptClockPaused) {
        if (qvmCore_)
            qvmCore_->scriptTimeout().resume();
        scriptClockPaused = false;
    }
}

} // namespace player
