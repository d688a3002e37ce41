// The stage layout after view, scale-mode or full-screen changes, and the "resize" announcement.
#include "player/core/CorePlayer.h"

#include "display/DisplayList.h"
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
            if (!resetting)
                announceResize(list);
            return;
        }
        list->viewWidth = newWidth;
        list->viewHeight = newHeight;
        return;
    }
    list->viewWidth = rootMovieWidth;
    list->viewHeight = rootMovieHeight;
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
        list->smoothing = qualityLevel > 0;
        list->lowQuality = qualityLevel == 0;
    } else {
        list->smoothing = 0;
        list->lowQuality = 0;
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
