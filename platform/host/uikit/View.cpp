#include "platform/host/uikit/View.h"

#include "platform/host/uikit/ViewController.h"
#include "platform/host/uikit/Window.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

View::View(const cg::Rect& frame)
{
    setFrame(frame);
}

View::~View()
{
    removeFromSuperview();
    for (View* subview : subviews_)
        subview->superview_ = nullptr;
    if (controller_)
        controller_->view_ = nullptr;
}

cg::Rect View::frame() const
{
    const cg::Rect turned = transform_.applyToRect(cg::Rect {-bounds_.width / 2, -bounds_.height / 2, bounds_.width, bounds_.height});
    return {center_.x + turned.x, center_.y + turned.y, turned.width, turned.height};
}

void View::setFrame(const cg::Rect& frame)
{
    // A translation alone (the keyboard's pan) keeps the frame as set: the centre goes back by it.
    const bool moveOnly = transform_.a == 1 && transform_.b == 0 && transform_.c == 0 && transform_.d == 1;
    center_ = {frame.x + frame.width / 2 - (moveOnly ? transform_.tx : 0), frame.y + frame.height / 2 - (moveOnly ? transform_.ty : 0)};
    setBounds({bounds_.x, bounds_.y, frame.width, frame.height});
}

void View::setBounds(const cg::Rect& bounds)
{
    const bool resized = bounds.width != bounds_.width || bounds.height != bounds_.height;
    bounds_ = bounds;
    if (resized)
        needsLayout_ = true;
}

void View::addSubview(View* view)
{
    if (!view || view == this)
        return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
}

void View::insertSubview(View* view, size_t index)
{
    if (!view || view == this)
        return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + std::ptrdiff_t(std::min(index, subviews_.size())), view);
}

void View::removeFromSuperview()
{
    if (!superview_)
        return;
    auto& siblings = superview_->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    superview_ = nullptr;
}

Window* View::window() const
{
    const View* top = this;
    while (top->superview_)
        top = top->superview_;
    return top->isWindow_ ? static_cast<Window*>(const_cast<View*>(top)) : nullptr;
}

Responder* View::nextResponder() const
{
    if (controller_)
        return controller_;
    return superview_;
}

bool View::pointInside(const cg::Point& point, const Event*) const
{
    return point.x >= bounds_.x && point.y >= bounds_.y && point.x < bounds_.x + bounds_.width && point.y < bounds_.y + bounds_.height;
}

View* View::hitTest(const cg::Point& point, const Event* event)
{
    if (hidden_ || !userInteractionEnabled_ || !pointInside(point, event))
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (View* hit = (*it)->hitTest((*it)->fromSuperview(point), event))
            return hit;
    }
    return this;
}

cg::Point View::toSuperview(const cg::Point& point) const
{
    const cg::Point offset {point.x - bounds_.x - bounds_.width / 2, point.y - bounds_.y - bounds_.height / 2};
    const cg::Point turned = transform_.apply(offset);
    return {center_.x + turned.x, center_.y + turned.y};
}

cg::Point View::fromSuperview(const cg::Point& point) const
{
    const cg::Point turned = transform_.inverted().apply(cg::Point {point.x - center_.x, point.y - center_.y});
    return {turned.x + bounds_.x + bounds_.width / 2, turned.y + bounds_.y + bounds_.height / 2};
}

cg::Point View::toWindow(const cg::Point& point) const
{
    cg::Point result = point;
    for (const View* view = this; view && !view->isWindow_; view = view->superview_)
        result = view->toSuperview(result);
    return result;
}

cg::Point View::fromWindow(const cg::Point& point) const
{
    std::vector<const View*> chain;
    for (const View* view = this; view && !view->isWindow_; view = view->superview_)
        chain.push_back(view);
    cg::Point result = point;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        result = (*it)->fromSuperview(result);
    return result;
}

cg::Point View::convertPointToView(const cg::Point& point, const View* to) const
{
    const cg::Point inWindow = toWindow(point);
    return to ? to->fromWindow(inWindow) : inWindow;
}

cg::Point View::convertPointFromView(const cg::Point& point, const View* from) const
{
    return fromWindow(from ? from->toWindow(point) : point);
}

cg::Rect View::convertRectToView(const cg::Rect& rect, const View* to) const
{
    const cg::Point corners[] = {{rect.x, rect.y}, {rect.x + rect.width, rect.y}, {rect.x, rect.y + rect.height},
                                 {rect.x + rect.width, rect.y + rect.height}};
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const cg::Point& corner : corners) {
        cg::Point p = convertPointToView(corner, to);
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return {left, top, right - left, bottom - top};
}

void View::layoutIfNeeded()
{
    if (!needsLayout_)
        return;
    needsLayout_ = false;
    layoutSubviews();
}

} // namespace platform::ui
