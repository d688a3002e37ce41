#pragma once

#include "platform/host/uikit/Responder.h"

#include <cstdint>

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

    // What the system asks before it turns the interface, and tells while it does. The answers
    // are UIKit's defaults: every orientation but upside down on a phone, all four on a pad, and
    // below iOS 6 portrait only.
    virtual int64_t supportedInterfaceOrientations() const;
    virtual bool shouldAutorotate() const { return true; }
    virtual bool shouldAutorotateToInterfaceOrientation(int64_t orientation) { return orientation == 1; }
    virtual void willRotateToInterfaceOrientation(int64_t, double) {}
    virtual void willAnimateRotationToInterfaceOrientation(int64_t, double) {}
    virtual void didRotateFromInterfaceOrientation(int64_t) {}

protected:
    // Calls setView; the default leaves the controller without a view.
    virtual void loadView() {}
    virtual void viewDidLoad() {}

private:
    friend class View;
    View* view_ = nullptr;
};

} // namespace platform::ui
