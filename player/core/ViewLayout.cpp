// The stage layout after view, scale-mode or full-screen changes, and the "resize" announcement.
#include "player/core/CorePlayer.h"

#include "display/DisplayList.h"
#include "player/core/FrameContent.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"

#include <cmath>

namespace player {

namespace {

constexpr int32_t kTwipsPerPixel = 20;

} // namespace

void CorePlayer::updateViewSize(display::DisplayList* list)
{
    FrameContent::ViewMetrics view;
    bool hasView = frameContent && frameContent->viewMetrics(list, view);
    if (apiVersion < 9 || list->scaleMode == display::DisplayList::NoScale) {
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

void CorePlayer::announceResize(display::DisplayList*)
{
    if (!qvmCore_ || !qvmCore_->stage())
        return;
    qvmCore_->api().dispatchEvent(qvmCore_->stage(), qvmCore_->internStringLatin1("resize"));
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
        if (!list->zoomRect.isEmpty() && list->scaleMode != display::DisplayList::NoScale)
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

} // namespace player
