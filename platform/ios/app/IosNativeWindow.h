#pragma once

#include "api/natives/display/NativeWindowPlatform.h"
#include "platform/ios/shell/CTWindow.h"

#include <string>

namespace platform {

// A script window over the player's one CTWindow, which reports its closing, close and
// activation to the script window through this object. The player may destroy its window before
// the script window is collected; from then on the script window reads as closed.
class IosNativeWindow final : public api::NativeWindowPlatform, private WindowEventTarget
{
public:
    IosNativeWindow(CTWindow& window, api::NativeWindowObject& script);
    ~IosNativeWindow() override;

    bool isActive() const override { return window_ && window_->isActive(); }
    bool isClosed() const override { return !window_ || window_->isClosed(); }
    // The device shows no title; the window keeps it for what asks.
    void setTitle(const std::string& title) override { title_ = title; }
    void activate() override;
    // The window cannot move, so there is nothing to report; kept for what asks.
    void setMovesListened(bool listened) override { movesListened_ = listened; }

    const std::string& title() const { return title_; }
    bool movesListened() const { return movesListened_; }

private:
    bool dispatch(const std::string& type, bool cancelable) override;
    void windowGone() override { window_ = nullptr; }

    CTWindow* window_;
    api::NativeWindowObject& script_;
    std::string title_;
    bool movesListened_ = false;
};

} // namespace platform
