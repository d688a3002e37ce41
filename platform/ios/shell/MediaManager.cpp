#include "platform/ios/shell/MediaManager.h"

#include "display/bitmap/SBitmapCore.h"
#include "platform/host/darwin/HostStatistics.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Device.h"
#include "platform/host/uikit/Image.h"
#include "platform/host/uikit/Screen.h"
#include "platform/host/uikit/View.h"
#include "platform/host/uikit/Window.h"
#include "platform/ios/shell/CTPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncMessageImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

bool pickerOnScreen = false;

// One outcome of an operation; the first one delivered closes the operation.
class ResultMessage final : public player::NetworkASyncMessageImpl
{
public:
    explicit ResultMessage(std::function<void(CameraRollTarget&)> report) : report_(std::move(report)) {}

    void deliver(player::NetworkASync* target) override
    {
        auto* operation = static_cast<MediaManagerOperation*>(target);
        if (operation->closed)
            return;
        operation->close();
        if (operation->target())
            report_(*operation->target());
    }

private:
    std::function<void(CameraRollTarget&)> report_;
};

} // namespace

// Saves one image to the album; it answers once, from the album or from a memory warning.
class ImageSaveRequest
{
public:
    // initWithMediaManagerOperation:
    explicit ImageSaveRequest(MediaManagerOperation* operation) : m_operation(operation)
    {
        observer_ = ns::NotificationCenter::defaultCenter().addObserver(ui::Application::kDidReceiveMemoryWarningNotification, nullptr,
                                                                        [this](const ns::Notification&) { didReceiveMemoryWarning(); });
        m_operation->idle = false;
    }

    ~ImageSaveRequest()
    {
        ns::NotificationCenter::defaultCenter().removeObserver(observer_);
        m_operation->idle = true;
    }

    void imageDidFinishSaving(bool failed) { m_operation->postCompletion(failed ? IOSMediaManagerOperation::kAlbumFailed : 0); }

    void didReceiveMemoryWarning()
    {
        m_didReceiveMemoryWarning = true;
        m_operation->postCompletion(IOSMediaManagerOperation::kOutOfMemory);
    }

    bool m_didReceiveMemoryWarning = false;
    MediaManagerOperation* m_operation;

private:
    uint64_t observer_ = 0;
};

