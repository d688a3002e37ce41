#include "platform/host/uikit/TextControlDrawing.h"

#include "platform/host/cg/Font.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/uikit/TextControls.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

namespace {

// UITextView keeps its text this far inside its bounds: the container's top inset and the line
// fragment's padding.
constexpr double kTextViewTopInset = 8;
constexpr double kTextViewLinePadding = 5;
constexpr char16_t kBullet = u'\u2022';

} // namespace

void drawTextControl(const TextInputControl& control, const cg::Rect& rect, double scale, uint8_t* pixels, int32_t width,
                     int32_t height, int32_t rowBytes, uint32_t bitmapInfo)
{
    cg::TextBitmapContext context(pixels, width, height, rowBytes, bitmapInfo);
    // User space has y up.
    context.clipToRect(rect.x, height - rect.y - rect.height, rect.width, rect.height);
    const Color& back = control.backgroundColor;
    if (back.alpha > 0) {
        context.setFillColor(back.red, back.green, back.blue, back.alpha);
        context.fillRect(rect.x, height - rect.y - rect.height, rect.width, rect.height);
    }
    const std::shared_ptr<const Font> font = control.font();
    const std::unique_ptr<cg::Font> face = font ? cg::Font::createWithFontName(font->fontName()) : nullptr;
    if (!face)
        return;
    context.setFont(face.get());
    context.setFontSize(font->pointSize() * scale);
    const Color& ink = control.textColor;
    context.setFillColor(ink.red, ink.green, ink.blue, ink.alpha);

    const std::u16string text = control.secureTextEntry ? std::u16string(control.text16().size(), kBullet) : control.text16();
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    const double lineHeight = font->lineHeight() * scale;
    double left = rect.x;
    double right = rect.x + rect.width;
    double top = rect.y + (rect.height - lineHeight * double(lines.size())) / 2;
    if (const TextView* view = control.asTextView()) {
        left += (kTextViewLinePadding - view->contentOffset().x) * scale;
        right -= kTextViewLinePadding * scale;
        top = rect.y + (kTextViewTopInset - view->contentOffset().y) * scale;
    }
    std::vector<uint16_t> glyphs;
    std::vector<cg::Point> advances;
    for (const std::u16string& line : lines) {
        context.glyphsForCharacters(line, glyphs, advances);
        double lineWidth = 0;
        for (const cg::Point& advance : advances)
            lineWidth += advance.x;
        double x = left;
        if (control.textAlignment == TextInputControl::kAlignCenter)
            x = left + (right - left - lineWidth) / 2;
        else if (control.textAlignment == TextInputControl::kAlignRight)
            x = right - lineWidth;
        context.setTextPosition(x, height - (top + font->ascender() * scale));
        context.showGlyphsWithAdvances(glyphs.data(), advances.data(), int32_t(glyphs.size()));
        top += lineHeight;
    }
}

} // namespace platform::ui
