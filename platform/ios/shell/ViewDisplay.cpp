// The display half of the View: the display context's life, the way dirty regions reach the
// screen, and the stage videos' plane slots.

#include "display/DisplayList.h"
#include "display/ScriptPlayer.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/SoftwareVideoPlane.h"
#include "platform/ios/shell/TextEditController.h"
#include "platform/ios/shell/VideoPlane.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "platform/ios/shell/ViewDisplayContext.h"
#include "player/ScopedLock.h"
#include "player/core/CTGlobals.h"
#include "render/gpu/PlatformSurface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace platform::coreplayer {

namespace {

int32_t rectWidth(const display::SRECT& rect)
{
    return rect.isEmpty() ? 0 : rect.xmax - rect.xmin;
}

int32_t rectHeight(const display::SRECT& rect)
{
    return rect.isEmpty() ? 0 : rect.ymax - rect.ymin;
}

const player::CTGlobals* globalsOf(const CTPlayer* player)
{
    return player ? player->globals() : nullptr;
}

bool forceSoftwareVideo(const CTPlayer* player)
{
    const player::CTGlobals* globals = globalsOf(player);
    return globals && globals->forceSoftwareVideo;
}

// Holds a display context's GPU lock for one job.
class GPULockHolder
{
public:
    GPULockHolder(ViewDisplayContext& context, int32_t reason, const void* holder) : lock_(context.gpuLock())
    {
        if (lock_)
            lock_->lock(reason, holder);
    }
    ~GPULockHolder()
    {
        if (lock_)
            lock_->unlock();
    }
    GPULockHolder(const GPULockHolder&) = delete;
    GPULockHolder& operator=(const GPULockHolder&) = delete;

private:
    DisplayGPULock* lock_;
};

constexpr int32_t kLockReasonPresent = 4;
constexpr int32_t kLockReasonPlaneLayout = 20;

} // namespace

std::unique_ptr<ViewDisplayContext> View::createDisplayContext(const display::SRECT& size)
{
    if (rectWidth(size) == 0 || rectHeight(size) == 0)
        return nullptr;
    const player::CTGlobals* globals = globalsOf(player_);
    uint32_t mode = renderMode_;
    if (mode == kGpu || (mode == kAuto && globals && globals->directRendering))
        mode = kDirect;
    fullScreenScalingAllowed_ = !(globals && globals->noFullScreenScaling);
    const bool fullScreen = client_->isFullScreen();
    display::SRECT screen {0, rectWidth(size), 0, rectHeight(size)};
    if (player_) {
        int32_t width = 0, height = 0;
        player_->getScreenPixelSize(width, height);
        if (fullScreen)
            screen = {0, width, 0, height};
    }
    ViewDisplayContext* context = nullptr;
    if (fullScreenScalingAllowed_ && (mode == kDirect || (fullScreen && mode == kAuto)))
        context = client_->createDisplayContext(true, mode, size, screen);
    if (!context)
        context = client_->createDisplayContext(false, mode, size, screen);
    return std::unique_ptr<ViewDisplayContext>(context);
}

void View::attachDisplayContext(std::unique_ptr<ViewDisplayContext> context)
{
    {
        player::ScopedLock locked(displayLock_.section);
        displayContext_ = std::move(context);
        displayList_->displayContext = displayContext_.get();
    }
    player_->notifyGPUContextChanged();
    player_->recalcStageLayout(displayList_, 0);
    displayList_->invalidateAll();
    // The new context's slots are empty until the planes are laid out again.
    stageVideosDirty_ = true;
    if (!creatingDisplay_ && stageVideoServices_)
        stageVideoServices_->dispatchAvailability(*displayList_, stageVideoPlaneCount() > 0);
}

