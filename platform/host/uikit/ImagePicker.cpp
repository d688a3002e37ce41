#include "platform/host/uikit/ImagePicker.h"

#include "platform/host/foundation/RunLoop.h"

#include <deque>
#include <map>

namespace platform::ui {

namespace {

std::deque<std::string>& scriptedPicks()
{
    static std::deque<std::string> picks;
    return picks;
}

// Pickers still alive, by serial: a picker gone before its turn answers nothing.
std::map<uint64_t, ImagePickerController*>& livePickers()
{
    static std::map<uint64_t, ImagePickerController*> pickers;
    return pickers;
}

uint64_t nextSerial = 0;

} // namespace

ImagePickerController::~ImagePickerController()
{
    livePickers().erase(serial_);
}

void ImagePickerController::scriptNextPick(const std::string& path)
{
    scriptedPicks().push_back(path);
}

void ImagePickerController::present()
{
    presented_ = true;
    livePickers().erase(serial_);
    serial_ = ++nextSerial;
    livePickers()[serial_] = this;
    const uint64_t serial = serial_;
    ns::RunLoop::main().perform([serial] {
        auto found = livePickers().find(serial);
        if (found != livePickers().end() && found->second->presented_)
            found->second->answer();
    });
}

void ImagePickerController::answer()
{
    std::string path;
    if (!scriptedPicks().empty()) {
        path = scriptedPicks().front();
        scriptedPicks().pop_front();
    }
    if (!delegate)
        return;
    if (path.empty())
        delegate->imagePickerControllerDidCancel(*this);
    else
        delegate->imagePickerControllerDidFinishPicking(*this, Image::imageWithContentsOfFile(path));
}

void PopoverController::presentFromRect(const cg::Rect& rect, View*, uint32_t, bool)
{
    presentedFrom_ = rect;
    visible_ = true;
    if (content_)
        content_->present();
}

void PopoverController::dismiss(bool)
{
    visible_ = false;
    if (content_)
        content_->dismiss();
}

} // namespace platform::ui
