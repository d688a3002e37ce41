#pragma once

#include "player/PlatformCriticalSection.h"
#include "player/core/LetterboxFit.h"

#include <cstdint>

namespace player {

// The base of the software surface and the GPU renderers: its size test, the viewport of a full
// screen, the pixel-format codes, and the lock that renderers and the view share.
class RenderTarget
{
public:
    struct Size
    {
        int32_t width = 0;
        int32_t height = 0;
    };

    // What a target needs of the view that owns it.
    class OwningView
    {
    public:
        virtual ~OwningView() = default;
        virtual bool isFullScreen() const = 0;
        // The stage view's bounds times the screen scale.
        virtual Size screenPixels() const = 0;
        // The player's stage rectangle; empty (xmin 0x7ffffff) before a movie sized it.
        virtual SRECT stageRect() const = 0;
    };

    static constexpr int32_t kEmptyEdge = 0x7ffffff;
    static constexpr int32_t kLockKind = 9;

    explicit RenderTarget(OwningView* view) : view_(view) {}
    // Waits until nobody holds the target lock.
    virtual ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // The size of the target as it is now.
    virtual Size targetState() const = 0;
    // True when a redraw is forced or the size differs from the target's.
    virtual bool sizeChanged(Size size);
    // Content and viewport rectangles; in full screen the stage is fitted and centred, and the
    // strips beside it go to borders (when given). Answers the number of border strips.
    virtual int32_t computeViewport(SRECT& content, SRECT& viewport, SRECT* borders, Size* screen);

    // Pixel formats 0..8 to renderer codes; false for any other format.
    static bool formatCode(int32_t pixelFormat, int32_t& code);
    // Video formats 0..3 to 0..3, or 16..19 with the flag; 5 for any other.
    static int32_t videoFormatCode(int32_t format, bool flag);

    void setFlags(bool forceRedraw, bool secondFlag)
    {
        forceRedraw_ = forceRedraw;
        secondFlag_ = secondFlag;
    }
    PlatformCriticalSection& lock() { return lock_; }
    OwningView* view() const { return view_; }

    double lastPresentationTime = -1.0;

private:
    OwningView* view_;
    bool forceRedraw_ = false;
    bool secondFlag_ = false;
    PlatformCriticalSection lock_;
};

// One render pass asked of a target: its mode and an optional clip.
struct RenderRequest
{
    RenderTarget* target = nullptr;
    int32_t mode = 0;
    SRECT clip;
    bool hasClip = false;

    void set(RenderTarget* requestTarget, int32_t requestMode, const SRECT* requestClip)
    {
        target = requestTarget;
        mode = requestMode;
        hasClip = requestClip != nullptr;
        clip = requestClip ? *requestClip : SRECT();
    }
};

} // namespace player
