#pragma once

#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/ImagePicker.h"
#include "player/core/NetworkASync.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace display {
class SBitmapCore;
}

namespace platform {

class BrowseImageViewController;
class CTPlayer;

// The native side of a camera-roll script object: where the outcome of its requests goes, on the
// main thread during the player's message drain.
class CameraRollTarget
{
public:
    using Texts = std::array<std::string, 3>;
    virtual ~CameraRollTarget() = default;
    // 0: "complete"; another code: "error" with that id.
    virtual void completed(int32_t code) = 0;
    // A code other than 0: "error" with that id; not selected: "cancel"; selected: a "select"
    // media event whose promise is made from the three texts.
    virtual void selected(bool selected, int32_t code, const Texts& texts) = 0;
    // A "select" media event whose promise reads a new input stream over the image.
    virtual void pickedMedia(std::shared_ptr<const ui::Image> image, const std::string& mediaType) = 0;
};

// The native object of the browse options: a popover's size and the rectangle it points at.
class CameraRollBrowseOptions
{
public:
    static constexpr int32_t kArgumentError = 2004;

    double width() const { return width_; }
    double height() const { return height_; }
    // 0, or the ArgumentError id for a negative value or NaN (nothing is stored then).
    int32_t setWidth(double value);
    int32_t setHeight(double value);
    int32_t setOrigin(double x, double y, double width, double height);
    // (left, top, right − left, bottom − top).
    cg::Rect origin() const;
    bool isDefault() const;

private:
    double width_ = 0;
    double height_ = 0;
    int32_t left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
};

// One camera-roll request. Its outcome travels as one message through the player's queue; the
// first one delivered closes the operation, so it reports once. The generic operation supports
// nothing.
class MediaManagerOperation : public player::NetworkASync
{
public:
    static constexpr int32_t kNotSupported = 2037;

    MediaManagerOperation(CTPlayer& player, CameraRollTarget* target);

    virtual void saveBitmap(display::SBitmapCore& surface);
    virtual void browse();
    virtual void browseWithOptions(const cg::Rect& origin, double width, double height);

    void postCompletion(int32_t code);
    void postSelection(bool selected, int32_t code, const CameraRollTarget::Texts& texts);
    void postPickedMedia(std::shared_ptr<const ui::Image> image, const std::string& mediaType);

    CameraRollTarget* target() const { return target_; }
    CTPlayer& ctPlayer() const { return player_; }

private:
    CTPlayer& player_;
    CameraRollTarget* target_;
};

// The device's camera roll: saving through the photo album, picking through the image picker.
class IOSMediaManagerOperation final : public MediaManagerOperation
{
public:
    static constexpr int32_t kOutOfMemory = 3004;
    static constexpr int32_t kNotEncodable = 2015;
    static constexpr int32_t kAlbumFailed = 2038;
    static constexpr int32_t kPickerBusy = 2041;
    static constexpr double kPopoverMinWidth = 320;
    static constexpr double kPopoverMaxWidth = 600;

    IOSMediaManagerOperation(CTPlayer& player, CameraRollTarget* target);
    ~IOSMediaManagerOperation() override;

    void saveBitmap(display::SBitmapCore& surface) override;
    void browse() override;
    void browseWithOptions(const cg::Rect& origin, double width, double height) override;

    // The popover size asked of the picker's controller; zero when the popover keeps its own.
    cg::Size customPopoverSize() const;

    // Process-wide: a picker is on screen.
    static bool pickerBusy();
    static void setPickerBusy(bool busy);

private:
    BrowseImageViewController* startBrowse();
    void showBrowser(BrowseImageViewController& controller);

    // The picker's controller while browsing.
    std::unique_ptr<BrowseImageViewController> browser_;
};

// Made with the camera-roll class object for its player.
class MediaManager
{
public:
    virtual ~MediaManager() = default;
    // Owned by the player's message targets once made.
    virtual MediaManagerOperation* createOperation(CTPlayer& player, CameraRollTarget* target);
    virtual bool supportsSaving() const { return true; }
    virtual bool supportsBrowsing() const { return true; }
};

class IOSMediaManager final : public MediaManager
{
public:
    MediaManagerOperation* createOperation(CTPlayer& player, CameraRollTarget* target) override;
};

} // namespace platform
