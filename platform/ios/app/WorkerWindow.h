#pragma once

#include "platform/ios/shell/CTWindow.h"
#include "platform/ios/shell/ViewClient.h"

#include "display/Geometry.h"

#include <cstdint>
#include <memory>

namespace render {
class BitmapSurface;
}

namespace platform {

// The native window of a worker's player, which is never on screen: it only remembers its size.
// It is always active and never closed; every request to show, move or close it changes nothing.
class WorkerWindow final : public CTWindow
{
public:
    WorkerWindow();

    void setSize(int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    display::SRECT clientBounds() const { return {0, width_, 0, height_}; }
    void setClientBounds(const display::SRECT& bounds);

    void activate() {}
    bool isActive() const { return true; }
    bool isClosed() const { return false; }
    bool isClosing() const { return false; }
    void close() {}
    bool mayClose() { return false; }
    void orderToFront() {}
    void minimize() {}
    void restore() {}

    // The client for the window's View; the caller installs it.
    std::unique_ptr<coreplayer::ViewClient> createViewClient(coreplayer::View* view);

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
};

namespace coreplayer {

// The view client of a worker's player: it has no screen area and draws nowhere.
class WorkerViewClient final : public ViewClient
{
public:
    using ViewClient::ViewClient;

    void getClientRect(display::SRECT& rect) override { rect = display::SRECT(); }
    void getDisplayRect(display::SRECT& rect) override { rect = display::SRECT(); }
    // None for the OpenGL ES engines; otherwise a software context of the size in the screen's
    // pixel format, kept only when it initialises.
    ViewDisplayContext* createDisplayContext(bool scaled, uint32_t mode, const display::SRECT& size, const display::SRECT& screen) override;
    // A bitmap surface of the format, size and row order; null when it cannot be made.
    std::unique_ptr<render::BitmapSurface> createOffscreenSurface(int32_t format, int32_t width, int32_t height, int32_t bottomUp);
};

} // namespace coreplayer
} // namespace platform
