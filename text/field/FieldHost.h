#pragma once

#include <cstdint>
#include <string>

namespace text {

// An IMG tag as the HTML reader found it. Sizes are twips, 0 when the tag gives none.
struct ImageTag
{
    std::u16string src;
    std::u16string id;
    int32_t width = 0;
    int32_t height = 0;
    bool checkPolicyFile = false;
};

// What the engine tells the script text field: each IMG tag it reads (the field makes its display
// object), the replacement of its whole text (the old text's images go), every change of its
// scroll position and of its text-interaction mode.
class FieldHost
{
public:
    virtual ~FieldHost() = default;
    virtual void showImage(const ImageTag& tag) = 0;
    virtual void clearImages() {}
    virtual void scrolled() {}
    virtual void interactionModeChanged() {}
};

} // namespace text
