#pragma once

#include "display/EditTextView.h"

#include <functional>

namespace text {

class EmbeddedFontDevice;
class RichEdit;

// A field as the renderer sees it: painted with its glyphs from the embedded-font device it was
// made with (a field that since took another device paints its box only).
class FieldView final : public display::EditTextView
{
public:
    // selectionShown answers whether the live selection is highlighted.
    FieldView(RichEdit& field, EmbeddedFontDevice* device, std::function<bool()> selectionShown);
    void paint(display::EditTextPicture& picture) override;
    // An input field: one that is not read-only.
    bool takesInput() const override;
    std::u16string text() const override;

private:
    RichEdit& field_;
    EmbeddedFontDevice* device_;
    std::function<bool()> selectionShown_;
};

} // namespace text
