#pragma once

#include "platform/host/uikit/View.h"

namespace platform::ui {

class Touch;

// UIWindow: the top of a view tree. Its coordinates are the screen's points of the upright
// interface; the root controller's view fills it.
class Window : public View
{
public:
    explicit Window(const cg::Rect& frame);
    ~Window() override;

    Window* window() const override { return const_cast<Window*>(this); }

    ViewController* rootViewController() const { return rootViewController_; }
    void setRootViewController(ViewController* controller);

    void makeKeyAndVisible();
    bool isKeyWindow() const { return keyWindow() == this; }
    static Window* keyWindow();

    // Sends each changed touch of the event to its view's handler for the touch's phase,
    // grouped by view in the order the views first appear.
    void sendEvent(const TouchSet& changed, const Event& event);

private:
    ViewController* rootViewController_ = nullptr;
};

} // namespace platform::ui
