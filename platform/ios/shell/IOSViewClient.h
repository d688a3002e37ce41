#pragma once

#include "platform/ios/shell/ViewClient.h"

namespace platform {

class CTStageView;

namespace coreplayer {

// The client the platform player installs in its View: the stage view answers full screen,
// orientation and size, and the first render creates the display.
class IOSViewClient final : public ViewClient
{
public:
    // Takes the descriptor's aspect ratio and auto-orient setting.
    IOSViewClient(View* view, CTStageView* stageView);

    bool supportsSoftKeyboard() override { return true; }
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

    CTStageView* stageView;
    bool firstRenderDone = false;
};

} // namespace coreplayer
} // namespace platform