bool View::ensureDisplay(bool render)
{
    if (!player_ || player_->destroying || player_->quitIssued)
        return false;
    display::SRECT rect;
    client_->getDisplayRect(rect);
    if (displayContext_) {
        gpuNotice();
        if (!displayContext_->backingSurfaceValid()) {
            destroyDisplay();
        } else {
            const int32_t width = rectWidth(rect), height = rectHeight(rect);
            if (width < 1 || height < 1)
                return false;
            int32_t screenWidth = width, screenHeight = height;
            if (client_->isFullScreen())
                player_->getScreenPixelSize(screenWidth, screenHeight);
            if (displayContext_->needsResize(width, height, screenWidth, screenHeight)) {
                if (displayContext_->resize(width, height, screenWidth, screenHeight)) {
                    displayContext_->forceResize = false;
                    displayContext_->rebuildBacking = false;
                    displayList_->displayContext = displayContext_.get();
                    player_->recalcStageLayout(displayList_, 0);
                    displayList_->invalidateAll();
                    resizedInPass_ = true;
                    if (rendersThroughWindowSurface()) {
                        const display::SRECT whole {0, width, 0, height};
                        player_->windowSurface->invalidateRects(&whole, 1);
                    }
                } else {
                    destroyDisplay();
                }
            }
        }
    }
    if (!displayContext_) {
        if (client_->isFullScreen() && displayList_->gpuRenderer) {
            int32_t width = 0, height = 0;
            player_->getScreenPixelSize(width, height);
            rect = {0, width, 0, height};
        }
        std::unique_ptr<ViewDisplayContext> context = createDisplayContext(rect);
        if (!context || !context->backingSurfaceValid()) {
            destroyDisplay();
            return false;
        }
        attachDisplayContext(std::move(context));
    }
    if (!client_->canRender())
        return false;
    if (render) {
        (void)client_->isFullScreen();
        displayList_->render();
    }
    return client_->renderFrame();
}

void View::destroyDisplay()
{
    gpuNotice();
    // Nothing was ready that could be going.
    if (displayContext_ && player_)
        player_->releaseGPUResources();
    if (stage3D_ && stage3D_->hasContext3D())
        stage3D_->disposeContext3D(true);
    std::unique_ptr<ViewDisplayContext> old;
    {
        player::ScopedLock locked(displayLock_.section);
        old = std::move(displayContext_);
        if (displayList_) {
            displayList_->displayContext = nullptr;
            displayList_->invalidateAll();
        }
    }
}

std::unique_ptr<render::PlatformSurface> View::createRenderSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags)
{
    constexpr uint32_t kPlainSurface = 0x100;
    if (displayContext_)
        return displayContext_->createTextureSurface(width, height, pixelFormat, flags);
    return (flags & kPlainSurface) ? client_->createRenderSurface(width, height, pixelFormat, flags) : nullptr;
}

void View::forceDisplayRebuild()
{
    if (displayContext_ && displayContext_->hasGPURenderer()) {
        displayContext_->forceResize = true;
        displayContext_->rebuildBacking = true;
    }
}

void View::invalidateDirtyRegions()
{
    if (displayContext_ && displayContext_->planesNeedRedraw() && client_->isFirstRender())
        displayContext_->invalidateUnderPlanes(*displayList_);
    invalidateVideoPlane();
    display::SRECT rects[4];
    const int32_t count = displayList_->collectPresentRects(rects);
    if (count > 0 && drawsWhileClosing()) {
        for (int32_t i = 0; i < count; ++i)
            client_->invalidate(rects[i]);
    }
    displayList_->clearPresentRects();
}

void View::render()
{
    if (displayContext_ && displayContext_->wantsPlaneUpdate()) {
        GPULockHolder locked(*displayContext_, kLockReasonPlaneLayout, this);
        layoutStageVideos();
        displayContext_->endPlaneUpdate();
    }
    if (player_ && player_->renderingSuppressed())
        return;
    if (client_->isFirstRender()) {
        client_->createDisplay();
        return;
    }
    display::SRECT rects[4];
    if (displayContext_ && displayContext_->planesNeedRedraw())
        displayContext_->invalidateUnderPlanes(*displayList_);
    invalidateVideoPlane();
    const int32_t count = displayList_->collectPresentRects(rects);
    if (count > 0 && rendersThroughWindowSurface()) {
        player_->windowSurface->invalidateRects(rects, count);
        displayList_->clearPresentRects();
    } else if (count > 0) {
        renderDirtyRects(*displayList_, count, rects);
    } else if (displayContext_ && displayContext_->planesNeedRedraw()) {
        ensureDisplay(false);
        presentFrame();
    }
}

bool View::renderStage()
{
    if (!displayContext_ && !(player_ && player_->softwareStage))
        return false;
    render();
    return displayContext_ != nullptr;
}

bool View::rendersThroughWindowSurface() const
{
    return (renderMode_ == kWindowless || renderMode_ == kTransparent) && player_ && player_->windowSurface;
}

