#include "platform/host/uikit/Window.h"

#include "platform/host/uikit/Touch.h"
#include "platform/host/uikit/ViewController.h"

#include <algorithm>

namespace platform::ui {

namespace {
Window* keyWindowNow = nullptr;
}

Window::Window(const cg::Rect& frame) : View(frame)
{
    isWindow_ = true;
}

Window::~Window()
{
    if (keyWindowNow == this)
        keyWindowNow = nullptr;
}

void Window::setRootViewController(ViewController* controller)
{
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->removeFromSuperview();
    rootViewController_ = controller;
    if (!controller)
        return;
    if (View* view = controller->view()) {
        view->setFrame(bounds());
        addSubview(view);
    }
}

void Window::makeKeyAndVisible()
{
    keyWindowNow = this;
    setHidden(false);
}

Window* Window::keyWindow()
{
    return keyWindowNow;
}

void Window::sendEvent(const TouchSet& changed, const Event& event)
{
    std::vector<View*> views;
    for (Touch* touch : changed) {
        if (touch->view && std::find(views.begin(), views.end(), touch->view) == views.end())
            views.push_back(touch->view);
    }
    for (View* view : views) {
        for (Touch::Phase phase : {Touch::began, Touch::moved, Touch::ended, Touch::cancelled}) {
            TouchSet touches;
            for (Touch* touch : changed) {
                if (touch->view == view && touch->phase == phase)
                    touches.push_back(touch);
            }
            if (touches.empty())
                continue;
            switch (phase) {
            case Touch::began: view->touchesBegan(touches, event); break;
            case Touch::moved: view->touchesMoved(touches, event); break;
            case Touch::ended: view->touchesEnded(touches, event); break;
            default: view->touchesCancelled(touches, event); break;
            }
        }
    }
}

} // namespace platform::ui