// Shows the photo library: modally on phones, in a popover on pads.
class BrowseImageViewController final : public ui::ViewController,
                                        private ui::ImagePickerControllerDelegate,
                                        private ui::PopoverControllerDelegate
{
public:
    // initWithMediaManagerOperation:
    explicit BrowseImageViewController(MediaManagerOperation* operation) : m_operation(operation) { m_operation->idle = false; }

    ~BrowseImageViewController() override
    {
        if (m_operation)
            m_operation->idle = true;
        if (view_)
            view_->removeFromSuperview();
    }

    void loadImagePicker()
    {
        m_statusBarWasHidden = ui::Application::shared().isStatusBarHidden();
        ui::Window* window = ui::Window::keyWindow();
        if (window && !view()->superview())
            window->addSubview(view());
        if (!m_popover) {
            m_imagePicker->present();
        } else {
            m_popover->presentFromRect(m_originRect, view(), ui::PopoverController::kArrowAny, false);
            if (m_isPopoverCustomized)
                m_popover->setContentSize({m_popoverWidth, m_popoverHeight});
        }
        if (ui::Device::current().systemVersionNumber() >= 8 && window && !window->subviews().empty())
            window->subviews().back()->setHidden(true);
    }

    bool m_isPopoverCustomized = false;
    double m_popoverWidth = 0;
    double m_popoverHeight = 0;
    cg::Rect m_originRect;
    bool m_isFullScreenBeforeImagePicker = false;
    std::unique_ptr<ui::ImagePickerController> m_imagePicker;
    std::unique_ptr<ui::PopoverController> m_popover;

protected:
    void loadView() override
    {
        const ui::Size frame = ui::Screen::main().applicationFrame();
        view_ = std::make_unique<ui::View>(cg::Rect {0, 0, frame.width, frame.height});
        setView(view_.get());
    }

    void viewDidLoad() override
    {
        m_imagePicker = std::make_unique<ui::ImagePickerController>();
        m_imagePicker->sourceType = ui::ImagePickerController::kSourcePhotoLibrary;
        m_imagePicker->mediaTypes = {"public.image"};
        m_imagePicker->delegate = this;
        if (ui::Device::current().userInterfaceIdiom() == ui::Device::kPad) {
            m_popover = std::make_unique<ui::PopoverController>(m_imagePicker.get());
            m_popover->delegate = this;
            m_popover->passthroughViews = {view()};
        }
        ns::RunLoop::main().perform([this] { loadImagePicker(); });
    }

private:
    void dismissViewControllers()
    {
        if (m_popover) {
            m_popover->dismiss(false);
            m_popover.reset();
        } else if (m_imagePicker) {
            m_imagePicker->dismiss();
        }
        m_imagePicker.reset();
        if (view_)
            view_->removeFromSuperview();
        if (m_statusBarWasHidden)
            ui::Application::shared().setStatusBarHidden(true);
    }

    void finish()
    {
        IOSMediaManagerOperation::setPickerBusy(false);
        if (m_operation)
            m_operation->idle = true;
        m_operation = nullptr;
    }

    void imagePickerControllerDidFinishPicking(ui::ImagePickerController&, std::shared_ptr<const ui::Image> image) override
    {
        dismissViewControllers();
        if (m_operation) {
            if (image)
                m_operation->postPickedMedia(std::move(image), "image");
            else
                m_operation->postSelection(false, 0, {});
        }
        finish();
    }

    void imagePickerControllerDidCancel(ui::ImagePickerController&) override { cancel(); }
    void popoverControllerDidDismissPopover(ui::PopoverController&) override { cancel(); }

    void cancel()
    {
        dismissViewControllers();
        // sendCancelEventBack
        if (m_operation)
            m_operation->postSelection(false, 0, {});
        finish();
    }

    MediaManagerOperation* m_operation;
    std::unique_ptr<ui::View> view_;
    bool m_statusBarWasHidden = false;
};

// ---- Browse options ----

int32_t CameraRollBrowseOptions::setWidth(double value)
{
    if (std::isnan(value) || value < 0)
        return kArgumentError;
    width_ = value;
    return 0;
}

int32_t CameraRollBrowseOptions::setHeight(double value)
{
    if (std::isnan(value) || value < 0)
        return kArgumentError;
    height_ = value;
    return 0;
}

int32_t CameraRollBrowseOptions::setOrigin(double x, double y, double width, double height)
{
    if (std::isnan(x) || std::isnan(y) || std::isnan(width) || std::isnan(height) || width < 0 || height < 0)
        return kArgumentError;
    left_ = int32_t(std::lround(x));
    top_ = int32_t(std::lround(y));
    right_ = int32_t(std::lround(x + width));
    bottom_ = int32_t(std::lround(y + height));
    return 0;
}

cg::Rect CameraRollBrowseOptions::origin() const
{
    return {double(left_), double(top_), double(right_ - left_), double(bottom_ - top_)};
}

bool CameraRollBrowseOptions::isDefault() const
{
    const cg::Rect rect = origin();
    return width_ == 0 && height_ == 0 && rect.width == 0 && rect.height == 0;
}

// ---- Operations ----

MediaManagerOperation::MediaManagerOperation(CTPlayer& player, CameraRollTarget* target)
    : NetworkASync(player.asyncManager(), &player), player_(player), target_(target)
{
}

void MediaManagerOperation::saveBitmap(display::SBitmapCore&)
{
    postCompletion(kNotSupported);
}

void MediaManagerOperation::browse()
{
    postSelection(false, kNotSupported, {});
}

void MediaManagerOperation::browseWithOptions(const cg::Rect&, double, double)
{
    browse();
}

void MediaManagerOperation::postCompletion(int32_t code)
{
    postMessage(new ResultMessage([code](CameraRollTarget& target) { target.completed(code); }));
}

void MediaManagerOperation::postSelection(bool selected, int32_t code, const CameraRollTarget::Texts& texts)
{
    postMessage(new ResultMessage([selected, code, texts](CameraRollTarget& target) { target.selected(selected, code, texts); }));
}

