#pragma once

#include "platform/ios/shell/WindowOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

namespace ui {
class Window;
}
class CTPlayer;

// What the script window object hears: events by type; false when a cancelable one was cancelled.
class WindowEventTarget
{
public:
    virtual ~WindowEventTarget() = default;
    virtual bool dispatch(const std::string& type, bool cancelable) = 0;
    // The window is being destroyed: no call reaches it after this.
    virtual void windowGone() {}
};

// The player's native window over the application's single UIWindow: it cannot move, resize or
// have a sibling, reports the application frame as its bounds, and closes one run-loop pass
// after it is asked to (at once while the system ends the application).
class CTWindow
{
public:
    // Left, right, top, bottom in whole pixels.
    struct Bounds
    {
        int32_t left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Bounds&) const = default;
    };
    using CloseCallback = std::function<void(CTWindow&)>;

    CTWindow(CTPlayer* player, CloseCallback closeCallback);
    ~CTWindow();
    CTWindow(const CTWindow&) = delete;
    CTWindow& operator=(const CTWindow&) = delete;

    WindowOptions options;
    void setWindowObject(WindowEventTarget* object) { windowObject_ = object; }
    // A window activated before it had its UI window shows it now.
    void adoptStageWindow(ui::Window* window);

    void close();
    bool isClosed() const { return closed_; }
    bool isClosing() const { return closing_; }
    // Asks script: false when it cancelled "closing".
    bool mayClose();
    void onClosed();

    void activate();
    void orderToFront();
    bool isKeyWindow() const;
    bool isActive() const { return active_; }
    void setActive(bool active);
    void setBusy(bool busy) { busy_ = busy; }
    void minimize();
    void restore();

    const char* title() const { return "NULL"; }
    void defaultSize(double& width, double& height) const;
    void setSize(double width, double height);
    Bounds getBounds() const;
    // The window keeps the application frame: the setters write through setBounds, which
    // changes nothing on this platform.
    void setBounds(const Bounds&) {}
    void setX(int32_t x);
    void setY(int32_t y);
    void setWidth(int32_t width);
    void setHeight(int32_t height);

    // The window takes the options' values as its own.
    void applyOptions(const WindowOptions& given) { options = given; }

private:
    // The idle close: a pass of the run loop later, unless the window went first.
    void closeWhenIdle();

    CTPlayer* player_;
    CloseCallback closeCallback_;
    WindowEventTarget* windowObject_ = nullptr;
    ui::Window* uiWindow_ = nullptr;
    bool closed_ = false;
    bool closing_ = false;
    bool busy_ = false;
    bool active_ = false;
    bool sendsActivation_ = true;
    // Shared with the pending idle close, which finds it cleared once the window is gone.
    std::shared_ptr<CTWindow*> idleClose_;
};

} // namespace platform
