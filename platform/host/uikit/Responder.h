#pragma once

#include <cstdint>
#include <vector>

namespace platform::ui {

class Touch;
class Event;
using TouchSet = std::vector<Touch*>;

// UIResponder: touches a responder does not handle travel up its next responders.
class Responder
{
public:
    virtual ~Responder() = default;
    virtual Responder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // The stage's orientation and full-screen questions climb the chain to the controller that
    // answers them; with nobody above, the getters answer 0, false or 3 and the setters do nothing.
    virtual int64_t orientation() const;
    virtual int64_t pendingOrientation() const;
    virtual void setOrientation(int64_t orientation);
    virtual bool autoOrients() const;
    virtual void setAutoOrients(bool autoOrients);
    virtual int64_t aspectRatio() const;
    virtual void setAspectRatio(int64_t aspectRatio);
    virtual bool isReorienting() const;
    virtual bool isFullScreen() const;
    virtual void setFullScreen(bool fullScreen);
};

} // namespace platform::ui
