#pragma once

#include "platform/ios/shell/ViewClient.h"

#include <memory>

namespace platform {

class CTStageView;
class TextEditController;
class TextEditServices;

namespace coreplayer {

// The client the platform player installs in its View: the stage view answers full screen,
// orientation and size, the first render creates the display, and the edit controller lays the
// native text controls over the focused field and brings up the keyboard.
class IOSViewClient final : public ViewClient
{
public:
    // Takes the descriptor's aspect ratio and auto-orient setting; the edit controller is made
    // when the layers above give their text-field services.
    IOSViewClient(View* view, CTStageView* stageView, TextEditServices* editServices);
    ~IOSViewClient() override;

    bool supportsSoftKeyboard() override { return true; }
    CTStageView* shownOn() override { return stageView; }
    // Without an edit controller the keyboard never comes up.
    bool isSoftKeyboardActive() override;
    bool showSoftKeyboard(bool show) override;
    void hideSoftKeyboard() override;
    void onFocusEditText(bool focused) override;
    void onEditTextGlobalBoundsChanged(text::RichEdit* field, const display::SRECT& bounds) override;
    bool editTextNeedsNewGlobalBounds(text::RichEdit* field) override;
    void onEditTextSelectionChanged() override;
    void scrollEditTextIntoView() override;
    // The stage view's hit test: a point on the keyboard's area of the view.
    bool isTouchPointInsideSoftKeyboardViewArea(double x, double y) const;
    int32_t platformInputKind() override { return 4; }
    bool isFullScreen() override;
    bool setFullScreen(bool fullScreen, bool interactive) override;
    bool isFullScreenInteractive() override;
    std::string orientation() override;
    void setOrientation(const std::string& name) override;
    void setAspectRatio(const std::string& name) override;
    std::string deviceOrientation() override;
    bool autoOrients() override;
    void setAutoOrients(bool autoOrients) override;
    const std::vector<std::string>* supportedOrientations() override;
    bool canRender() override { return true; }
    bool renderFrame() override { return true; }
    void createDisplay() override;
    bool isFirstRender() override;
    void getClientRect(display::SRECT& rect) override;
    void getDisplayRect(display::SRECT& rect) override { getClientRect(rect); }
    void invalidate(const display::SRECT& rect) override;
    void getScreenRect(display::SPOINT& origin, display::SRECT& rect) override;
    bool usesGPUDisplay() override;
    // Over the stage view's layer, drawn by the player's software stage; null without the stage,
    // the player's GL context or a display list, or when the context cannot be set up.
    ViewDisplayContext* createDisplayContext(bool scaled, uint32_t mode, const display::SRECT& size, const display::SRECT& screen) override;
    // A Core Graphics surface of no screen.
    std::unique_ptr<render::PlatformSurface> createRenderSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags) override;

    CTStageView* stageView;
    std::unique_ptr<TextEditController> editController;
    bool firstRenderDone = false;
};

} // namespace coreplayer
} // namespace platform
