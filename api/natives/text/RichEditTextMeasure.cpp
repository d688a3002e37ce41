#include "api/natives/text/RichEditTextMeasure.h"

#include "legacy/natives/RichEditFormatField.h"
#include "display/Geometry.h"
#include "legacy/LegacyTextFormat.h"
#include "text/field/EmbeddedFontDevice.h"
#include "text/field/RichEdit.h"

#include <algorithm>

namespace api {

namespace {

// The field's height: room for any text measured.
constexpr std::int32_t kFieldHeight = 2000;
// The narrowest field, for text that does not wrap.
constexpr std::int32_t kNarrowestField = 20;

} // namespace

bool RichEditTextMeasure::measure(const legacy::LegacyTextFormat& format, std::u16string_view text, std::int32_t wrapWidth,
                                  int contentVersion, Extent& out)
{
    display::ScriptPlayer* movie = rootMovie_ ? rootMovie_() : nullptr;
    if (!movie)
        return false;
    text::RichEdit field(contentVersion);
    field.setDevice(new text::EmbeddedFontDevice(&field, movie));
    display::SRECT bounds;
    bounds.xmin = 0;
    bounds.xmax = std::max(wrapWidth, kNarrowestField);
    bounds.ymin = 0;
    bounds.ymax = kFieldHeight;
    field.setBounds(bounds);
    field.setFlag(text::RichEdit::kEmbedFonts, true);
    legacy::RichEditFormatField view(field);
    format.applyAsDefault(view, contentVersion);
    field.setFlag(text::RichEdit::kWordWrap, wrapWidth > 0);
    field.setPlainText(text);
    format.applyToRange(view, 0, field.length(), contentVersion);
    out.width = field.textWidth();
    out.height = field.textHeight();
    if (field.lineCount() > 0) {
        const text::RichEdit::Line& first = field.line(0);
        out.ascent = first.ascent;
        out.descent = first.descent;
    }
    return true;
}

} // namespace api
