#pragma once

#include "display/Geometry.h"

#include <cstdint>
#include <string>

namespace vm {
class VMObject;
}

namespace api {

// Where the native view reports back, on the main thread under the player entry protocol: each
// report becomes an event (bubbling never) on the script StageWebView, and none once it is disposed.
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

// The native web view laid over the stage, as the platform offers it for one script StageWebView,
// which owns it, keeps its viewport here and hears it through the client.
class PlatformWebView {
public:
    explicit PlatformWebView(CoreWebViewClient* client) : client(client) {}
    virtual ~PlatformWebView() = default;
    PlatformWebView(const PlatformWebView&) = delete;
    PlatformWebView& operator=(const PlatformWebView&) = delete;

    // Tears the native view down: no report comes after, and the owner then lets go of it.
    virtual void dispose() { client = nullptr; }
    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual std::string location() = 0;
    virtual std::string title() = 0;
    virtual bool isHistoryBackEnabled() = 0;
    virtual void historyBack() = 0;
    virtual bool isHistoryForwardEnabled() = 0;
    virtual void historyForward() = 0;
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadString(const std::string& text, const std::string& mimeType) = 0;
    virtual bool hasFocus() { return false; }
    // Direction codes as the client's.
    virtual void assignFocus(int32_t) {}
    // Places the native view over the viewport as the stage now shows it.
    virtual void updateFrame() = 0;
    virtual void attachToStageView(vm::VMObject* stage) = 0;
    virtual void detachFromStageView(vm::VMObject* stage) = 0;
    // The view gives the keyboard back to the stage.
    virtual void nativeFocusOut() {}
    // Draws the view into the script BitmapData; false when nothing was drawn.
    virtual bool drawViewPortToBitmapData(vm::VMObject* bitmap) = 0;

    CoreWebViewClient* client;
    // In stage pixels; all zero until script sets it.
    display::SRECT viewport {0, 0, 0, 0};
};

} // namespace api
