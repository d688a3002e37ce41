#pragma once

#include "display/Geometry.h"
#include "render/gpu/PlatformSurface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {
struct KeyEventRecord;
}
namespace text {
class RichEdit;
}

namespace platform {

class CTStageView;
class ViewDisplayContext;

namespace coreplayer {

class View;

// What the View asks of the platform. This base is the default client every new View carries:
// its answers let a View without a platform run, and a platform client overrides what it serves.
class ViewClient
{
public:
    explicit ViewClient(View* view) : view(view) {}
    virtual ~ViewClient() = default;
    ViewClient(const ViewClient&) = delete;
    ViewClient& operator=(const ViewClient&) = delete;

    virtual void captureMouse() {}
    virtual void releaseMouse() {}
    virtual bool wantsCursorUpdates() { return false; }
    virtual bool handleKey(const player::KeyEventRecord&) { return false; }
    virtual bool supportsSoftKeyboard() { return false; }
    // The kind of input the platform gives the player, passed on as is.
    virtual int32_t platformInputKind() { return 1; }
    virtual void hideSoftKeyboard() {}
    // The soft keyboard is up (the default client cannot tell, so says so); show answers whether
    // it came up.
    virtual bool isSoftKeyboardActive() { return true; }
    virtual bool showSoftKeyboard(bool) { return false; }
    // The text engine's notices about the focused edit field.
    virtual void onFocusEditText(bool) {}
    virtual void onEditTextGlobalBoundsChanged(text::RichEdit*, const display::SRECT&) {}
    virtual bool editTextNeedsNewGlobalBounds(text::RichEdit*) { return false; }
    virtual void onEditTextSelectionChanged() {}
    // The application goes to the background with the keyboard up: the edited text stays in view.
    virtual void scrollEditTextIntoView() {}
    virtual bool isFullScreen() { return false; }
    virtual bool setFullScreen(bool, bool) { return false; }
    virtual bool isFullScreenInteractive() { return false; }
    virtual std::string orientation() { return std::string(); }
    virtual void setOrientation(const std::string&) {}
    virtual void setAspectRatio(const std::string&) {}
    virtual std::string deviceOrientation() { return std::string(); }
    virtual bool autoOrients() { return false; }
    virtual void setAutoOrients(bool) {}
    // Null: no list; the View caches the answer.
    virtual const std::vector<std::string>* supportedOrientations() { return nullptr; }
    virtual bool canRender() { return false; }
    virtual bool renderFrame() { return false; }
    virtual void createDisplay() {}
    // True on the first call only for a client that creates its display at its first render.
    virtual bool isFirstRender() { return false; }
    virtual void beginRenderRects() {}
    virtual void renderWithoutDisplay(const display::SRECT&) {}
    // Edges in view pixels; unchanged by the default client.
    virtual void getClientRect(display::SRECT&) {}
    virtual void getDisplayRect(display::SRECT&) {}
    virtual void invalidate(const display::SRECT&) {}
    virtual void getScreenRect(display::SPOINT&, display::SRECT&) {}
    virtual ViewDisplayContext* createDisplayContext(bool, uint32_t, const display::SRECT&, const display::SRECT&) { return nullptr; }
    // An off-screen surface (width, height, pixel format, flags) while the View has no display context.
    virtual std::unique_ptr<render::PlatformSurface> createRenderSurface(int32_t, int32_t, int32_t, uint32_t) { return nullptr; }
    virtual bool usesGPUDisplay() { return false; }
    // The stage view the View is shown on, or null.
    virtual CTStageView* shownOn() { return nullptr; }

    View* view;
    bool fullScreenInteractive = false;
};

} // namespace coreplayer
} // namespace platform
