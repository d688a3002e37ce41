#pragma once

#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/Image.h"
#include "platform/host/uikit/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class ImagePickerController;
class View;

class ImagePickerControllerDelegate
{
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The info's UIImagePickerControllerOriginalImage: null when the picked file is no image.
    virtual void imagePickerControllerDidFinishPicking(ImagePickerController& picker, std::shared_ptr<const Image> originalImage) = 0;
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) = 0;
};

// UIImagePickerController over the photo library. Shown, it answers on a later turn of the main
// loop with what the host scripted: a file, or a cancel when nothing is scripted.
class ImagePickerController final : public ViewController
{
public:
    static constexpr int32_t kSourcePhotoLibrary = 0;

    ~ImagePickerController() override;

    int32_t sourceType = kSourcePhotoLibrary;
    std::vector<std::string> mediaTypes;
    ImagePickerControllerDelegate* delegate = nullptr;

    // presentViewController:animated: (phones) or the popover that holds it (pads).
    void present();
    void dismiss() { presented_ = false; }
    bool isPresented() const { return presented_; }

    // The next picker shown picks this file (an empty path cancels).
    static void scriptNextPick(const std::string& path);

private:
    void answer();

    bool presented_ = false;
    uint64_t serial_ = 0;
};

class PopoverController;

class PopoverControllerDelegate
{
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual void popoverControllerDidDismissPopover(PopoverController& popover) = 0;
};

// UIPopoverController: its content, where it was presented from and its size.
class PopoverController
{
public:
    static constexpr uint32_t kArrowAny = 15;

    explicit PopoverController(ImagePickerController* content) : content_(content) {}

    PopoverControllerDelegate* delegate = nullptr;
    std::vector<View*> passthroughViews;

    void presentFromRect(const cg::Rect& rect, View* inView, uint32_t arrowDirections, bool animated);
    void dismiss(bool animated);
    bool isVisible() const { return visible_; }
    const cg::Rect& presentedFrom() const { return presentedFrom_; }
    const cg::Size& contentSize() const { return contentSize_; }
    void setContentSize(const cg::Size& size) { contentSize_ = size; }
    ImagePickerController* content() const { return content_; }

private:
    ImagePickerController* content_;
    bool visible_ = false;
    cg::Rect presentedFrom_;
    cg::Size contentSize_ {320, 480};
};

} // namespace platform::ui
