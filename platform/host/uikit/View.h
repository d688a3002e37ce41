#pragma once

#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/Responder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

class TextInputControl;
class ViewController;
class Window;

struct Color
{
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool operator==(const Color&) const = default;
};

// UIView: a node of the view tree. The view owns neither its superview nor its subviews; a view
// that goes away leaves its superview and lets go of its subviews. Geometry as UIKit keeps it:
// bounds, centre in the superview and a transform about the centre; the frame derives from them.
class View : public Responder
{
public:
    View() = default;
    explicit View(const cg::Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The frame is the bounding box of the transformed bounds; setting it moves the centre and
    // resizes the bounds, so that the frame reads back as set under a translation alone
    // (meaningful with no other transform).
    cg::Rect frame() const;
    virtual void setFrame(const cg::Rect& frame);
    const cg::Rect& bounds() const { return bounds_; }
    virtual void setBounds(const cg::Rect& bounds);
    const cg::Point& center() const { return center_; }
    void setCenter(const cg::Point& center) { center_ = center; }
    const cg::AffineTransform& transform() const { return transform_; }
    void setTransform(const cg::AffineTransform& transform) { transform_ = transform; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    double contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(double scale) { contentScaleFactor_ = scale; }
    Color backgroundColor;
    // The layer's border, drawn inside the bounds over the content; 0 wide draws none.
    double borderWidth = 0;
    Color borderColor;
    // Subviews show only inside the bounds.
    bool clipsToBounds = false;
    // UIViewContentMode: how the view's content fits its bounds.
    int32_t contentMode = 0;
    // UIViewAutoresizing bits.
    uint32_t autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(uint32_t mask) { autoresizingMask_ = mask; }

    void addSubview(View* view);
    // insertSubview:atIndex:, index 0 being the bottom-most; past the end it goes on top.
    void insertSubview(View* view, size_t index);
    void removeFromSuperview();
    View* superview() const { return superview_; }
    const std::vector<View*>& subviews() const { return subviews_; }
    // The window at the top of the tree, or null.
    virtual Window* window() const;

    // The next responder of a view is its controller when it has one, else its superview.
    Responder* nextResponder() const override;
    ViewController* viewController() const { return controller_; }

    // The view as a text control, or null.
    virtual const TextInputControl* asTextInputControl() const { return nullptr; }
    // A view the compositor draws as a panel of two lines of text (a web view, whose pages are
    // not laid out on this host): its heading and detail. False for other views.
    virtual bool panelLines(std::string&, std::string&) const { return false; }

    virtual bool pointInside(const cg::Point& point, const Event* event) const;
    // The deepest visible, interactive view under the point (bounds coordinates), front first.
    virtual View* hitTest(const cg::Point& point, const Event* event);

    // Between this view's bounds coordinates and another view's; null: the window's.
    cg::Point convertPointToView(const cg::Point& point, const View* to) const;
    cg::Point convertPointFromView(const cg::Point& point, const View* from) const;
    cg::Rect convertRectToView(const cg::Rect& rect, const View* to) const;

    void setNeedsLayout() { needsLayout_ = true; }
    // Lays out now when the view asked for it: layout never waits for a later turn here.
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

protected:
    // Set by the window: conversions stop below it.
    bool isWindow_ = false;

private:
    friend class ViewController;
    // From bounds coordinates to the superview's, and back.
    cg::Point toSuperview(const cg::Point& point) const;
    cg::Point fromSuperview(const cg::Point& point) const;
    // Up to (not including) the window: the window's coordinates are its bounds coordinates.
    cg::Point toWindow(const cg::Point& point) const;
    cg::Point fromWindow(const cg::Point& point) const;

    cg::Rect bounds_;
    cg::Point center_;
    cg::AffineTransform transform_;
    bool hidden_ = false;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool needsLayout_ = false;
    int64_t tag_ = 0;
    double contentScaleFactor_ = 1;
    uint32_t autoresizingMask_ = 0;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    ViewController* controller_ = nullptr;
};

} // namespace platform::ui