void MediaManagerOperation::postPickedMedia(std::shared_ptr<const ui::Image> image, const std::string& mediaType)
{
    postMessage(new ResultMessage([image = std::move(image), mediaType](CameraRollTarget& target) { target.pickedMedia(image, mediaType); }));
}

IOSMediaManagerOperation::IOSMediaManagerOperation(CTPlayer& player, CameraRollTarget* target) : MediaManagerOperation(player, target) {}

IOSMediaManagerOperation::~IOSMediaManagerOperation() = default;

cg::Size IOSMediaManagerOperation::customPopoverSize() const
{
    if (!browser_ || !browser_->m_isPopoverCustomized)
        return {};
    return {browser_->m_popoverWidth, browser_->m_popoverHeight};
}

bool IOSMediaManagerOperation::pickerBusy()
{
    return pickerOnScreen;
}

void IOSMediaManagerOperation::setPickerBusy(bool busy)
{
    pickerOnScreen = busy;
}

void IOSMediaManagerOperation::saveBitmap(display::SBitmapCore& surface)
{
    surface.lockBits(false);
    const uint8_t* pixels = surface.pixels();
    if (!pixels)
        return;
    const auto bytes = uint64_t(surface.height()) * uint64_t(surface.rowBytes());
    uint64_t freePages = 0;
    uint64_t pageSize = 0;
    if (!darwin::hostFreePages(freePages, pageSize) || freePages * pageSize < bytes) {
        postCompletion(kOutOfMemory);
        surface.unlockBits();
        return;
    }
    {
        auto request = std::make_shared<ImageSaveRequest>(this);
        const std::vector<uint8_t> copy(pixels, pixels + bytes);
        std::shared_ptr<const ui::Image> image;
        if (!request->m_didReceiveMemoryWarning) {
            image = ui::Image::fromPremultipliedBgra(surface.width(), surface.height(), surface.rowBytes(), copy.data());
            if (request->m_didReceiveMemoryWarning)
                image.reset();
        }
        if (!image || image->jpegRepresentation(1.0).empty())
            postCompletion(kNotEncodable);
        else if (!request->m_didReceiveMemoryWarning)
            ui::writeImageToSavedPhotosAlbum(image, [request](bool failed) { request->imageDidFinishSaving(failed); });
    }
    surface.unlockBits();
}

BrowseImageViewController* IOSMediaManagerOperation::startBrowse()
{
    if (pickerOnScreen) {
        postSelection(false, kPickerBusy, {});
        return nullptr;
    }
    pickerOnScreen = true;
    browser_ = std::make_unique<BrowseImageViewController>(this);
    return browser_.get();
}

void IOSMediaManagerOperation::browse()
{
    if (BrowseImageViewController* controller = startBrowse())
        showBrowser(*controller);
}

void IOSMediaManagerOperation::browseWithOptions(const cg::Rect& origin, double width, double height)
{
    BrowseImageViewController* controller = startBrowse();
    if (!controller)
        return;
    if (width != 0 || height != 0 || origin.width != 0 || origin.height != 0) {
        // The popover size switch is on for every system this shell runs on (5.0 and later).
        width = std::clamp(width, kPopoverMinWidth, kPopoverMaxWidth);
        controller->m_isPopoverCustomized = true;
        controller->m_popoverWidth = width;
        controller->m_popoverHeight = height;
        controller->m_originRect = origin;
    }
    showBrowser(*controller);
}

void IOSMediaManagerOperation::showBrowser(BrowseImageViewController& controller)
{
    if (ui::Window* window = ui::Window::keyWindow())
        window->addSubview(controller.view());
    else
        controller.view();
}

MediaManagerOperation* MediaManager::createOperation(CTPlayer& player, CameraRollTarget* target)
{
    return new MediaManagerOperation(player, target);
}

MediaManagerOperation* IOSMediaManager::createOperation(CTPlayer& player, CameraRollTarget* target)
{
    return new IOSMediaManagerOperation(player, target);
}

} // namespace platform
