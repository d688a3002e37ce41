#include "text/field/FieldView.h"

#include "text/field/EmbeddedFontDevice.h"
#include "text/field/RichEdit.h"

#include <utility>

namespace text {

FieldView::FieldView(RichEdit& field, EmbeddedFontDevice* device, std::function<bool()> selectionShown)
    : field_(field), device_(device), selectionShown_(std::move(selectionShown))
{
}

void FieldView::paint(display::EditTextPicture& picture)
{
    EmbeddedFontDevice* device = field_.device() == device_ ? device_ : nullptr;
    if (device)
        device->setPicture(&picture);
    field_.paint(picture, selectionShown_());
    if (device)
        device->setPicture(nullptr);
}

bool FieldView::takesInput() const
{
    return !(field_.flags() & RichEdit::kReadOnly);
}

std::u16string FieldView::text() const
{
    return field_.text();
}

} // namespace text
