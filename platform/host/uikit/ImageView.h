#pragma once

#include "platform/host/uikit/View.h"

#include <cstdint>
#include <string>

namespace platform::ui {

// UIImageView showing one bundle image; the image keeps its UIImageOrientation (0 up, 1 down,
// 2 left, 3 right), which imageRotatedToOrientation: changes. Touches go through it, as UIKit's
// image views let them.
class ImageView : public View
{
public:
    ImageView(const cg::Rect& frame, std::string imageName) : View(frame), imageName_(std::move(imageName)) { setUserInteractionEnabled(false); }
    ~ImageView() override;

    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name) { imageName_ = std::move(name); }
    int32_t imageOrientation() const { return imageOrientation_; }
    void setImageOrientation(int32_t orientation) { imageOrientation_ = orientation; }

private:
    std::string imageName_;
    int32_t imageOrientation_ = 0;
};

} // namespace platform::ui
