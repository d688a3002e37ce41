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

// Who makes the display objects of a field's IMG tags (the script text field): the engine only
// reports each tag it reads.
class FieldImageHost
{
public:
    virtual ~FieldImageHost() = default;
    virtual void showImage(const ImageTag& tag) = 0;
};

} // namespace text
