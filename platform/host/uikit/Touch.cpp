#include "platform/host/uikit/Touch.h"

#include "platform/host/uikit/View.h"

namespace platform::ui {

cg::Point Touch::locationInView(const View* in) const
{
    return in ? in->convertPointFromView(windowLocation, nullptr) : windowLocation;
}

cg::Point Touch::previousLocationInView(const View* in) const
{
    return in ? in->convertPointFromView(previousWindowLocation, nullptr) : previousWindowLocation;
}

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet touches;
    for (Touch* touch : allTouches) {
        if (touch->view == view)
            touches.push_back(touch);
    }
    return touches;
}

} // namespace platform::ui