void View::invalidateVideoPlane()
{
    if (!videoPlane_ || !videoPlane_->isActive())
        return;
    const VideoPlane::Rect& rect = videoPlane_->destRect();
    const int64_t scale = displayList_->pixelScale();
    const int64_t edges[4] = {rect.xMin * scale, rect.xMax * scale, rect.yMin * scale, rect.yMax * scale};
    for (int64_t edge : edges)
        if (edge < INT32_MIN || edge > INT32_MAX)
            return;
    displayList_->invalidateRect({int32_t(edges[0]), int32_t(edges[1]), int32_t(edges[2]), int32_t(edges[3])});
}

void View::renderDirtyRects(display::DisplayList& list, int32_t count, const display::SRECT* rects)
{
    display::SRECT merged = rects[0];
    if (list.gpuRenderer) {
        for (int32_t i = 1; i < count; ++i)
            merged = display::rectUnion(merged, rects[i]);
        rects = &merged;
        count = 1;
    }
    client_->beginRenderRects();
    if (displayContext_ && !displayContext_->keepsContent())
        list.invalidateAll();
    bool drawn = false;
    if (drawsWhileClosing()) {
        resizedInPass_ = false;
        for (int32_t i = 0; i < count; ++i)
            drawn = renderRect(rects[i], false) || drawn;
        // The pass's rectangles were chosen before the resize: the rest of the new backing must show too.
        if (std::exchange(resizedInPass_, false) && displayContext_)
            drawn = renderRect({0, displayContext_->backingWidth(), 0, displayContext_->backingHeight()}, false) || drawn;
    }
    if (drawn && displayContext_)
        presentFrame();
    list.clearPresentRects();
    followEditedField();
}

bool View::drawsWhileClosing()
{
    return !player_->destroying || std::exchange(player_->redrawWhileClosing, false);
}

void View::followEditedField()
{
    TextEditServices* services = player_ ? player_->textEditServices : nullptr;
    text::RichEdit* field = services ? services->focusedEditText(*this) : nullptr;
    if (!field || !client_->editTextNeedsNewGlobalBounds(field)) {
        followedField_ = nullptr;
        return;
    }
    const display::SRECT bounds = services->boundsInStage(*field);
    const bool moved = field == followedField_ && !(bounds == followedFieldBounds_);
    followedField_ = field;
    followedFieldBounds_ = bounds;
    if (moved)
        client_->onEditTextGlobalBoundsChanged(field, bounds);
}

bool View::renderRect(const display::SRECT& rect, bool present)
{
    if (present && displayContext_ && !displayContext_->keepsContent())
        displayList_->invalidateAll();
    if (ensureDisplay(true) && displayContext_) {
        const display::SRECT surface {0, displayContext_->backingWidth(), 0, displayContext_->backingHeight()};
        const display::SRECT area = display::rectIntersect(surface, rect);
        if (area.isEmpty() || area.xmin >= area.xmax || area.ymin >= area.ymax) {
            if (present)
                presentFrame();
            return true;
        }
        displayContext_->drawRegion(area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin);
    } else if (!displayContext_) {
        client_->renderWithoutDisplay(displayList_->renderRoot()->stageRect);
    }
    if (present)
        presentFrame();
    return true;
}

void View::presentFrame()
{
    if (!displayContext_ || !displayContext_->backingSurfaceValid())
        return;
    {
        GPULockHolder locked(*displayContext_, kLockReasonPresent, this);
        layoutStageVideos();
        displayContext_->present();
    }
    displayContext_->endPlaneUpdate();
}

std::unique_ptr<VideoPlane> View::createVideoPlane()
{
    {
        player::ScopedLock locked(displayLock_.section);
        if (displayContext_ && !forceSoftwareVideo(player_)) {
            if (std::unique_ptr<VideoPlane> plane = displayContext_->createVideoPlane())
                return plane;
        }
    }
    return std::make_unique<SoftwareVideoPlane>(&planeOwner_, globalsOf(player_), nullptr);
}

VideoPlaneOwner::Rect View::PlaneOwner::clientRect() const
{
    display::SRECT rect;
    if (view_.client_)
        view_.client_->getClientRect(rect);
    return rect.isEmpty() ? Rect {} : Rect {rect.xmin, rect.xmax, rect.ymin, rect.ymax};
}

bool View::PlaneOwner::isFullScreen() const
{
    return view_.client_ && view_.client_->isFullScreen();
}

