#pragma once

#include <cstdint>
#include <string>

namespace api {

// Where the native view reports back, on the main thread: each report becomes an event (bubbling
// never) on the script StageWebView.
class CoreWebViewClient {
public:
    virtual ~CoreWebViewClient() = default;
    // The page is about to go to url (cancelable): true when script prevented it, and the view
    // then stays where it is.
    virtual bool onLocationChanging(const std::string& url) = 0;
    // The view went somewhere new; the event carries the view's location.
    virtual void onLocationChange() = 0;
    // An errorID of 0 is reported as 3228.
    virtual void onError(const std::string& text, int32_t errorID) = 0;
    virtual void onComplete() = 0;
    // Direction codes: 1 "none", 2 "top", 3 "bottom".
    virtual void onFocusIn(int32_t direction) = 0;
    virtual void onFocusOut(int32_t direction) = 0;
};

// The native web view laid over the stage, as the platform offers it. Navigation results come back
// as events on the script StageWebView.
class StageWebViewPlatform {
public:
    virtual ~StageWebViewPlatform() = default;
    // Null once the script view is disposed or gone: nothing is reported after that.
    virtual void setClient(CoreWebViewClient*) {}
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
