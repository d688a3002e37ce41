#include "platform/host/uikit/ViewController.h"

#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/View.h"
#include "platform/host/uikit/Window.h"

namespace platform::ui {

ViewController::~ViewController()
{
    setView(nullptr);
}

View* ViewController::view()
{
    if (!view_) {
        loadView();
        if (view_)
            viewDidLoad();
    }
    return view_;
}

void ViewController::setView(View* view)
{
    if (view_ == view)
        return;
    if (view_)
        view_->controller_ = nullptr;
    view_ = view;
    if (view_)
        view_->controller_ = this;
}

Responder* ViewController::nextResponder() const
{
    if (!view_)
        return nullptr;
    if (View* superview = view_->superview())
        return superview;
    return view_->window() == view_ ? nullptr : view_->window();
}

int64_t ViewController::supportedInterfaceOrientations() const
{
    return Device::current().userInterfaceIdiom() == Device::kPad ? 30 : 26;
}

} // namespace platform::ui
