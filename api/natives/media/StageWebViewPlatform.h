#pragma once

#include <string>

namespace api {

// The native web view laid over the stage, as the platform offers it. Navigation results come back
// as events on the script StageWebView.
class StageWebViewPlatform {
public:
    virtual ~StageWebViewPlatform() = default;
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadString(const std::string& text, const std::string& mimeType) = 0;
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual void historyBack() = 0;
    virtual void historyForward() = 0;
    virtual bool isHistoryBackEnabled() = 0;
    virtual bool isHistoryForwardEnabled() = 0;
    virtual std::string location() = 0;
    virtual std::string title() = 0;
    // "none", "top" or "bottom".
    virtual void assignFocus(const std::string& direction) = 0;
    // The view gives the keyboard back to the stage.
    virtual void resignFocus() = 0;
    virtual void setViewPort(double x, double y, double width, double height) = 0;
    virtual void setVisible(bool visible) = 0;
};

} // namespace api
