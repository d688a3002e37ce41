#include "platform/ios/shell/CTWindow.h"

#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTAppController.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"

namespace platform {

CTWindow::CTWindow(CTPlayer* player, CloseCallback closeCallback)
    : player_(player), closeCallback_(std::move(closeCallback)), idleClose_(std::make_shared<CTWindow*>(this))
{
}

CTWindow::~CTWindow()
{
    *idleClose_ = nullptr;
    if (windowObject_)
        windowObject_->windowGone();
}

void CTWindow::adoptStageWindow(ui::Window* window)
{
    uiWindow_ = window;
    if (active_ && uiWindow_ && !closed_ && !closing_)
        uiWindow_->makeKeyAndVisible();
}

void CTWindow::close()
{
    if (closed_ || closing_)
        return;
    closing_ = true;
    if (player_ && player_->appController && player_->appController->inSystemInitiatedExitSequence()) {
        closeWhenIdle();
        return;
    }
    std::shared_ptr<CTWindow*> pending = idleClose_;
    ns::RunLoop::current().perform([pending] {
        if (CTWindow* window = *pending)
            window->closeWhenIdle();
    });
}

void CTWindow::closeWhenIdle()
{
    auto work = [this] {
        if (windowObject_)
            windowObject_->dispatch("closing", false);
        onClosed();
    };
    if (player_)
        CTPlayer::runEntry(player_, work);
    else
        work();
}

bool CTWindow::mayClose()
{
    return !windowObject_ || windowObject_->dispatch("closing", true);
}

void CTWindow::onClosed()
{
    closed_ = true;
    if (windowObject_)
        windowObject_->dispatch("close", false);
    if (closeCallback_)
        closeCallback_(*this);
}

void CTWindow::setActive(bool active)
{
    active_ = active;
    auto work = [this, active] {
        if (sendsActivation_ && windowObject_)
            windowObject_->dispatch(active ? "activate" : "deactivate", false);
        if (!active && player_)
            player_->windowDeactivated();
    };
    if (player_)
        CTPlayer::runEntry(player_, work);
    else
        work();
}

void CTWindow::activate()
{
    if (closed_ || closing_)
        return;
    setActive(true);
    if (uiWindow_)
        uiWindow_->makeKeyAndVisible();
}

void CTWindow::orderToFront()
{
    if (closed_ || closing_)
        return;
    if (uiWindow_)
        uiWindow_->makeKeyAndVisible();
}

bool CTWindow::isKeyWindow() const
{
    return uiWindow_ && uiWindow_->isKeyWindow();
}

void CTWindow::minimize()
{
    if (!busy_)
        setActive(true);
}

void CTWindow::restore()
{
    if (!busy_)
        setActive(false);
}

void CTWindow::defaultSize(double& width, double& height) const
{
    width = 320.0;
    height = 480.0;
}

void CTWindow::setSize(double width, double height)
{
    ui::Window* stageWindow = player_ && player_->stageView ? player_->stageView->window() : nullptr;
    if (uiWindow_ && uiWindow_ != stageWindow)
        uiWindow_->setFrame({0, 0, width, height});
}

CTWindow::Bounds CTWindow::getBounds() const
{
    const ui::Size frame = ui::Screen::main().applicationFrame();
    return {0, int32_t(frame.width), 0, int32_t(frame.height)};
}

void CTWindow::setX(int32_t x)
{
    Bounds bounds = getBounds();
    bounds.right += x - bounds.left;
    bounds.left = x;
    setBounds(bounds);
}

void CTWindow::setY(int32_t y)
{
    Bounds bounds = getBounds();
    bounds.bottom += y - bounds.top;
    bounds.top = y;
    setBounds(bounds);
}

void CTWindow::setWidth(int32_t width)
{
    Bounds bounds = getBounds();
    bounds.right = bounds.left + width;
    setBounds(bounds);
}

void CTWindow::setHeight(int32_t height)
{
    Bounds bounds = getBounds();
    bounds.bottom = bounds.top + height;
    setBounds(bounds);
}

} // namespace platform