VideoPlaneOwner::Rect View::PlaneOwner::fullScreenSourceRect() const
{
    const display::SRECT& source = view_.player_->fullScreenSourceRect;
    return source.isEmpty() ? Rect {VideoPlane::kEmpty, 0, 0, 0} : Rect {source.xmin, source.xmax, source.ymin, source.ymax};
}

bool View::PlaneOwner::hasGpuRenderer() const
{
    return view_.displayList_ && view_.displayList_->gpuRenderer;
}

int32_t View::stageVideoPlaneCount()
{
    if (!stageVideoServices_)
        return 0;
    if (displayContext_ && !forceSoftwareVideo(player_))
        return std::max(displayContext_->videoPlaneCount(), 0);
    return forceSoftwareVideo(player_) || player_->swfVersion() >= 26 ? 1 : 0;
}

int32_t View::stageVideoUnavailableReason()
{
    // Forced software video is the runtime's setting that keeps hardware video off.
    return forceSoftwareVideo(player_) ? 2 : 1;
}

std::string View::stageVideoDriver()
{
    if (forceSoftwareVideo(player_) || !displayContext_ || displayContext_->videoPlaneCount() <= 0)
        return "software";
    return "hardware";
}

bool View::updateStageVideos()
{
    if (!displayContext_) {
        creatingDisplay_ = true;
        ensureDisplay(false);
    }
    const int32_t count = stageVideoPlaneCount();
    if (count != stageVideoCount_) {
        destroyStageVideos();
        stageVideoCount_ = count;
        stageVideosDirty_ = true;
        for (int32_t i = 0; i < count; ++i)
            stageVideos_.insert(stageVideos_.begin(), stageVideoServices_->createStageVideo(*displayList_));
    }
    creatingDisplay_ = false;
    return count > 0;
}

void View::destroyStageVideos()
{
    // The planes go with their videos: no slot may keep one.
    clearPlaneSlots(stageVideoCount_);
    for (const std::unique_ptr<StageVideo>& video : stageVideos_)
        video->dispose();
    stageVideos_.clear();
    stageVideoCount_ = 0;
}

void View::clearPlaneSlots(int32_t count)
{
    for (int32_t slot = 0; slot < count; ++slot) {
        if (displayContext_)
            displayContext_->setVideoPlane(slot, nullptr);
    }
    if (count > 0)
        videoPlane_ = nullptr;
}

void View::layoutStageVideos()
{
    if (!stageVideosDirty_)
        return;
    stageVideosDirty_ = false;
    displayList_->invalidateAll();
    if (!displayContext_)
        ensureDisplay(false);
    bool shown = false;
    if (updateStageVideos()) {
        struct Entry
        {
            VideoPlane* plane;
            int32_t depth;
            size_t index;
            StageVideo* video;
        };
        std::vector<Entry> entries;
        for (size_t i = 0; i < stageVideos_.size(); ++i) {
            StageVideo& video = *stageVideos_[i];
            VideoPlane* plane = video.plane();
            if (!plane)
                continue;
            double x = 0, y = 0, width = 0, height = 0;
            video.viewport(x, y, width, height);
            const display::SRECT rect = stageVideoRectInView(x, y, width, height, video.enabled());
            plane->setViewport({rect.xmin, rect.xmax, rect.ymin, rect.ymax});
            double zoomX = 1, zoomY = 1, panX = 0, panY = 0;
            video.zoomAndPan(zoomX, zoomY, panX, panY);
            plane->setZoomAndPan(zoomX, zoomY, panX, panY);
            shown = shown || (rect.xmin < rect.xmax && rect.ymin < rect.ymax);
            entries.push_back({plane, video.depth(), i, &video});
        }
        // Lower depths take the lower slots; equal depths keep their list order.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.depth != b.depth ? a.depth < b.depth : a.index < b.index; });
        for (size_t k = 0; k < entries.size(); ++k) {
            const int32_t slot = int32_t(k);
            entries[k].video->setLayerOrder(slot);
            const bool taken = displayContext_ && displayContext_->setVideoPlane(slot, entries[k].plane);
            if ((!taken || forceSoftwareVideo(player_)) && slot == 0)
                videoPlane_ = entries[k].plane;
            entries[k].plane->update(false);
        }
        for (int32_t slot = int32_t(entries.size()); slot < stageVideoCount_; ++slot) {
            if (displayContext_)
                displayContext_->setVideoPlane(slot, nullptr);
            if (slot == 0)
                videoPlane_ = nullptr;
        }
        planesInUse_ = stageVideoCount_;
    } else {
        clearPlaneSlots(planesInUse_);
        planesInUse_ = 0;
    }
    if (stageVideoServices_) {
        stageVideoServices_->videosShown(*displayList_, shown);
        stageVideoServices_->dispatchPendingEvents(*displayList_);
    }
}

