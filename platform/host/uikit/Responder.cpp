#include "platform/host/uikit/Responder.h"

namespace platform::ui {

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

int64_t Responder::orientation() const
{
    Responder* next = nextResponder();
    return next ? next->orientation() : 0;
}

int64_t Responder::pendingOrientation() const
{
    Responder* next = nextResponder();
    return next ? next->pendingOrientation() : 0;
}

void Responder::setOrientation(int64_t orientation)
{
    if (Responder* next = nextResponder())
        next->setOrientation(orientation);
}

bool Responder::autoOrients() const
{
    Responder* next = nextResponder();
    return next && next->autoOrients();
}

void Responder::setAutoOrients(bool autoOrients)
{
    if (Responder* next = nextResponder())
        next->setAutoOrients(autoOrients);
}

int64_t Responder::aspectRatio() const
{
    Responder* next = nextResponder();
    return next ? next->aspectRatio() : 3;
}

void Responder::setAspectRatio(int64_t aspectRatio)
{
    if (Responder* next = nextResponder())
        next->setAspectRatio(aspectRatio);
}

bool Responder::isReorienting() const
{
    Responder* next = nextResponder();
    return next && next->isReorienting();
}

bool Responder::isFullScreen() const
{
    Responder* next = nextResponder();
    return next && next->isFullScreen();
}

void Responder::setFullScreen(bool fullScreen)
{
    if (Responder* next = nextResponder())
        next->setFullScreen(fullScreen);
}

} // namespace platform::ui
