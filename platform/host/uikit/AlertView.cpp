#include "platform/host/uikit/AlertView.h"

#include "platform/host/core/MutexLocker.h"

namespace platform::ui {

namespace {

struct Visible
{
    AlertView::Shown content;
    AlertViewDelegate* delegate;
    AlertView* alert;
};

pthread_mutex_t alertsLock = PTHREAD_MUTEX_INITIALIZER;
std::vector<AlertView::Shown> shown;
std::vector<Visible> visible;

} // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::vector<std::string> buttons)
    : content_{std::move(title), std::move(message), std::move(buttons)}, delegate_(delegate)
{
}

void AlertView::show()
{
    host::MutexLocker locked(alertsLock);
    shown.push_back(content_);
    // The delegate keeps the alert alive until it is told of the click; without one, only the
    // recorded content is needed.
    visible.push_back({content_, delegate_, delegate_ ? this : nullptr});
}

void AlertView::dismiss()
{
    host::MutexLocker locked(alertsLock);
    for (auto it = visible.begin(); it != visible.end(); ++it) {
        if (it->alert == this) {
            visible.erase(it);
            return;
        }
    }
}

void AlertView::setMessage(std::string message)
{
    host::MutexLocker locked(alertsLock);
    content_.message = std::move(message);
    for (Visible& entry : visible) {
        if (entry.alert == this)
            entry.content.message = content_.message;
    }
}

std::string AlertView::topMessage()
{
    host::MutexLocker locked(alertsLock);
    return visible.empty() ? std::string() : visible.back().content.message;
}

std::vector<AlertView::Shown> AlertView::shownAlerts()
{
    host::MutexLocker locked(alertsLock);
    return shown;
}

void AlertView::clearShown()
{
    host::MutexLocker locked(alertsLock);
    shown.clear();
    visible.clear();
}

size_t AlertView::visibleCount()
{
    host::MutexLocker locked(alertsLock);
    return visible.size();
}

bool AlertView::clickTopButton(int32_t index)
{
    Visible top;
    {
        host::MutexLocker locked(alertsLock);
        if (visible.empty() || index < 0 || size_t(index) >= visible.back().content.buttons.size())
            return false;
        top = visible.back();
        visible.pop_back();
    }
    if (top.delegate && top.alert)
        top.delegate->clickedButtonAtIndex(*top.alert, index);
    return true;
}

} // namespace platform::ui