display::SRECT View::stageVideoRectInView(double x, double y, double width, double height, bool enabled) const
{
    if (width <= 0 || height <= 0 || !enabled)
        return {0, 0, 0, 0};
    const display::MATRIX& m = displayList_->stageMatrix();
    // Pixels map to pixels: the stage matrix takes twips to sub-pixels.
    const double unit = m.isFloat() ? 20.0 : 20.0 / 65536.0;
    const double a = (m.isFloat() ? m.fa() : m.a) * unit, b = (m.isFloat() ? m.fb() : m.b) * unit;
    const double c = (m.isFloat() ? m.fc() : m.c) * unit, d = (m.isFloat() ? m.fd() : m.d) * unit;
    const double scale = displayList_->pixelScale();
    const double cornersX[4] = {x, x + width, x, x + width};
    const double cornersY[4] = {y, y, y + height, y + height};
    double left = 0, right = 0, top = 0, bottom = 0;
    for (int i = 0; i < 4; ++i) {
        const double mappedX = (a * cornersX[i] + c * cornersY[i] + m.tx) / scale;
        const double mappedY = (b * cornersX[i] + d * cornersY[i] + m.ty) / scale;
        left = i == 0 ? mappedX : std::min(left, mappedX);
        right = i == 0 ? mappedX : std::max(right, mappedX);
        top = i == 0 ? mappedY : std::min(top, mappedY);
        bottom = i == 0 ? mappedY : std::max(bottom, mappedY);
    }
    return {int32_t(std::lround(left)), int32_t(std::lround(right)), int32_t(std::lround(top)), int32_t(std::lround(bottom))};
}

StageVideo* View::stageVideoAt(int32_t index) const
{
    return index >= 0 && size_t(index) < stageVideos_.size() ? stageVideos_[size_t(index)].get() : nullptr;
}

void View::showStageVideoPicture(int32_t index, const uint8_t* pixels, int32_t width, int32_t height, ptrdiff_t rowBytes)
{
    StageVideo* video = stageVideoAt(index);
    if (VideoPlane* plane = video ? video->plane() : nullptr)
        plane->showPicture(pixels, width, height, rowBytes);
}

StageVideo* View::findStageVideoForSource(const display::SObject* object) const
{
    for (const std::unique_ptr<StageVideo>& video : stageVideos_) {
        if (video->displayObject() == object)
            return video.get();
    }
    return nullptr;
}

StageVideo* View::findStageVideoForPlane(const VideoPlane* plane) const
{
    for (const std::unique_ptr<StageVideo>& video : stageVideos_) {
        if (video->plane() == plane)
            return video.get();
    }
    return nullptr;
}

void View::markStageVideosDirty(bool invalidate)
{
    stageVideosDirty_ = true;
    if (invalidate)
        displayList_->invalidateAll();
}

void View::releaseStageVideoPlane(const StageVideo* video)
{
    for (size_t i = 0; i < stageVideos_.size(); ++i) {
        if (stageVideos_[i].get() != video)
            continue;
        if (displayContext_)
            displayContext_->setVideoPlane(int32_t(i), nullptr);
        if (i == 0)
            videoPlane_ = nullptr;
        return;
    }
}

void View::setStage3D(int32_t index, Stage3DSlot* object)
{
    if (index != 0)
        return;
    if (stage3D_ && stage3D_ != object && stage3D_->hasContext3D())
        stage3D_->disposeContext3D(true);
    stage3D_ = object;
}

void View::updateStage3DPlane()
{
    if (displayContext_ && stage3D_)
        stage3D_->update(*displayContext_);
}

bool View::hardwareStage3D() const
{
    // The direct kind draws the list in software but presents on the GPU: its Stage3D is hardware.
    return displayContext_ && (displayContext_->hasGPURenderer() || displayContext_->glScreen()) &&
           (renderMode_ == kGpu || renderMode_ == kDirect);
}

void View::frameStage3D()
{
    // Polled with or without a display context: a request must hear its answer, and without
    // hardware that answer is the platform's refusal.
    if (stage3D_)
        stage3D_->pollContextRequest(hardwareStage3D());
    updateStage3DPlane();
}

} // namespace platform::coreplayer
