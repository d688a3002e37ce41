#include "platform/ios/shell/IOSViewClient.h"

#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStandaloneViewController.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/StageDisplayContext.h"
#include "platform/ios/shell/TextEditController.h"
#include "platform/ios/shell/View.h"

namespace platform::coreplayer {

namespace {

enum Orientation : int64_t { kUnknown = 0, kDefault = 1, kUpsideDown = 2, kRotatedRight = 3, kRotatedLeft = 4 };
enum AspectRatio : int64_t { kPortrait = 1, kLandscape = 2, kAny = 3 };

} // namespace

IOSViewClient::IOSViewClient(View* view, CTStageView* stageView, TextEditServices* editServices) : ViewClient(view), stageView(stageView)
{
    fullScreenInteractive = true;
    if (editServices)
        editController = std::make_unique<TextEditController>(*stageView, *editServices, view);
    CTAppDescriptor& descriptor = CTAppDescriptor::activeDescriptor();
    setAspectRatio(descriptor.wantsPortrait() ? "portrait" : descriptor.wantsLandscape() ? "landscape" : "any");
    setAutoOrients(descriptor.autoOrients());
}

IOSViewClient::~IOSViewClient() = default;

bool IOSViewClient::isSoftKeyboardActive()
{
    return editController && editController->isKeyboardActive();
}

bool IOSViewClient::showSoftKeyboard(bool)
{
    return editController && editController->showSoftKeyboard(true);
}

void IOSViewClient::hideSoftKeyboard()
{
    if (editController)
        editController->showSoftKeyboard(false);
}

void IOSViewClient::onFocusEditText(bool focused)
{
    if (editController)
        editController->onFocusEditText(focused);
}

void IOSViewClient::onEditTextGlobalBoundsChanged(text::RichEdit* field, const display::SRECT& bounds)
{
    if (editController)
        editController->onEditTextGlobalBoundsChanged(field, bounds);
}

bool IOSViewClient::editTextNeedsNewGlobalBounds(text::RichEdit* field)
{
    return editController && editController->editTextNeedsNewGlobalBounds(field);
}

void IOSViewClient::onEditTextSelectionChanged()
{
    if (editController)
        editController->onEditTextSelectionChanged(false);
}

void IOSViewClient::scrollEditTextIntoView()
{
    if (editController)
        editController->scrollEditTextIntoView();
}

bool IOSViewClient::isTouchPointInsideSoftKeyboardViewArea(double x, double y) const
{
    return editController && editController->isTouchPointInsideSoftKeyboardViewArea({x, y});
}

bool IOSViewClient::isFullScreen()
{
    return stageView->isFullScreen();
}

bool IOSViewClient::setFullScreen(bool fullScreen, bool interactive)
{
    fullScreenInteractive = interactive;
    if (fullScreen != isFullScreen())
        stageView->setFullScreen(fullScreen);
    return true;
}

bool IOSViewClient::isFullScreenInteractive()
{
    return isFullScreen() && fullScreenInteractive;
}

std::string IOSViewClient::orientation()
{
    switch (stageView->orientation()) {
    case kUnknown: return "unknown";
    case kUpsideDown: return "upsideDown";
    case kRotatedRight: return "rotatedRight";
    case kRotatedLeft: return "rotatedLeft";
    default: return "default";
    }
}

void IOSViewClient::setOrientation(const std::string& name)
{
    const int64_t orientation = name == "default"       ? kDefault
                                : name == "rotatedLeft"  ? kRotatedLeft
                                : name == "rotatedRight" ? kRotatedRight
                                : name == "upsideDown"   ? kUpsideDown
                                                         : kUnknown;
    stageView->setOrientation(orientation);
}

void IOSViewClient::setAspectRatio(const std::string& name)
{
    // From version 21 on the stage only turns when it is not already on a side of the new kind.
    const bool onlyWhenOtherKind = view->player() && view->player()->swfVersion() >= 21;
    const int64_t pending = stageView->pendingOrientation();
    if (name == "portrait") {
        stageView->setAspectRatio(kPortrait);
        if (!onlyWhenOtherKind || pending == kRotatedRight || pending == kRotatedLeft)
            stageView->setOrientation(kDefault);
    } else if (name == "landscape") {
        stageView->setAspectRatio(kLandscape);
        if (!onlyWhenOtherKind || pending == kDefault || pending == kUpsideDown)
            stageView->setOrientation(kRotatedRight);
    } else {
        stageView->setAspectRatio(kAny);
    }
}

// The device names its sides as seen from the screen: the interface's right is the device's left.
std::string IOSViewClient::deviceOrientation()
{
    switch (CTStandaloneViewController::deviceOrientation()) {
    case kUnknown: return "unknown";
    case kUpsideDown: return "upsideDown";
    case 3: return "rotatedLeft";
    case 4: return "rotatedRight";
    default: return "default";
    }
}

bool IOSViewClient::autoOrients()
{
    return stageView->autoOrients();
}

void IOSViewClient::setAutoOrients(bool autoOrients)
{
    stageView->setAutoOrients(autoOrients);
}

const std::vector<std::string>* IOSViewClient::supportedOrientations()
{
    static const std::vector<std::string> kOrientations {"default", "rotatedLeft", "rotatedRight", "upsideDown"};
    return &kOrientations;
}

void IOSViewClient::createDisplay()
{
    view->ensureDisplay(true);
}

bool IOSViewClient::isFirstRender()
{
    if (firstRenderDone)
        return false;
    firstRenderDone = true;
    return true;
}

void IOSViewClient::getClientRect(display::SRECT& rect)
{
    const double scale = CTUtilities::scale();
    rect = {0, int32_t(stageView->contentSize().width * scale), 0, int32_t(stageView->contentSize().height * scale)};
    CTPlayer* player = view->player();
    if (isFullScreen() && player && !player->fullScreenSourceRect.isEmpty()) {
        const display::SRECT& source = player->fullScreenSourceRect;
        rect.xmax = source.xmax - source.xmin;
        rect.ymax = source.ymax - source.ymin;
    }
}

void IOSViewClient::invalidate(const display::SRECT&)
{
    stageView->layer().setNeedsDisplay();
}

void IOSViewClient::getScreenRect(display::SPOINT& origin, display::SRECT& rect)
{
    origin = {0, 0};
    int32_t width = 0, height = 0;
    if (CTPlayer* player = view->player())
        player->getScreenPixelSize(width, height);
    rect = {0, width, 0, height};
}

bool IOSViewClient::usesGPUDisplay()
{
    CTPlayer* player = view->player();
    return player && (player->renderingApi == 3 || player->renderingApi == 4);
}

std::unique_ptr<render::PlatformSurface> IOSViewClient::createRenderSurface(int32_t width, int32_t height, int32_t pixelFormat, uint32_t flags)
{
    return StageDisplayContext::plainSurface(width, height, pixelFormat, flags);
}

ViewDisplayContext* IOSViewClient::createDisplayContext(bool, uint32_t, const display::SRECT& size, const display::SRECT&)
{
    CTPlayer* player = view->player();
    if (!player || !player->softwareStage || !player->glContext() || !view->displayList() || size.isEmpty())
        return nullptr;
    auto context = std::make_unique<StageDisplayContext>(player->renderingApi, CTPlayerConfiguration::pixelFormat(), *player->glContext(),
                                                         *stageView, *player->softwareStage, *view->displayList(),
                                                         size.xmax - size.xmin, size.ymax - size.ymin, player->gpuDisplayServices, *view);
    if (!context->create())
        return nullptr;
    stageView->setDisplayContext(context.get());
    return context.release();
}

} // namespace platform::coreplayer
