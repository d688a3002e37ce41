#pragma once

#include "platform/host/uikit/Responder.h"

namespace platform::ui {

class View;

// UIViewController: owns no view here either; loadView makes or names it on first use. Its next
// responder is its view's superview, as UIKit chains a controller's view into the tree.
class ViewController : public Responder
{
public:
    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    View* view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(View* view);
    Responder* nextResponder() const override;

protected:
    // Calls setView; the default leaves the controller without a view.
    virtual void loadView() {}
    virtual void viewDidLoad() {}

private:
    friend class View;
    View* view_ = nullptr;
};

} // namespace platform::ui
